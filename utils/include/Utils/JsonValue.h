#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Utils {

// A JSON document read into memory: enough of a reader for small data
// files such as the skin's language table, without the C++ stream
// machinery. Texts stay UTF-8; numbers are doubles.
class JsonValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };

    // Nesting deeper than this is refused rather than read recursively.
    static constexpr int kMaxDepth = 256;

    // Reads a whole document: an optional UTF-8 byte-order mark, one value
    // and white space around it. False, with value left null, for anything
    // else: a syntax error, text after the value, an unescaped control
    // character or an unpaired surrogate escape in a string, a number that
    // does not fit a double, or nesting beyond kMaxDepth.
    static bool Parse(const char* begin, const char* end, JsonValue& value);

    Type GetType() const { return type_; }
    bool IsString() const { return type_ == Type::String; }
    bool IsArray() const { return type_ == Type::Array; }
    bool IsObject() const { return type_ == Type::Object; }

    bool AsBool() const { return boolean_; }
    double AsDouble() const { return number_; }
    // The text of a string, in UTF-8; empty for other values.
    const std::string& AsString() const { return text_; }
    // The number when it is a whole number within int's range.
    bool AsInt(int& number) const;

    // The elements of an array, the member values of an object.
    const std::vector<JsonValue>& Items() const { return items_; }
    // The member of an object called name (the last one when the name
    // repeats); nullptr when there is none or this is no object.
    const JsonValue* Member(const std::string& name) const;

private:
    friend class JsonParser;

    Type type_ = Type::Null;
    bool boolean_ = false;
    double number_ = 0.0;
    std::string text_;
    std::vector<JsonValue> items_;
    // An object's member names, in the order of items_.
    std::vector<std::string> names_;
};

} // namespace Utils
