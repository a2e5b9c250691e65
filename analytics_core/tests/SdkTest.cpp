/*
 * Tests of the Sdk through its free functions, reading the sent records back from a local
 * Collector by distinct ID. They cover the exact record text, track ID ranges, per-thread
 * randomness, the install source, signup switching, name and value limits, and Init and Shutdown.
 * The fixture starts a fresh instance per test and shuts it down afterwards, and each test calls
 * FlushUntilEmpty before reading.
 */
#include "TestSupport.h"

#include "analytics_core/Sdk.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

using analytics_core::PropertiesNode;
using analytics_core::Sdk;

// The lib object every record carries; its keys are already in byte order.
const std::string kLib = "{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.9\"}";

// pattern with {TRACK_ID}, {TIME}, {LIB} and {ID} filled from the record.
std::string Fill(std::string pattern, const std::string& recordText, const std::string& id)
{
    const Json::Value record = ParseJson(recordText);
    const std::pair<std::string, std::string> fields[] = {
        {"{TRACK_ID}", std::to_string(record["_track_id"].asInt64())},
        {"{TIME}", std::to_string(record["time"].asInt64())},
        {"{LIB}", kLib},
        {"{ID}", id},
    };
    for (const auto& [from, to] : fields) {
        // Searching again from at + to.size() skips the text just put in, so a replacement that
        // contains its own placeholder cannot loop.
        for (size_t at = pattern.find(from); at != std::string::npos; at = pattern.find(from, at + to.size())) {
            pattern.replace(at, from.size(), to);
        }
    }
    return pattern;
}

int64_t NowMilliseconds()
{
    // Whole seconds only, so callers widen their window by a second each way.
    return static_cast<int64_t>(std::time(nullptr)) * 1000;
}

class SdkTest : public ::testing::Test {
protected:
    // Each test gets its own folder and distinct ID, so records from other tests are not read
    // back.
    void SetUp() override { ASSERT_TRUE(Sdk::Init(folder_.Path(), ok_.Url(), id_, false, "SdkTest")); }
    // Shutdown closes the queue; without it the next Init would keep this instance.
    void TearDown() override { Sdk::Shutdown(); }

    TempFolder folder_;
    Collector ok_{"ok"};
    std::string id_ = UniqueName("sdk");
};

TEST_F(SdkTest, TrackRecordTextHasSortedKeysLibAndTimeFromProperties)
{
    PropertiesNode common;
    common.PutString("tk_sdk", "WindowsCPP");
    // Super properties set before the track appear merged into its properties.
    analytics_core::MergeSuperProperties(common);

    PropertiesNode properties;
    properties.PutString("tk_name", u8"立即安装");
    properties.PutInt("count", 3);
    properties.PutDouble("ratio", 1234567.0);
    properties.PutDouble("half", 0.5);
    properties.PutBool("ok", true);
    properties.PutList("tags", {"a", "b"});
    properties.PutDateTime("when", 1700000000, 250);
    // $time and $project are lifted out: $time sets the top-level time to 1700000000250, and
    // $project becomes "project".
    properties.PutDateTime("$time", 1700000000, 250);
    properties.PutString("$project", "melvane");
    properties.PutString("Upper", "x");
    properties.PutString("_under", "y");
    properties.PutString("$app_version", "1.0");
    properties.PutString("tk_app_id", "m");
    analytics_core::SendTrack("TkEventClick", properties);
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());

    const std::vector<std::string> texts = ok_.RecordTexts(id_);
    ASSERT_EQ(texts.size(), 1u);
    const std::string expected =
        "{\"_track_id\":{TRACK_ID},\"distinct_id\":\"{ID}\",\"event\":\"TkEventClick\",\"lib\":{LIB},"
        "\"project\":\"melvane\",\"properties\":{\"$app_version\":\"1.0\",\"$lib\":\"cpp\",\"$lib_version\":\"0.9\","
        "\"Upper\":\"x\",\"_under\":\"y\",\"count\":3,\"half\":0.5,\"ok\":true,\"ratio\":1.23457e+06,"
        "\"tags\":[\"a\",\"b\"],\"tk_app_id\":\"m\",\"tk_name\":\"" u8"立即安装" "\",\"tk_sdk\":\"WindowsCPP\","
        "\"when\":" + LocalDateTimeText(1700000000, 250) + "},\"time\":1700000000250,\"type\":\"track\"}";
    // Only the track ID, lib object and distinct ID are filled in; every other byte, including key
    // order and number forms, must match.
    EXPECT_EQ(texts[0], Fill(expected, texts[0], id_));
}

TEST_F(SdkTest, TrackIdIsNineDigitsEndingInTheTimesLastFour)
{
    // The window is one second wider on each side because this NowMilliseconds has whole-second
    // resolution while record times have milliseconds.
    const int64_t before = NowMilliseconds() - 1000;
    for (int i = 0; i < 20; ++i) analytics_core::SendTrack("Plain");
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());
    const int64_t after = NowMilliseconds() + 1000;

    const std::vector<Json::Value> records = ok_.Records(id_);
    ASSERT_EQ(records.size(), 20u);
    for (const Json::Value& record : records) {
        const int64_t trackId = record["_track_id"].asInt64();
        const int64_t time = record["time"].asInt64();
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
        EXPECT_GE(trackId, 0);
        // trackId / 10000000 is the first two digits, at most 98; trackId / 10000 % 1000 is the
        // next three, at most 998; the last four equal the time's. 502340250 gives 50, 234 and
        // 0250.
        EXPECT_LE(trackId / 10000000, 98) << trackId;
        EXPECT_LE(trackId / 10000 % 1000, 998) << trackId;
        EXPECT_EQ(trackId % 10000, time % 10000) << trackId;
        EXPECT_FALSE(record["properties"].isMember("$time"));
    }
}

// Records made on worker threads (the installer's download and install
// workers report too) draw their random digits from sequences of their own:
// a collection server that drops repeated ids would lose the others.
TEST_F(SdkTest, TrackIdsOfRecordsOnFreshThreadsDiffer)
{
    constexpr int kThreads = 6;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread is joined before the next starts, so its three records are consecutive and
        // the loop below can group them by three.
        std::thread([] {
            for (int j = 0; j < 3; ++j) analytics_core::SendTrack("Worker");
        }).join();
    }
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());

    // The random part of each thread's three ids, time left out.
    std::set<std::vector<int64_t>> sequences;
    const std::vector<Json::Value> records = ok_.Records(id_);
    ASSERT_EQ(records.size(), 3u * kThreads);
    for (size_t i = 0; i < records.size(); i += 3) {
        std::vector<int64_t> sequence;
        // Dividing by 10000 drops the time digits, leaving the five random ones.
        for (size_t j = i; j < i + 3; ++j) sequence.push_back(records[j]["_track_id"].asInt64() / 10000);
        sequences.insert(sequence);
    }
    // Equal sequences would collapse in the set, so six entries mean no two threads repeated each
    // other's draws.
    EXPECT_EQ(sequences.size(), static_cast<size_t>(kThreads));
}

TEST_F(SdkTest, InstallSourceComesFirstAndCanBeReplaced)
{
    PropertiesNode none;
    // With no properties given the empty source is sent; with one given it replaces the empty
    // default.
    analytics_core::SendTrackWithInstallSource("Activity", none);
    PropertiesNode given;
    given.PutString("$ios_install_source", "android_id=123##imei=1234##mac=123");
    analytics_core::SendTrackWithInstallSource("Activity", given);
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());

    const std::vector<Json::Value> records = ok_.Records(id_);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["properties"]["$ios_install_source"], "");
    EXPECT_EQ(records[1]["properties"]["$ios_install_source"], "android_id=123##imei=1234##mac=123");
}

TEST_F(SdkTest, SignupSwitchesToTheLoginIdAndMarksEveryLaterRecord)
{
    const std::string user = UniqueName("user");
    // "Before" goes out under the initial ID; every later record goes under user.
    analytics_core::SendTrack("Before");
    analytics_core::SendTrackSignup(user);
    analytics_core::SendTrack("After");
    analytics_core::SendProfileSet("tk_user_name", std::string("n"));
    analytics_core::SendProfileSetOnce("tk_first_visit_date", 5);
    analytics_core::SendProfileIncrement("tk_visit_count", 1);
    analytics_core::SendProfileAppend("tk_label", "a");
    analytics_core::SendProfileSet("tk_consumption", 2.5);
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());

    // Exactly one record sits under the initial ID: the signup moved everything after it to the
    // login ID.
    const std::vector<std::string> before = ok_.RecordTexts(id_);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0], Fill("{\"_track_id\":{TRACK_ID},\"distinct_id\":\"{ID}\",\"event\":\"Before\",\"lib\":{LIB},"
                              "\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.9\"},\"time\":{TIME},"
                              "\"type\":\"track\"}",
                              before[0], id_));

    const std::string profile = "{\"_track_id\":{TRACK_ID},\"distinct_id\":\"{ID}\",\"lib\":{LIB},\"properties\":";
    // The signup record has the old ID as original_id and no $is_login_id; every record after it
    // has $is_login_id true, and profile records carry neither an event nor the $lib super
    // properties.
    const std::string expected[] = {
        "{\"_track_id\":{TRACK_ID},\"distinct_id\":\"{ID}\",\"event\":\"$SignUp\",\"lib\":{LIB},\"original_id\":\"" +
            id_ + "\",\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.9\"},\"time\":{TIME},"
                  "\"type\":\"track_signup\"}",
        "{\"_track_id\":{TRACK_ID},\"distinct_id\":\"{ID}\",\"event\":\"After\",\"lib\":{LIB},\"properties\":{"
        "\"$is_login_id\":true,\"$lib\":\"cpp\",\"$lib_version\":\"0.9\"},\"time\":{TIME},\"type\":\"track\"}",
        profile + "{\"$is_login_id\":true,\"tk_user_name\":\"n\"},\"time\":{TIME},\"type\":\"profile_set\"}",
        profile + "{\"$is_login_id\":true,\"tk_first_visit_date\":5},\"time\":{TIME},\"type\":\"profile_set_once\"}",
        profile + "{\"$is_login_id\":true,\"tk_visit_count\":1},\"time\":{TIME},\"type\":\"profile_increment\"}",
        profile + "{\"$is_login_id\":true,\"tk_label\":[\"a\"]},\"time\":{TIME},\"type\":\"profile_append\"}",
        profile + "{\"$is_login_id\":true,\"tk_consumption\":2.5},\"time\":{TIME},\"type\":\"profile_set\"}",
    };
    const std::vector<std::string> after = ok_.RecordTexts(user);
    // Seven records: the signup, "After" and five profile updates.
    ASSERT_EQ(after.size(), std::size(expected));
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], Fill(expected[i], after[i], user));
}

TEST_F(SdkTest, InvalidLoginIdChangesNothing)
{
    StderrCapture capture;
    // An empty ID and a 256-byte ID each print their message and leave the ID and login flag as
    // they were.
    analytics_core::SendTrackSignup("");
    analytics_core::SendTrackSignup(std::string(256, 'u'));
    EXPECT_EQ(capture.Text(), "The Distinct ID is empty.\nThe Distinct ID is too long, max length is 255.\n");
    analytics_core::SendTrack("After");
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());
    const std::vector<Json::Value> records = ok_.Records(id_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], "track");
    // The later track still goes out under the initial ID without the login flag.
    EXPECT_FALSE(records[0]["properties"].isMember("$is_login_id"));
}

TEST_F(SdkTest, NameAndValueChecksAtTheirBoundaries)
{
    // Kept: the record is sent with the property; LeftOut: the Put refused the value, so the
    // record goes without it; Dropped: the whole record is refused.
    enum class Outcome { Kept, LeftOut, Dropped };
    struct Case {
        const char* what;
        std::function<void(PropertiesNode&)> put;
        std::string event;
        Outcome outcome;
        std::vector<std::string> present;  // texts the record contains
        std::vector<std::string> absent;   // texts it does not
        std::string message;
    };
    const std::string name100(100, 'n');
    const std::string name101(101, 'n');
    // 8192 bytes is the longest value accepted; 8193 is refused.
    const std::string value8192(8192, 'v');
    const std::string value8193(8193, 'v');
    const Case cases[] = {
        {"100-byte name", [&](PropertiesNode& p) { p.PutInt(name100, 1); }, "Checked", Outcome::Kept,
         {"\"" + name100 + "\":1"}, {}, ""},
        {"101-byte name", [&](PropertiesNode& p) { p.PutInt(name101, 1); }, "Checked", Outcome::Dropped, {}, {},
         "The Property Key is empty or too long, max length is 100\n"},
        {"name starting with a digit", [](PropertiesNode& p) { p.PutInt("1st", 1); }, "Checked", Outcome::Dropped,
         {}, {}, "The Property Key need to be a valid variable name.\n"},
        {"name with a dash", [](PropertiesNode& p) { p.PutInt("tk-name", 1); }, "Checked", Outcome::Dropped, {}, {},
         "The Property Key need to be a valid variable name.\n"},
        {"names starting with $ and _",
         [](PropertiesNode& p) {
             p.PutInt("$dollar", 1);
             p.PutInt("_under", 2);
         },
         "Checked", Outcome::Kept, {"\"$dollar\":1", "\"_under\":2"}, {}, ""},
        {"8192-byte value", [&](PropertiesNode& p) { p.PutString("v", value8192); }, "Checked", Outcome::Kept,
         {"\"v\":\"" + value8192 + "\""}, {}, ""},
        {"8193-byte value", [&](PropertiesNode& p) { p.PutString("v", value8193); }, "Checked", Outcome::LeftOut, {},
         {"\"v\":"}, "String property 'v' is too long, value: " + value8193 + "\n"},
        {"value with 0x7F", [](PropertiesNode& p) { p.PutString("v", "a\x7f"); }, "Checked", Outcome::LeftOut, {},
         {"\"v\":"}, "String property 'v' is not valid UTF-8 string, value: a\x7f\n"},
        {"value with 0x01", [](PropertiesNode& p) { p.PutString("v", "a\x01"); }, "Checked", Outcome::LeftOut, {},
         {"\"v\":"}, "String property 'v' is not valid UTF-8 string, value: a\x01\n"},
        {"value with tab and line feed", [](PropertiesNode& p) { p.PutString("v", "a\tb\nc"); }, "Checked",
         Outcome::Kept, {"\"v\":\"a\\tb\\nc\""}, {}, ""},
        {"empty event name", [](PropertiesNode&) {}, "", Outcome::Dropped, {}, {},
         "The Event Name is empty or too long, max length is 100\n"},
        {"101-byte event name", [](PropertiesNode&) {}, std::string(101, 'E'), Outcome::Dropped, {}, {},
         "The Event Name is empty or too long, max length is 100\n"},
        {"event name starting with a digit", [](PropertiesNode&) {}, "9lives", Outcome::Dropped, {}, {},
         "The Event Name need to be a valid variable name.\n"},
        {"100-byte event name", [](PropertiesNode&) {}, std::string(100, 'E'), Outcome::Kept,
         {"\"event\":\"" + std::string(100, 'E') + "\""}, {}, ""},
        {"$time as text", [](PropertiesNode& p) { p.PutString("$time", "now"); }, "Checked", Outcome::Dropped, {},
         {}, "The property '$time' should be DateTime type.\n"},
        {"$time as DateTime", [](PropertiesNode& p) { p.PutDateTime("$time", 1700000000, 250); }, "Checked",
         Outcome::Kept, {"\"time\":1700000000250"}, {"$time"}, ""},
        {"$project as Int", [](PropertiesNode& p) { p.PutInt("$project", 7); }, "Checked", Outcome::Dropped, {}, {},
         "The property '$project' should be String type.\n"},
        {"empty $project", [](PropertiesNode& p) { p.PutString("$project", ""); }, "Checked", Outcome::Kept,
         {"\"type\":\"track\""}, {"project\""}, ""},
    };

    for (size_t i = 0; i < std::size(cases); ++i) {
        PropertiesNode properties;
        // The case index rides along as a property so each record can be matched to its case
        // whatever order they arrive in.
        properties.PutInt("case", static_cast<int64_t>(i));
        // Capturing per case means each row's expected text is only what its own Put and SendTrack
        // printed.
        StderrCapture capture;
        cases[i].put(properties);
        analytics_core::SendTrack(cases[i].event, properties);
        EXPECT_EQ(capture.Text(), cases[i].message) << cases[i].what;
    }
    // One flush at the end sends every kept record together.
    ASSERT_TRUE(analytics_core::FlushUntilEmpty());

    std::map<int, std::string> byCase;
    // Records are indexed by their case property; dropped cases leave no entry.
    for (const std::string& text : ok_.RecordTexts(id_)) byCase[ParseJson(text)["properties"]["case"].asInt()] = text;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto found = byCase.find(static_cast<int>(i));
        // A dropped case must leave no record at all; every other case must be found and checked.
        if (c.outcome == Outcome::Dropped) {
            EXPECT_EQ(found, byCase.end()) << c.what;
            continue;
        }
        ASSERT_NE(found, byCase.end()) << c.what;
        for (const std::string& text : c.present) EXPECT_NE(found->second.find(text), std::string::npos) << c.what;
        // For the empty $project the absent text also rules out the "$project" key in properties,
        // since both end in project".
        for (const std::string& text : c.absent) EXPECT_EQ(found->second.find(text), std::string::npos) << c.what;
    }
}

TEST(SdkLifetime, InitChecksTheDistinctIdAndKeepsTheFirstInstance)
{
    const struct {
        std::string id;
        bool accepted;
        std::string message;
    } cases[] = {
        {"", false, "The Distinct ID is empty.\n"},
        {std::string(256, 'd'), false, "The Distinct ID is too long, max length is 255.\n"},
        {std::string(255, 'd'), true, ""},
    };
    for (const auto& c : cases) {
        StderrCapture capture;
        // The folder is empty, so StagingPath yields an empty path.
        EXPECT_EQ(Sdk::Init("", "http://127.0.0.1:1/", c.id, false, "Lifetime"), c.accepted);
        EXPECT_EQ(capture.Text(), c.message);
        // A rejected ID leaves no instance; Shutdown is called either way and does nothing without
        // one.
        EXPECT_EQ(Sdk::Instance() != nullptr, c.accepted);
        Sdk::Shutdown();
    }

    // A fresh collector keeps this part's records apart from the loop above.
    Collector ok("ok");
    const std::string first = UniqueName("first");
    ASSERT_TRUE(Sdk::Init("", ok.Url(), first, false, "Lifetime"));
    // The second Init still returns true but is ignored: its URL, ID and login flag never take
    // effect, as the single record under first without $is_login_id shows.
    ASSERT_TRUE(Sdk::Init("", "http://127.0.0.1:1/", UniqueName("second"), true, "Lifetime"));
    analytics_core::SendTrack("Kept");
    EXPECT_TRUE(analytics_core::FlushUntilEmpty());
    Sdk::Shutdown();
    const std::vector<Json::Value> records = ok.Records(first);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]["properties"].isMember("$is_login_id"));

    // Without an instance every operation does nothing.
    analytics_core::SendTrack("Dropped");
    // Both flushes report false without an instance, and the dropped track never reaches the
    // collector.
    EXPECT_FALSE(analytics_core::FlushBatch());
    EXPECT_FALSE(analytics_core::FlushUntilEmpty());
    EXPECT_EQ(ok.Records(first).size(), 1u);
}

} // namespace
