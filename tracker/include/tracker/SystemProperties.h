#pragma once

#include "Utils/SystemInfo.h"

#include <string>

// What the tracker tells about the machine: Windows version, user agent,
// locale and screen.
namespace tavik::tracking {

// The version numbers and the bitness are detected by the utility library,
// once for the whole program.
using Utils::ReadWindowsVersion;
using Utils::WindowsVersion;
inline bool IsWindows64Bit()
{
    return Utils::Is64BitSystem();
}

// The `$os_version` name for a version; serverR2 is the SM_SERVERR2 metric.
std::string WindowsVersionName(const WindowsVersion& version, bool is64Bit, bool serverR2);
// The name of the running system.
std::string CurrentWindowsVersionName();

// "Mozilla/5.0(Windows <name>; Win64;)" or "...; Win32;)".
std::string UserAgent(const std::string& osVersionName, bool is64Bit);

struct LocaleProperties {
    std::string locale;    // language_country, as zh_CN
    std::string language;
    std::string country;
};

// From an override "language_country" when it has a language part, else from
// the user's default locale; all empty when the system cannot tell both.
LocaleProperties ResolveLocale(const std::string& localeOverride);

struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize PrimaryScreenSize();

} // namespace tavik::tracking
