/*
 * String helpers: conversion between wide text and a code page through the two-call Win32 pattern,
 * trimming, replacement, form-style URL encoding, number parsing that tolerates trailing text,
 * locale-independent number formatting, bounded wide formatting and decimal text. Conversions give
 * an empty string both for empty input and on failure, and the parsers leave value untouched
 * unless they return true.
 */
#include "Utils/Text.h"

#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace Utils {

// The first call asks for the length, the second converts; the size is passed explicitly, so no
// terminator is counted and embedded nulls are converted too.
std::wstring ToWide(const std::string& text, unsigned codePage)
{
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<size_t>(needed), L'\0');
    if (::MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), needed) != needed) return {};
    return out;
}

std::string ToNarrow(const std::wstring& text, unsigned codePage)
{
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    if (::WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), needed, nullptr, nullptr) != needed) return {};
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    return ToNarrow(ToWide(utf8, kUtf8CodePage), kAnsiCodePage);
}

std::wstring TrimLeft(const std::wstring& text)
{
    size_t first = 0;
    while (first < text.size() && std::iswspace(text[first])) ++first;
    return text.substr(first);
}

std::wstring TrimRight(const std::wstring& text)
{
    size_t end = text.size();
    while (end > 0 && std::iswspace(text[end - 1])) --end;
    return text.substr(0, end);
}

std::wstring Trim(const std::wstring& text)
{
    return TrimLeft(TrimRight(text));
}

// The search resumes after the inserted text, so a replacement that contains from does not loop:
// "a" to "aa" in "aba" gives "aabaa".
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    if (from.empty()) return text;
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// UTF-8 bytes 33 to 126 pass through, '%' and '+' among them, a space becomes '+', and every other
// byte becomes %XX: "a é" gives "a+%C3%A9".
std::wstring UrlEncode(const std::wstring& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : ToNarrow(url, kUtf8CodePage)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 33 && byte <= 126) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return ToWide(encoded, kUtf8CodePage);
}

// Leading blanks are skipped and trailing text ignored, so "42px" gives 42; "3000000000" fails the
// range check.
bool ParseLeadingInt(const std::wstring& text, int& value)
{
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long long parsed = std::wcstoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseLeadingDouble(const std::wstring& text, double& value)
{
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const double parsed = std::wcstod(begin, &end);
    // isfinite also turns away "inf" and "nan", which wcstod accepts.
    if (end == begin || errno == ERANGE || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

std::string FormatGeneral(double value)
{
    char text[32];
    // With %.6g, 1234567.0 gives "1.23457e+06" and 0.5 gives "0.5".
    const int length = std::snprintf(text, sizeof(text), "%.6g", value);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(text)) return {};
    std::string out(text, static_cast<size_t>(length));
    // The C runtime writes the separator of the calling thread's locale;
    // records and messages are read by machines that expect ".".
    const char* point = std::localeconv()->decimal_point;
    // Under a locale whose separator is ',' the text "0,5" becomes "0.5".
    if (point && *point && std::strcmp(point, ".") != 0) {
        const size_t at = out.find(point);
        if (at != std::string::npos) out.replace(at, std::strlen(point), ".");
    }
    return out;
}

int FormatWide(wchar_t* buffer, std::size_t count, const wchar_t* format, ...)
{
    // A count of zero leaves no room for the terminator, so it fails before writing anything.
    if (count == 0) return -1;
    va_list args;
    va_start(args, format);
    // Writes at most count - 1 characters and no null when they fill it.
    const int written = _vsnwprintf(buffer, count - 1, format, args);
    va_end(args);
    buffer[count - 1] = L'\0';
    return written < 0 ? -1 : written;
}

// Each remainder carries the sign of value, so -123 yields 3, 2, 1 after negation and then '-'; 24
// characters hold the 19 digits and sign of any long long.
std::wstring DecimalText(long long value)
{
    wchar_t digits[24];
    wchar_t* p = digits + 24;
    // Negated digit by digit, so that the smallest value needs no larger type.
    const bool negative = value < 0;
    do {
        const int digit = static_cast<int>(value % 10);
        *--p = static_cast<wchar_t>(L'0' + (negative ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative) *--p = L'-';
    return std::wstring(p, digits + 24);
}

} // namespace Utils
