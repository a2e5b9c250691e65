/*
 * Builds the machine properties the tracker reports. A detected Windows version is mapped to an
 * `$os_version` name, which also feeds the user agent. The locale comes from an override or from
 * the user's default locale, and the screen size from the primary display. Only
 * CurrentWindowsVersionName and PrimaryScreenSize query the system at call time.
 */
#include "tracker/SystemProperties.h"

#include <windows.h>

namespace tavik::tracking {

namespace {

// Dotted numbers, as 11.0.30000 for major 11, minor 0, build 30000.
std::string Numbers(const WindowsVersion& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.build);
}

std::string LocaleText(LCTYPE type)
{
    char buffer[16] = {};
    // GetLocaleInfoA returns 0 on failure, including when the text does not fit in 16 characters,
    // and that gives an empty string.
    return ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof(buffer)) > 0 ? buffer : "";
}

} // namespace

std::string WindowsVersionName(const WindowsVersion& version, bool is64Bit, bool serverR2)
{
    if (!version.known) return "XP-";
    const unsigned minor = version.minor;
    switch (version.major) {
    case 5:
        if (minor == 0) return "2K";
        if (minor == 1) return "XP";
        // On 5.2, 64 bits win over the R2 metric.
        if (minor == 2) return is64Bit ? "XP64" : serverR2 ? "Server 2003 R2" : "Server 2003";
        return "XP+";
    case 6:
        if (minor == 0) return is64Bit ? "Vista64" : "Vista";
        if (minor == 1) return is64Bit ? "7" : "7-32";
        if (minor == 2) return is64Bit ? "8" : "8-32";
        if (minor == 3) return "8.1";
        return "8.1+";
    case 10:
        // Windows 11 still reports 10.0, so the build decides: 19045 gives "10" and 22631 gives
        // "11".
        if (minor == 0) return version.build < 22000 ? "10" : "11";
        return "11+";
    default:
        // Majors 7 to 9 and 11 or more come out as numbers; 4 and below give "XP-".
        return version.major > 4 ? Numbers(version) : "XP-";
    }
}

std::string CurrentWindowsVersionName()
{
    return WindowsVersionName(ReadWindowsVersion(), IsWindows64Bit(), ::GetSystemMetrics(SM_SERVERR2) != 0);
}

std::string UserAgent(const std::string& osVersionName, bool is64Bit)
{
    return "Mozilla/5.0(Windows " + osVersionName + "; Win" + (is64Bit ? "64;)" : "32;)");
}

LocaleProperties ResolveLocale(const std::string& localeOverride)
{
    const size_t underscore = localeOverride.find('_');
    // The underscore must have a language before it: "zh_CN" gives zh and CN, while "_CN" or "zh"
    // fall back to the system locale. "zh_" is kept, with an empty country.
    if (underscore != std::string::npos && underscore > 0) {
        return {localeOverride, localeOverride.substr(0, underscore), localeOverride.substr(underscore + 1)};
    }
    const std::string language = LocaleText(LOCALE_SISO639LANGNAME);
    const std::string country = LocaleText(LOCALE_SISO3166CTRYNAME);
    // Both parts are needed; one alone gives all three fields empty.
    if (language.empty() || country.empty()) return {};
    return {language + "_" + country, language, country};
}

ScreenSize PrimaryScreenSize()
{
    // Pixel size of the primary display.
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

} // namespace tavik::tracking
