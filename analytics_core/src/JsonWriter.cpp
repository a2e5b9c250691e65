/*
 * Turns strings, numbers and times into JSON text fragments. AppendEscaped escapes a string's
 * bytes onto the end of out, FormatNumber writes a finite double or null, and FormatDateTime
 * renders Unix seconds as a quoted local-time string.
 */
#include "JsonWriter.h"

#include "Utils/Text.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

namespace analytics_core::utils {

void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
}

std::string FormatNumber(double value)
{
    // JSON has no infinity or NaN, so those values become null.
    if (!std::isfinite(value)) return "null";
    return Utils::FormatGeneral(value);
}

std::string FormatDateTime(int64_t seconds, int milliseconds)
{
    // FILETIME counts 100 ns steps from 1601; its conversions cover the
    // years 1601 to 30827, so seconds are kept inside that range.
    constexpr int64_t kEpochOffset = 11644473600;
    constexpr int64_t kLastSecond = 910692730085;
    int64_t since1601 = seconds + kEpochOffset;
    if (since1601 < 0) since1601 = 0;
    if (since1601 > kLastSecond) since1601 = kLastSecond;
    ULARGE_INTEGER ticks;
    // Seconds times ten million gives 100 ns ticks, so 1 second after 1601 is 10000000 ticks.
    ticks.QuadPart = static_cast<ULONGLONG>(since1601) * 10000000ULL;
    FILETIME utcFile{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    ::FileTimeToSystemTime(&utcFile, &utc);
    // If the local conversion fails, the UTC fields are written instead; milliseconds are printed
    // as given, so only 0 to 999 yields three digits.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    char text[40];
    std::snprintf(text, sizeof(text), "\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond, milliseconds);
    return text;
}

} // namespace analytics_core::utils
