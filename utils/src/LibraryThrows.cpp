// The C++ library reports its logic and runtime errors (a container grown
// past its maximum, an index out of range, a thread that cannot be started)
// through these functions. Its own definitions throw std::length_error,
// std::system_error and their kin, whose messages are reference-counted
// strings of the library's older string type: that string, the classes and
// their helpers would add about 50 KB to every program. The programs this
// object is linked into throw the same texts as Utils::Exception (a
// std::exception) instead; handlers of such failures catch std::exception.
// Failures without a text keep their own classes.

#include "Utils/Exception.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>
#include <typeinfo>

namespace __gnu_cxx {
// The C++ library's formatter of its range messages (%s, %zu and %%).
int __snprintf_lite(char* buffer, std::size_t size, const char* format, va_list arguments);
} // namespace __gnu_cxx

namespace {

[[noreturn]] void ThrowText(const char* text)
{
    throw Utils::Exception(text);
}

} // namespace

namespace std {

void __throw_bad_alloc()
{
    throw bad_alloc();
}

void __throw_bad_array_new_length()
{
    throw bad_array_new_length();
}

void __throw_bad_cast()
{
    throw bad_cast();
}

void __throw_bad_typeid()
{
    throw bad_typeid();
}

void __throw_bad_exception()
{
    throw bad_exception();
}

void __throw_logic_error(const char* text)
{
    ThrowText(text);
}

void __throw_domain_error(const char* text)
{
    ThrowText(text);
}

void __throw_invalid_argument(const char* text)
{
    ThrowText(text);
}

void __throw_length_error(const char* text)
{
    ThrowText(text);
}

void __throw_out_of_range(const char* text)
{
    ThrowText(text);
}

void __throw_runtime_error(const char* text)
{
    ThrowText(text);
}

void __throw_range_error(const char* text)
{
    ThrowText(text);
}

void __throw_overflow_error(const char* text)
{
    ThrowText(text);
}

void __throw_underflow_error(const char* text)
{
    ThrowText(text);
}

void __throw_out_of_range_fmt(const char* format, ...)
{
    // At most two numbers and a short name: the library's own room for them.
    const std::size_t size = std::strlen(format) + 512;
    char* const text = static_cast<char*>(__builtin_alloca(size));
    va_list arguments;
    va_start(arguments, format);
    __gnu_cxx::__snprintf_lite(text, size, format, arguments);
    va_end(arguments);
    ThrowText(text);
}

// The library's text of a thread or lock error: the C runtime's text of the
// error number.
void __throw_system_error(int error)
{
    ThrowText(std::strerror(error));
}

} // namespace std
