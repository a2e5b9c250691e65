/*
 * Builds the process-wide configuration in three layers: the constructor runs ApplyDefaults,
 * ApplyFile then overwrites fields from the [Install] section of TavikInstallerConfig.ini beside
 * the executable, and ApplyCommandLine overwrites the fields named in kSwitches from
 * "-switch=value" arguments. Get creates the one shared record and applies its file layer during
 * static initialisation, and start-up applies the command line after that. A download address from
 * any layer passes through CompleteDownloadUrl, which fills "${ROUTE}". A scale from any layer
 * passes through SetDownloadScale, which keeps it within 0..1.
 */
#include "InstallerConfig.h"

#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"

#include <windows.h>

#include <algorithm>

namespace {
// Replaced at every place it occurs; an address without it is returned exactly as given.
constexpr const wchar_t* kRoutePlaceholder = L"${ROUTE}";
constexpr int kSoftwareId = 589;
// CompleteDownloadUrl offers the 64-bit route only when kSoftwareId is in this list. 589 is not,
// so has64BitPackage is false with these values.
constexpr int kIdsWith64BitPackage[] = {267, 385, 257, 335, 318};

// One entry per switch of the switch layer, with the field it sets: the
// layer applies these, and the silent mode accepts exactly these.
struct ConfigSwitch {
    // Says which pointer in the union below is set and how ApplyCommandLine converts the value.
    // Address is text that also goes through CompleteDownloadUrl, and Scale goes through
    // SetDownloadScale.
    enum class Kind : unsigned char { Text, Address, Number, Flag, Scale };
    constexpr ConfigSwitch(const wchar_t* n, std::wstring InstallerConfig::*field, Kind k = Kind::Text)
        : name(n), kind(k), text(field)
    {
    }
    constexpr ConfigSwitch(const wchar_t* n, int InstallerConfig::*field) : name(n), kind(Kind::Number), number(field) {}
    constexpr ConfigSwitch(const wchar_t* n, bool InstallerConfig::*field) : name(n), kind(Kind::Flag), flag(field) {}
    constexpr ConfigSwitch(const wchar_t* n, double InstallerConfig::*field) : name(n), kind(Kind::Scale), scale(field)
    {
    }
    const wchar_t* name;
    Kind kind;
    // Each constructor sets only the member that matches kind, and ApplyCommandLine reads only
    // that member.
    union {
        std::wstring InstallerConfig::*text;
        int InstallerConfig::*number;
        bool InstallerConfig::*flag;
        double InstallerConfig::*scale;
    };
};

// The field's type picks the constructor, so -downloadtype becomes Number and -ischecknet becomes
// Flag without naming a kind. PackagePublisher and LicenseUrl have no entry, so no switch can
// change them.
constexpr ConfigSwitch kSwitches[] = {
    {L"-downloadurl", &InstallerConfig::DownloadUrl, ConfigSwitch::Kind::Address},
    {L"-downloadtype", &InstallerConfig::DownloadType},
    {L"-downloadscale", &InstallerConfig::DownloadScale},
    {L"-ischecknet", &InstallerConfig::IsCheckNet},
    {L"-isenableanalytics", &InstallerConfig::IsEnableAnalytics},
    {L"-dlappnamesuffix", &InstallerConfig::DlAppNameSuffix},
    {L"-dlappversion", &InstallerConfig::DlAppVersion},
    {L"-instcmd", &InstallerConfig::InstCmd},
    {L"-language", &InstallerConfig::LanguageIndex},
    {L"-insnew", &InstallerConfig::InsNew},
    {L"-earlydownload", &InstallerConfig::EarlyDownload},
    {L"-probeurl", &InstallerConfig::ProbeUrl},
    {L"-manualdownloadurl", &InstallerConfig::ManualDownloadUrl},
};

// Returns fallback when the key is absent and "" when the key is present but empty. A value longer
// than 259 characters comes back cut to fit the buffer.
std::wstring ReadProfileString(const std::wstring& file, const wchar_t* key, const wchar_t* fallback)
{
    wchar_t buffer[260] = {};
    ::GetPrivateProfileStringW(InstallerConfig::kSection, key, fallback, buffer, 260, file.c_str());
    return buffer;
}

// Built before main() so the record is complete when the entry function runs.
const bool g_configInitialised = (InstallerConfig::Get(), true);
} // namespace

// Builds the record on the first call, which g_configInitialised forces during static
// initialisation; the static local makes sure that construction happens only once.
InstallerConfig& InstallerConfig::Get()
{
    static InstallerConfig* config = [] {
        auto* c = new InstallerConfig();
        c->ApplyFile(Utils::ModulePath());
        return c;
    }();
    return *config;
}

InstallerConfig::InstallerConfig()
{
    ApplyDefaults();
}

void InstallerConfig::ApplyDefaults()
{
    ProductName = L"Melvane";
    ProductVersion = L"1.7.9";
    ExeName = L"NULL";
    DlAppNameSuffix = L".downloader";
    DlAppVersion.clear();
    InstCmd.clear();
    DownloadUrl = CompleteDownloadUrl(kDefaultDownloadUrl);
    LicenseUrl.clear();
    ProbeUrl.clear();
    ManualDownloadUrl.clear();
    ExeFolder.clear();
    PackageFileName.clear();
    PackageMd5.clear();
    DownloadType = 1;
    EarlyDownload = true;
    IsCheckNet = false;
    IsEnableAnalytics = true;
    DownloadScale = 0.7;
    AbGroup = L"IN";
    CurlReady = true;
    LanguageIndex = 0;
    InsNew = false;
    PackagePublisher = kDefaultPackagePublisher;
}

// For "C:\a\setup.exe", ExeName becomes "setup.exe", ExeFolder becomes "C:\a" and the file read is
// "C:\a\TavikInstallerConfig.ini". Without that file, only these two fields change.
void InstallerConfig::ApplyFile(const std::wstring& exePath)
{
    const size_t slash = exePath.find_last_of(L"\\/");
    ExeName = slash == std::wstring::npos ? exePath : exePath.substr(slash + 1);
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exePath.substr(0, slash);
    ExeFolder = folder;
    const std::wstring file = folder + L"\\" + kFileName;
    if (!Utils::FileExists(file)) return;

    // A fallback applies only when the file exists but lacks the key. Most fallbacks match
    // ApplyDefaults, but IsCheckNet falls back to "true" while its default is false, so any file
    // turns the network check on unless it says otherwise.
    DownloadUrl = CompleteDownloadUrl(ReadProfileString(file, L"DownloadUrl", kDefaultDownloadUrl));
    LicenseUrl = ReadProfileString(file, L"LicenseUrl", L"");
    ProbeUrl = ReadProfileString(file, L"ProbeUrl", L"");
    ManualDownloadUrl = ReadProfileString(file, L"ManualDownloadUrl", L"");
    int type = 0;
    // A value that ParseLeadingInt rejects becomes 0, not the default 1; the tests expect both
    // "abc" and "99999999999" to give 0.
    DownloadType = Utils::ParseLeadingInt(ReadProfileString(file, L"DownloadType", L"1"), type) ? type : 0;
    // Only the exact text "true" counts as true: "TRUE" and "1" read as false.
    IsCheckNet = ReadProfileString(file, L"IsCheckNet", L"true") == L"true";
    EarlyDownload = ReadProfileString(file, L"EarlyDownload", L"true") == L"true";
    PackageFileName = ReadProfileString(file, L"PackageFileName", L"");
    PackageMd5 = ReadProfileString(file, L"PackageMd5", L"");
    IsEnableAnalytics = ReadProfileString(file, L"IsEnableAnalytics", L"true") == L"true";
    DlAppNameSuffix = ReadProfileString(file, L"DlAppNameSuffix", L".downloader");
    DlAppVersion = ReadProfileString(file, L"m_DlAppVersion", L"");
    double scale = 0.0;
    // A rejected value becomes 0.0 rather than 0.7, and an accepted value is clamped, so "2.5"
    // gives 1.0.
    SetDownloadScale(Utils::ParseLeadingDouble(ReadProfileString(file, L"DownloadScale", L"0.7"), scale) ? scale : 0.0);
    InstCmd = ReadProfileString(file, L"InstCmd", L"");
    // The file lies beside the installer, where anybody may have put it: it
    // names a publisher only for a build that has none of its own, and can
    // never switch the check off.
    const std::wstring publisher = ReadProfileString(file, L"PackagePublisher", L"");
    if (PackagePublisher.empty()) PackagePublisher = publisher;
}

// With the tag "run-7" the name is ProductName + "SetupCache-run-7". A tag that is unset, empty,
// too long or holds any other character gives ProductName + "SetupCache".
std::wstring InstallerConfig::PackageCacheName()
{
    std::wstring name = Get().ProductName + L"SetupCache";
    // The tests' way to give each test program a cache of its own: a plain
    // name of at most 32 letters, digits and dashes, which can only lead to
    // another folder beside the usual one.
    wchar_t tag[34] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"MELVANE_PACKAGE_CACHE_TAG", tag, 34);
    // The buffer holds 33 characters plus the terminator. A 33-character value returns 33, and a
    // longer one returns the size it would need, which is over 32, so both are refused.
    if (length == 0 || length > 32) return name;
    for (DWORD i = 0; i < length; ++i) {
        if (!::IsCharAlphaNumericW(tag[i]) && tag[i] != L'-') return name;
    }
    return name + L"-" + tag;
}

void InstallerConfig::ApplyCommandLine()
{
    ApplyCommandLine(Utils::CommandLine(::GetCommandLineW()));
}

void InstallerConfig::ApplyCommandLine(const Utils::CommandLine& switches)
{
    // Only "-switch=value" arguments count: a switch written apart from its
    // value ("-downloadtype 2") sets nothing.
    for (const ConfigSwitch& entry : kSwitches) {
        // Switches are applied in table order, each at most once. Argument order therefore matters
        // only when one switch is repeated, and the tests expect the first occurrence to win.
        const std::wstring name = entry.name;
        if (!switches.HasAssignment(name)) continue;
        switch (entry.kind) {
        case ConfigSwitch::Kind::Text:
            this->*entry.text = switches.GetString(name);
            break;
        case ConfigSwitch::Kind::Address:
            this->*entry.text = CompleteDownloadUrl(switches.GetString(name));
            break;
        case ConfigSwitch::Kind::Number:
            // The tests expect "2abc" to give 2, and a non-number or an overflow to give 0; either
            // result overwrites the file's value.
            this->*entry.number = switches.GetInt(name);
            break;
        case ConfigSwitch::Kind::Flag:
            // Only exactly "true" gives true; "no", "TRUE" and "1" all give false.
            this->*entry.flag = switches.GetBool(name);
            break;
        case ConfigSwitch::Kind::Scale:
            // A value that is not a number keeps the scale in force.
            SetDownloadScale(switches.GetDouble(name, this->*entry.scale));
            break;
        }
    }
}

// Compares exactly and with case: "-DownloadType" is not a switch.
bool InstallerConfig::IsSwitch(const std::wstring& name)
{
    for (const ConfigSwitch& entry : kSwitches) {
        if (name == entry.name) return true;
    }
    return false;
}

std::vector<std::wstring> InstallerConfig::SwitchNames()
{
    std::vector<std::wstring> names;
    for (const ConfigSwitch& entry : kSwitches) names.push_back(entry.name);
    return names;
}

void InstallerConfig::SetDownloadScale(double value)
{
    // Progress is download share plus install share; outside 0..1 it would
    // run past 100% or backwards.
    DownloadScale = std::clamp(value, 0.0, 1.0);
}

// The early return skips the system query when there is nothing to fill. The route is chosen from
// the version text, not from the system name.
std::wstring InstallerConfig::CompleteDownloadUrl(const std::wstring& url)
{
    if (url.find(kRoutePlaceholder) == std::wstring::npos) return url;
    std::wstring osName, osVersion;
    Utils::GetOsVersion(osName, osVersion);
    return CompleteDownloadUrl(url, osVersion, Utils::Is64BitSystem());
}

std::wstring InstallerConfig::CompleteDownloadUrl(const std::wstring& url, const std::wstring& osVersionName,
                                                  bool is64BitSystem)
{
    if (url.find(kRoutePlaceholder) == std::wstring::npos) return url;
    const bool has64BitPackage = std::find(std::begin(kIdsWith64BitPackage), std::end(kIdsWith64BitPackage),
                                           kSoftwareId) != std::end(kIdsWith64BitPackage);
    std::wstring route = L"download_silent";
    // Any version text containing "XP" takes the XP route, even on a 64-bit system. The 64-bit
    // route also needs has64BitPackage, which is false for 589, so with these constants every
    // other system gets download_silent.
    if (osVersionName.find(L"XP") != std::wstring::npos) {
        route = L"download_silent_xp";
    } else if (has64BitPackage && is64BitSystem) {
        route = L"download_silent_64";
    }
    return Utils::ReplaceAll(url, kRoutePlaceholder, route);
}
