/*
 * Reports facts about the system and the process: the Windows version (read from ntdll and named
 * for display), whether the system is 64-bit, new GUIDs as hex text, a fixed folder under the temp
 * path, and a millisecond setting taken from the environment. The version and the bitness are each
 * worked out once and kept in function statics.
 */
#include "Utils/SystemInfo.h"

#include "Utils/Text.h"

#include <objbase.h>

#include <cwchar>

namespace Utils {

namespace {
using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

template <typename Fn>
Fn LookUp(HMODULE module, const char* name)
{
    // GetProcAddress returns a generic pointer; the cast through void* keeps
    // the function-type conversion explicit and warning-free.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}
} // namespace

// Majors up to 4 read as XP-. Unlisted minors of majors 5, 6 and 10 get the family name with a
// plus. Any other major gives its plain numbers, so 11, 0, 22000 gives "11.0.22000".
std::wstring OsVersionName(unsigned major, unsigned minor, unsigned build, bool serverR2)
{
    switch (major) {
    case 0: case 1: case 2: case 3: case 4:
        return L"XP-";
    case 5:
        if (minor == 0) return L"2K";
        if (minor == 1) return L"XP";
        if (minor == 2) return serverR2 ? L"Server 2003 R2" : L"Server 2003";
        return L"XP+";
    case 6:
        if (minor == 0) return L"Vista";
        if (minor == 1) return L"7";
        if (minor == 2) return L"8";
        if (minor == 3) return L"8.1";
        return L"8.1+";
    case 10:
        return minor == 0 ? L"10" : L"10+";
    default:
        return DecimalText(major) + L"." + DecimalText(minor) + L"." + DecimalText(build);
    }
}

WindowsVersion ReadWindowsVersion()
{
    // RtlGetNtVersionNumbers is looked up at run time; if ntdll lacks it, known stays false. Only
    // the low 16 bits of build are kept.
    static const WindowsVersion version = [] {
        WindowsVersion read;
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (auto numbers = ntdll ? LookUp<RtlGetNtVersionNumbersFn>(ntdll, "RtlGetNtVersionNumbers") : nullptr) {
            DWORD major = 0, minor = 0, build = 0;
            numbers(&major, &minor, &build);
            read.known = true;
            read.major = major;
            read.minor = minor;
            read.build = build & 0xFFFF;
        }
        return read;
    }();
    return version;
}

void GetOsVersion(std::wstring& osName, std::wstring& osVersion)
{
    osName = L"Windows";
    const WindowsVersion version = ReadWindowsVersion();
    osVersion = OsVersionName(version.major, version.minor, version.build, ::GetSystemMetrics(SM_SERVERR2) != 0);
}

bool Is64BitSystem()
{
    static const bool is64Bit = [] {
        // A 64-bit program runs on a 64-bit system only. A 32-bit one is on
        // a 64-bit system exactly when it runs under WOW64.
        if (sizeof(void*) == 8) return true;
        auto isWow64 = LookUp<IsWow64ProcessFn>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
        BOOL wow64 = FALSE;
        if (isWow64 && isWow64(::GetCurrentProcess(), &wow64)) return wow64 != FALSE;
        // This fallback to the native processor architecture runs when IsWow64Process is absent or
        // fails.
        SYSTEM_INFO info{};
        ::GetNativeSystemInfo(&info);
        return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
               info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
               info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
    }();
    return is64Bit;
}

// Produces thirty-two hex digits without dashes or braces, which fit in the 40-character buffer.
std::wstring FormatGuid(const GUID& g)
{
    wchar_t text[40] = {};
    FormatWide(text, 40, L"%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::wstring NewGuidString()
{
    GUID guid{};
    // Returns empty when no GUID could be made.
    if (FAILED(::CoCreateGuid(&guid))) return {};
    return FormatGuid(guid);
}

std::wstring GetTempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // A result above MAX_PATH is the size a longer path would need, so the path is rejected rather
    // than cut short.
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring path = std::wstring(temp, length) + L"~TavikTemp.92482B06FB471E17\\";
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    // Only the last folder is created, under a temp path that must already exist. If a file
    // already has that name, this fails and returns empty.
    return ::CreateDirectoryW(path.c_str(), nullptr) ? path : std::wstring();
}

DWORD EnvironmentMilliseconds(const wchar_t* name, DWORD fallback)
{
    wchar_t value[16] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 16);
    // A value over 15 characters, or one not starting with a digit, gives the fallback. wcstoul
    // then reads only the leading digits, so "250ms" yields 250.
    if (length == 0 || length >= 16 || value[0] < L'0' || value[0] > L'9') return fallback;
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
}

} // namespace Utils
