#pragma once

#include <windows.h>

#include <string>

namespace Utils {

// The running system's version numbers from ntdll's RtlGetNtVersionNumbers,
// which, unlike GetVersionEx, does not depend on the program's manifest.
struct WindowsVersion {
    bool known = false;  // false when the system would not tell
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;  // lower 16 bits
};
// Read once per process; every part of the program asks here.
WindowsVersion ReadWindowsVersion();

// osName is always "Windows"; osVersion the short name of the running system.
void GetOsVersion(std::wstring& osName, std::wstring& osVersion);
// The short name for a version triple; serverR2 is the SM_SERVERR2 metric.
std::wstring OsVersionName(unsigned major, unsigned minor, unsigned build, bool serverR2);

// Whether the system itself is 64-bit, whatever this program's own
// architecture; found out once.
bool Is64BitSystem();

// 32 hexadecimal digits, the third group in lower case.
std::wstring NewGuidString();
std::wstring FormatGuid(const GUID& guid);

// "%TEMP%\~TavikTemp.92482B06FB471E17\", created one level deep when missing;
// "" when it cannot be created.
std::wstring GetTempFolder();

// Milliseconds from an environment variable, the tests' way to set a delay
// or a limit; fallback when it is unset or not a number.
DWORD EnvironmentMilliseconds(const wchar_t* name, DWORD fallback = 0);

} // namespace Utils
