#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace Utils {

// One process as the system's list of running processes shows it.
struct ProcessEntry {
    DWORD id;
    DWORD parentId;
    // The executable's file name, without its folder; valid during the call.
    const wchar_t* exeName;
};

// Calls match with each process running now, in one snapshot of the list,
// until it returns true; whether it did (false also when no snapshot can be
// taken).
bool FindProcess(const std::function<bool(const ProcessEntry&)>& match);

// Whether a process whose executable file name is exeName runs now (exact
// name, compared without regard to case as the file system does).
bool IsProcessRunning(const std::wstring& exeName);

} // namespace Utils
