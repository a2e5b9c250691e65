/*
 * ChildProcess::Start runs a helper with its standard input and output on two anonymous pipes and
 * its standard error shared with this process; ReadLine reads its output, CloseInput ends its
 * input and Wait collects its exit code. The parent keeps only its own pipe ends, so closing input
 * gives the child end of file, and the child's exit ends ReadLine.
 */
#include "ChildProcess.h"

#include "Utils/FileSystem.h"
#include "Utils/Pipe.h"

std::wstring TestFolder()
{
    return Utils::ModuleFolder();
}

bool ChildProcess::Start(const std::wstring& exe, const std::wstring& args, DWORD flags)
{
    Utils::Pipe in;
    Utils::Pipe out;
    // Only the child's ends may be inherited.
    ::SetHandleInformation(in.WriteEnd(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out.ReadEnd(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.ReadEnd();
    si.hStdOutput = out.WriteEnd();
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    // Only a drive-letter path such as "C:\x.exe" counts as full; any other exe is taken from the
    // test folder. args are appended unquoted.
    const bool fullPath = exe.size() > 2 && exe[1] == L':';
    std::wstring commandLine = L"\"" + (fullPath ? exe : TestFolder() + L"\\" + exe) + L"\" " + args;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi)) {
        return false;
    }
    Utils::UniqueHandle thread(pi.hThread);
    process_.Reset(pi.hProcess);
    id_ = pi.dwProcessId;
    // The pipe objects close all four ends on return; the parent keeps
    // duplicates of its two.
    HANDLE self = ::GetCurrentProcess();
    ::DuplicateHandle(self, in.WriteEnd(), self, input_.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS);
    ::DuplicateHandle(self, out.ReadEnd(), self, output_.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS);
    return true;
}

std::string ChildProcess::ReadLine()
{
    std::string line;
    char c = 0;
    DWORD read = 0;
    // Stops at '\n', at end of file or on a read error, dropping '\r'; end of file and an empty
    // line both give an empty string.
    while (::ReadFile(output_.Get(), &c, 1, &read, nullptr) && read == 1) {
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

DWORD ChildProcess::Wait(DWORD ms)
{
    // -1 means the process did not end within ms or the wait failed.
    if (::WaitForSingleObject(process_.Get(), ms) != WAIT_OBJECT_0) return static_cast<DWORD>(-1);
    DWORD code = 0;
    ::GetExitCodeProcess(process_.Get(), &code);
    return code;
}
