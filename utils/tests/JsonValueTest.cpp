// The JSON reader: what it accepts, what it reads out of it, and the bad
// documents it refuses whole.
#include "Utils/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Utils::JsonValue;

// Passes the text as a [begin, end) range. The length comes from the string, so embedded NULs are
// kept.
bool Parse(const std::string& text, JsonValue& value)
{
    return JsonValue::Parse(text.data(), text.data() + text.size(), value);
}

TEST(JsonValueTest, ReadsTheLanguageTableShape)
{
    // The text opens with a UTF-8 byte order mark and ends in spaces and CRLF, so both must be
    // skipped around the single top-level array.
    const std::string table = "\xEF\xBB\xBF"
                              u8R"( [
  {"id": 12, "en-US": "Install", "zh-TW": "安裝"},
  {"id": 13, "id": 14, "en-US": "Last \"id\" wins\\"},
  "not an entry", null, true, false, [], {}
] )"
                              "\r\n";
    JsonValue root;
    ASSERT_TRUE(Parse(table, root));
    ASSERT_TRUE(root.IsArray());
    // All eight elements are kept, whatever their type; entries that are not objects are not
    // dropped.
    ASSERT_EQ(root.Items().size(), 8u);

    const JsonValue& first = root.Items()[0];
    ASSERT_TRUE(first.IsObject());
    int id = 0;
    ASSERT_TRUE(first.Member("id") && first.Member("id")->AsInt(id));
    EXPECT_EQ(id, 12);
    EXPECT_EQ(first.Member("zh-TW")->AsString(), u8"安裝");
    EXPECT_EQ(first.Member("zh-CN"), nullptr);

    // The second object repeats "id". The reader answers 14, the later value, so the last
    // duplicate key wins.
    const JsonValue& second = root.Items()[1];
    ASSERT_TRUE(second.Member("id")->AsInt(id));
    EXPECT_EQ(id, 14);
    EXPECT_EQ(second.Member("en-US")->AsString(), "Last \"id\" wins\\");

    EXPECT_TRUE(root.Items()[2].IsString());
    // Member on a value that is not an object returns nullptr rather than failing.
    EXPECT_EQ(root.Items()[2].Member("id"), nullptr);
    EXPECT_EQ(root.Items()[3].GetType(), JsonValue::Type::Null);
    EXPECT_TRUE(root.Items()[4].AsBool());
    EXPECT_EQ(root.Items()[5].GetType(), JsonValue::Type::Boolean);
    EXPECT_FALSE(root.Items()[5].AsBool());
    EXPECT_TRUE(root.Items()[6].IsArray() && root.Items()[6].Items().empty());
    // An empty object also reports no Items.
    EXPECT_TRUE(root.Items()[7].IsObject() && root.Items()[7].Items().empty());
}

TEST(JsonValueTest, Strings)
{
    const struct {
        const char* json;
        std::string text;  // UTF-8
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u5B89")", u8"Aé安"},
        {R"("\ud83d\ude00 surrogate pair")", u8"\U0001F600 surrogate pair"},
        {R"("\u0000")", std::string(1, '\0')},
        {u8"\"安裝 as written\"", u8"安裝 as written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonValue value;
        ASSERT_TRUE(Parse(c.json, value));
        ASSERT_TRUE(value.IsString());
        EXPECT_EQ(value.AsString(), c.text);
    }
}

// AsInt succeeds for any number with a whole value inside int's range, even one written as "12.0"
// or "1e2". 2147483648 is one past that range, so it is refused.
TEST(JsonValueTest, Numbers)
{
    const struct {
        const char* json;
        double number;
        bool isInt;
    } cases[] = {
        {"0", 0.0, true},
        {"-0", 0.0, true},
        {"104", 104.0, true},
        {"-17", -17.0, true},
        {"12.0", 12.0, true},
        {"1e2", 100.0, true},
        {"25E-1", 2.5, false},
        {"0.5", 0.5, false},
        {"-1.25e+1", -12.5, false},
        {"2147483647", 2147483647.0, true},
        {"-2147483648", -2147483648.0, true},
        {"2147483648", 2147483648.0, false},
        {"1e-400", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonValue value;
        ASSERT_TRUE(Parse(c.json, value));
        ASSERT_EQ(value.GetType(), JsonValue::Type::Number);
        EXPECT_EQ(value.AsDouble(), c.number);
        int number = 0;
        EXPECT_EQ(value.AsInt(number), c.isInt);
        if (c.isInt) {
            EXPECT_EQ(number, static_cast<int>(c.number));
        }
    }
    // A string holding digits is not a number, so AsInt fails on it.
    JsonValue text;
    ASSERT_TRUE(Parse(R"("12")", text));
    int number = 0;
    EXPECT_FALSE(text.AsInt(number));
}

TEST(JsonValueTest, BadDocumentsAreRefusedWhole)
{
    // One level past kMaxDepth is refused. Exactly kMaxDepth nested arrays, the deepest case,
    // still parse.
    const std::string deep(JsonValue::kMaxDepth + 1, '[');
    const std::string deepest = std::string(JsonValue::kMaxDepth, '[') + std::string(JsonValue::kMaxDepth, ']');
    const struct {
        std::string json;
        bool ok;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"[{\"id\": 12,", false},
        {"[1,]", false},
        {"[1 2]", false},
        {"{\"id\" 1}", false},
        {"{id: 1}", false},
        {"{\"a\": 1,}", false},
        {"[1] x", false},
        {"[1] [2]", false},
        {"'single'", false},
        {"\"unterminated", false},
        {"\"tab\tinside\"", false},
        {"\"\\x\"", false},
        {"\"\\u12\"", false},
        {"\"\\ud83d alone\"", false},
        {"\"\\ude00 alone\"", false},
        {"\"\\ud83d\\u0041\"", false},
        {"01", false},
        {"+1", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"-", false},
        {"1e400", false},
        {"tru", false},
        {"nul", false},
        {"[] // comment", false},
        {deep + std::string(JsonValue::kMaxDepth + 1, ']'), false},
        {deepest, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 40));
        JsonValue value;
        EXPECT_EQ(Parse(c.json, value), c.ok);
        if (!c.ok) {
            // A refused document leaves the output value Null. Nothing read before the error
            // survives.
            EXPECT_EQ(value.GetType(), JsonValue::Type::Null);
        }
    }
    JsonValue value;
    // An empty range given as two null pointers is refused like empty text.
    EXPECT_FALSE(JsonValue::Parse(nullptr, nullptr, value));
}

} // namespace
