#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// What the utility probe wrote to a debugger and to its standard output.
struct DebugRun {
    std::vector<std::wstring> lines;                          // debugger output, one entry per write
    std::vector<std::pair<DWORD, std::string>> threadNames;   // (thread id, name)
    std::string stdoutLine;                                   // the first line
    DWORD exitCode = 0;
};

// Runs "utils_probe.exe args" under the Win32 debugging API, as a debugger
// would, until it exits.
DebugRun RunProbeUnderDebugger(const std::wstring& args);
