// Measuring program of the installer benchmark. Starts a program (the rest
// of the command line) with MELVANE_FIRST_FRAME_EVENT naming a fresh event
// and prints "first_frame_ms=<ms>" once the program has set it: the time
// from just before CreateProcess to the end of the program's first frame.
// Then it answers commands, one a line on standard input:
//   memory   "peak_working_set=<bytes> working_set=<bytes>" of the program
//   end      ends the program and the probe (so does the end of the input)
// A program that ends by itself, or paints nothing within two minutes, is
// reported as "failed: ..." and the probe exits with 1.

#include "Utils/UniqueHandle.h"

#include <windows.h>
#include <psapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kFirstFrameTimeoutMs = 120000;

// The program's command line: everything after the probe's own name.
std::wstring ProgramCommandLine()
{
    const wchar_t* line = ::GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        if (*line == L' ' && !quoted) break;
    }
    while (*line == L' ') ++line;
    return line;
}

void Say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

int Fail(HANDLE process, const char* what)
{
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    Say("failed: %s (exit code %lu)\n", what, static_cast<unsigned long>(code));
    ::TerminateProcess(process, 1);
    return 1;
}

} // namespace

int wmain()
{
    const std::wstring command = ProgramCommandLine();
    if (command.empty()) {
        std::fwprintf(stderr, L"usage: process_probe <program> [arguments...]\n");
        return 2;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"MelvaneFirstFrame_%lu", static_cast<unsigned long>(::GetCurrentProcessId()));
    const Utils::UniqueHandle firstFrame(::CreateEventW(nullptr, TRUE, FALSE, name));
    if (firstFrame.Get() == nullptr || !::SetEnvironmentVariableW(L"MELVANE_FIRST_FRAME_EVENT", name)) {
        Say("failed: no event (system error %lu)\n", ::GetLastError());
        return 1;
    }

    std::wstring mutableCommand = command;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    LARGE_INTEGER frequency{}, started{}, painted{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&started);
    if (!::CreateProcessW(nullptr, &mutableCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        Say("failed: the program did not start (system error %lu)\n", ::GetLastError());
        return 1;
    }
    const Utils::UniqueHandle process(info.hProcess);
    const Utils::UniqueHandle thread(info.hThread);

    const HANDLE waited[] = {firstFrame.Get(), process.Get()};
    const DWORD woken = ::WaitForMultipleObjects(2, waited, FALSE, kFirstFrameTimeoutMs);
    ::QueryPerformanceCounter(&painted);
    if (woken == WAIT_OBJECT_0 + 1) return Fail(process.Get(), "the program ended before its first frame");
    if (woken != WAIT_OBJECT_0) return Fail(process.Get(), "no first frame within two minutes");
    Say("first_frame_ms=%.2f\n", (painted.QuadPart - started.QuadPart) * 1000.0 / frequency.QuadPart);

    char line[64];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        if (std::strncmp(line, "memory", 6) == 0) {
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof(counters);
            if (!::GetProcessMemoryInfo(process.Get(), &counters, sizeof(counters))) {
                Say("failed: no memory counters (system error %lu)\n", ::GetLastError());
                continue;
            }
            Say("peak_working_set=%lu working_set=%lu\n", static_cast<unsigned long>(counters.PeakWorkingSetSize),
                static_cast<unsigned long>(counters.WorkingSetSize));
        } else if (std::strncmp(line, "end", 3) == 0) {
            break;
        }
    }
    ::TerminateProcess(process.Get(), 0);
    ::WaitForSingleObject(process.Get(), INFINITE);
    return 0;
}
