/*
 * Parses a JSON document held as a byte range into a JsonValue tree and answers lookups on it.
 * Parse runs a JsonParser over the range once. Value looks at the first character and hands off to
 * Object, Array, String, Number or a literal, each writing straight into the JsonValue's fields.
 * Object members live in two parallel lists, names_ and items_, kept in document order. The caller
 * only gets the tree when the whole range is one valid value; Member and AsInt then read it back.
 */
#include "Utils/JsonValue.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace Utils {

// A recursive-descent reader over the document's bytes. Numbers are read
// digit by digit rather than by strtod, whose decimal point follows the C
// runtime's locale.
class JsonParser {
public:
    JsonParser(const char* begin, const char* end) : at_(begin), end_(end) {}

    // A fixed three-byte prefix is skipped when present. After that, the range must hold exactly
    // one value with only whitespace after it, so "1 2" fails at the last check.
    bool Document(JsonValue& value)
    {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        if (!Value(value, 0)) return false;
        SkipSpace();
        return at_ == end_;
    }

private:
    void SkipSpace()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }

    bool Take(char c)
    {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    // Consumes the literal only on a full byte-for-byte match. The length check keeps memcmp
    // inside the range when the text ends early, as in "tru".
    bool Word(const char* word)
    {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) return false;
        at_ += length;
        return true;
    }

    // depth counts the containers already open around this value. A container is entered only
    // while depth is below kMaxDepth, so deeper input fails instead of recursing further. Anything
    // else not starting with a quote or a literal's letter is tried as a number, so stray
    // characters fail there.
    bool Value(JsonValue& value, int depth)
    {
        SkipSpace();
        if (at_ == end_) return false;
        switch (*at_) {
        case '{':
            return depth < JsonValue::kMaxDepth && Object(value, depth + 1);
        case '[':
            return depth < JsonValue::kMaxDepth && Array(value, depth + 1);
        case '"':
            value.type_ = JsonValue::Type::String;
            return String(value.text_);
        case 't':
            value.type_ = JsonValue::Type::Boolean;
            value.boolean_ = true;
            return Word("true");
        case 'f':
            value.type_ = JsonValue::Type::Boolean;
            return Word("false");
        case 'n':
            return Word("null");
        default:
            value.type_ = JsonValue::Type::Number;
            return Number(value.number_);
        }
    }

    // A trailing comma, as in [1,], fails because the next element then starts with the bracket
    // and is rejected as a number.
    bool Array(JsonValue& value, int depth)
    {
        value.type_ = JsonValue::Type::Array;
        ++at_;
        SkipSpace();
        if (Take(']')) return true;
        do {
            value.items_.emplace_back();
            if (!Value(value.items_.back(), depth)) return false;
            SkipSpace();
        } while (Take(','));
        return Take(']');
    }

    // Names and values are appended in pairs, so names_[i] belongs to items_[i]. Duplicate names
    // are all kept, and a name that is not a quoted string fails.
    bool Object(JsonValue& value, int depth)
    {
        value.type_ = JsonValue::Type::Object;
        ++at_;
        SkipSpace();
        if (Take('}')) return true;
        do {
            SkipSpace();
            value.names_.emplace_back();
            if (at_ == end_ || *at_ != '"' || !String(value.names_.back())) return false;
            SkipSpace();
            if (!Take(':')) return false;
            value.items_.emplace_back();
            if (!Value(value.items_.back(), depth)) return false;
            SkipSpace();
        } while (Take(','));
        return Take('}');
    }

    // Reads exactly four hex digits of either case into unit, so "00e9" gives 0xE9. Any other
    // character, or fewer than four left, fails.
    bool Hex4(unsigned& unit)
    {
        if (end_ - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const char c = *at_;
            const unsigned digit = c >= '0' && c <= '9'   ? c - '0'
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : 16;
            if (digit == 16) return false;
            unit = unit * 16 + digit;
        }
        return true;
    }

    // The code point's range sets the byte count. For example, 0xE9 becomes 0xC0|(0xE9>>6) = 0xC3,
    // then 0x80|(0xE9&0x3F) = 0xA9.
    static void AppendUtf8(std::string& text, unsigned point)
    {
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += static_cast<char>(0xC0 | (point >> 6));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text += static_cast<char>(0xE0 | (point >> 12));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (point >> 18));
            text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // A \u escape, with the second half of a surrogate pair when it needs one.
    bool Escape(std::string& text)
    {
        unsigned point = 0;
        if (!Hex4(point)) return false;
        if (point >= 0xDC00 && point <= 0xDFFF) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
            unsigned low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(text, point);
        return true;
    }

    // Called with at_ on the opening quote. Bytes of 0x80 and up are copied unchecked, raw control
    // characters below 0x20 fail, and so does reaching the end before a closing quote.
    bool String(std::string& text)
    {
        ++at_;
        while (at_ != end_) {
            const char c = *at_++;
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ == end_) return false;
            switch (*at_++) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u':
                if (!Escape(text)) return false;
                break;
            default:
                return false;
            }
        }
        return false;
    }

    // Exact up to 10^22; infinite beyond a double's range.
    static double PowerOfTen(long exponent)
    {
        double power = 1.0;
        for (long i = 0; i < exponent && i < 400; ++i) power *= 10.0;
        return power;
    }

    bool Digit() const { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; }

    // A leading zero stands alone, so in "01" the 1 is left over and fails at the caller. Digits
    // gather into a whole-number mantissa and a decimal exponent: "123.45" gives 12345 and -2,
    // then 12345 / 100.
    bool Number(double& number)
    {
        const bool negative = Take('-');
        if (!Digit()) return false;
        // Significant digits beyond what a double holds only move the
        // decimal exponent.
        double mantissa = 0.0;
        long exponent = 0;
        auto digit = [&](bool fraction) {
            if (mantissa < 1e17) {
                mantissa = mantissa * 10.0 + (*at_ - '0');
                if (fraction) --exponent;
            } else if (!fraction) {
                ++exponent;
            }
            ++at_;
        };
        if (*at_ == '0') {
            ++at_;
        } else {
            while (Digit()) digit(false);
        }
        if (Take('.')) {
            if (!Digit()) return false;
            while (Digit()) digit(true);
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            const bool down = Take('-');
            if (!down) Take('+');
            if (!Digit()) return false;
            long written = 0;
            while (Digit()) {
                // Capping the written exponent keeps a long run of digits from overflowing the
                // long.
                if (written < 100000) written = written * 10 + (*at_ - '0');
                ++at_;
            }
            exponent += down ? -written : written;
        }
        // Dividing by an exact power of ten keeps values such as 0.5 exact.
        const double scale = PowerOfTen(exponent < 0 ? -exponent : exponent);
        number = mantissa == 0.0 ? 0.0 : exponent < 0 ? mantissa / scale : mantissa * scale;
        if (negative) number = -number;
        // Too large a value ends up infinite and fails here. Too small a one is divided by an
        // infinite scale and becomes zero.
        return std::isfinite(number);
    }

    const char* at_;
    const char* end_;
};

// value is overwritten only after the whole range has parsed. On failure, including a null begin,
// it is reset to a default JsonValue, so no partial tree escapes.
bool JsonValue::Parse(const char* begin, const char* end, JsonValue& value)
{
    JsonValue read;
    if (begin == nullptr || !JsonParser(begin, end).Document(read)) {
        value = JsonValue();
        return false;
    }
    value = std::move(read);
    return true;
}

// 3.0 gives 3, while 3.5 or 3e10 return false and leave number untouched.
bool JsonValue::AsInt(int& number) const
{
    if (type_ != Type::Number || std::floor(number_) != number_ || number_ < INT_MIN || number_ > INT_MAX) {
        return false;
    }
    number = static_cast<int>(number_);
    return true;
}

// The search runs from the last member back, so with duplicate names the last one in the document
// wins.
const JsonValue* JsonValue::Member(const std::string& name) const
{
    if (type_ != Type::Object) return nullptr;
    for (std::size_t i = names_.size(); i-- > 0;) {
        if (names_[i] == name) return &items_[i];
    }
    return nullptr;
}

} // namespace Utils
