/*
 * TraceLine formats a printf-style wide message and sends it to the debugger output and, when one
 * is registered, to a sink held in an atomic pointer. SetTraceSink replaces the sink;
 * RemoveTraceSink clears it only while it is still the given one, so an owner that leaves cannot
 * drop a newer sink. TraceTag cuts a compiler's pretty function text down to a qualified name.
 */
#include "Utils/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<Utils::TraceSink*> g_sink{nullptr};
} // namespace

void TraceLine(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list counting;
    // Counting consumes a va_list, so a copy is measured and the original kept for writing.
    va_copy(counting, args);
    const int length = _vscwprintf(format, counting);
    va_end(counting);
    if (length < 0) {
        va_end(args);
        return;
    }
    // Room for the counted characters and a terminator, plus one more slot that is set to null
    // afterwards.
    const size_t size = static_cast<size_t>(length) + 2;
    auto* buffer = static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
    if (!buffer) {
        va_end(args);
        return;
    }
    _vsnwprintf(buffer, size - 1, format, args);
    buffer[size - 1] = L'\0';
    va_end(args);
    ::OutputDebugStringW(buffer);
    if (Utils::TraceSink* sink = g_sink.load()) sink->Write(buffer);
    std::free(buffer);
}

namespace Utils {

void SetTraceSink(TraceSink* sink)
{
    g_sink.store(sink);
}

void RemoveTraceSink(TraceSink* sink)
{
    g_sink.compare_exchange_strong(sink, nullptr);
}

// For "void Utils::{anonymous}::Foo<A, B>(int)" the first scan stops at the '(' outside brackets,
// the second at the space before "Utils", and the erase gives "Utils::Foo<A, B>"; each byte then
// becomes one wide character unchanged.
std::wstring TraceTag(const char* prettyFunction)
{
    std::string text = prettyFunction;
    // The name ends at the parameter list that belongs to the outermost
    // function: the first '(' not inside template brackets.
    int depth = 0;
    size_t end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') ++depth;
        else if (text[i] == '>') --depth;
        else if (text[i] == '(' && depth == 0) {
            end = i;
            break;
        }
    }
    depth = 0;
    size_t begin = 0;
    for (size_t i = end; i-- > 0;) {
        if (text[i] == '>') ++depth;
        else if (text[i] == '<') --depth;
        else if (text[i] == ' ' && depth == 0) {
            begin = i + 1;
            break;
        }
    }
    std::string name = text.substr(begin, end - begin);
    // Names in anonymous namespaces read as the plain function name.
    const std::string anonymous = "{anonymous}::";
    for (size_t pos = name.find(anonymous); pos != std::string::npos; pos = name.find(anonymous, pos)) {
        name.erase(pos, anonymous.size());
    }
    return std::wstring(name.begin(), name.end());
}

} // namespace Utils
