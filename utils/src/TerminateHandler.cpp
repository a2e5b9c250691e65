// The C++ library's default terminate handler names the exception's type
// through the library's demangler, which would then be linked into every
// program. Defining the handler here keeps that code out of the programs
// this object is linked into; it reports what ended the process and aborts,
// as the library's handler does.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    static bool terminating = false;
    if (terminating) {
        std::fputs("terminate called recursively\n", stderr);
        std::abort();
    }
    terminating = true;

    const char* reason = "terminate called without an active exception";
    char text[512];
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::exception& error) {
            std::snprintf(text, sizeof(text), "terminate called after throwing an exception: %s", error.what());
            reason = text;
        } catch (...) {
            reason = "terminate called after throwing a non-standard exception";
        }
    }
    ::OutputDebugStringA(reason);
    std::fprintf(stderr, "%s\n", reason);
    std::abort();
}

} // namespace __gnu_cxx
