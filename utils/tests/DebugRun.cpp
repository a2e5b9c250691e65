/*
 * Runs utils_probe.exe as its debugger and turns the debug events it raises into a DebugRun. Debug
 * strings become wide lines, one form of exception becomes a (thread id, name) pair, and the exit
 * event stores the exit code and ends the loop. Both readers copy text out of the child's memory
 * through its process handle, so they work only while the child is stopped at the event being
 * handled. The first line of the child's standard output is read once it has exited.
 */
#include "DebugRun.h"

#include "ChildProcess.h"

#include "Utils/Text.h"

#include <gtest/gtest.h>

namespace {

// Reads nDebugStringLength units, single bytes or UTF-16 units as fUnicode says, and cuts the text
// at its first NUL. A failed read gives an empty line. Narrow text is widened from the ANSI code
// page.
std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    const size_t charSize = info.fUnicode ? 2 : 1;
    std::vector<char> bytes(static_cast<size_t>(info.nDebugStringLength) * charSize);
    SIZE_T read = 0;
    if (!::ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read)) return {};
    if (info.fUnicode) {
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2);
        return text.substr(0, text.find(L'\0'));
    }
    std::string text(bytes.data(), read);
    return Utils::ToWide(text.substr(0, text.find('\0')), CP_ACP);
}

// The name's length is not known, so it is read one byte at a time. Reading stops at its NUL, at a
// failed read, or after 256 characters.
std::string ReadName(HANDLE process, ULONG_PTR address)
{
    std::string name;
    char c = 0;
    SIZE_T read = 0;
    while (name.size() < 256 &&
           ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address + name.size()), &c, 1, &read) && c) {
        name += c;
    }
    return name;
}

} // namespace

DebugRun RunProbeUnderDebugger(const std::wstring& args)
{
    DebugRun run;
    ChildProcess probe;
    EXPECT_TRUE(probe.Start(L"utils_probe.exe", args, DEBUG_ONLY_THIS_PROCESS));
    bool done = false;
    while (!done) {
        DEBUG_EVENT event{};
        // A 30-second wait with no event ends the run with a failure instead of hanging the test.
        if (!::WaitForDebugEvent(&event, 30000)) {
            ADD_FAILURE() << "no debug event";
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            run.lines.push_back(ReadDebugString(probe.Process(), event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            // Only this exception form counts as a thread name. Parameter 1 holds the name's
            // address in the child and parameter 2 the thread id.
            if (record.ExceptionCode == 0x406D1388 && record.NumberParameters >= 3 &&
                record.ExceptionInformation[0] == 0x1000) {
                run.threadNames.emplace_back(static_cast<DWORD>(record.ExceptionInformation[2]),
                                             ReadName(probe.Process(), record.ExceptionInformation[1]));
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT:
            // The debugger is handed these file handles and has to close them itself; the same
            // holds for each loaded DLL.
            if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = event.u.ExitProcess.dwExitCode;
            done = true;
            break;
        default:
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    run.stdoutLine = probe.ReadLine();
    return run;
}
