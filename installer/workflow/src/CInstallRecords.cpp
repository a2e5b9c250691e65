/*
 * Keeps the install records: the folder and uninstaller path saved in the current user's registry
 * key, and the set.ini, config.ini and analytics ini files written into and beside the install
 * folder. ReadInstallRecords must run first, because DefaultInstallFolder, CustomInstallFolder,
 * KeepsOldVersion and ExistingLanguageIndex all judge the target against existingFolder_ and
 * oldUninstaller_. DefaultInstallFolder also refreshes adminAccount_ and elevated_, which pick the
 * fallback base folder. The write methods read no member state and report failures only through
 * TRACE.
 */
#include "CInstallRecords.h"

#include "AccountFlags.h"
#include "RegistryKey.h"
#include "Utils/Accounts.h"
#include "Utils/FileSystem.h"
#include "Utils/LanguageTable.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <windows.h>
#include <shlobj.h>

#include <clocale>
#include <cwchar>

namespace {

constexpr const wchar_t* kInstallPathValue = L"InstallPath";
constexpr const wchar_t* kUninstallEpValue = L"UnInstallEp";

// No separator is doubled: "C:\A\" or "C:\A" with "b" both give "C:\A\b", and an empty folder
// gives the name alone.
std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
    return folder + L"\\" + name;
}

// A folder named by an environment variable; "" when unset or longer than a path may be.
std::wstring EnvironmentFolder(const wchar_t* name)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
    // When the buffer is too small the call returns the size it needs, which is above MAX_PATH, so
    // an oversized value is treated like an unset one.
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

std::wstring ShellFolder(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    // A failed lookup gives "", which callers use to fall back to another folder.
    return SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) ? buffer : L"";
}

// Both taken as folders: separators of either kind, a trailing separator and
// letter case make no difference.
bool SameFolder(const std::wstring& a, const std::wstring& b)
{
    auto normal = [](const std::wstring& path) {
        std::wstring text = Utils::ReplaceAll(path, L"/", L"\\");
        while (!text.empty() && text.back() == L'\\') text.pop_back();
        return text;
    };
    const std::wstring left = normal(a);
    const std::wstring right = normal(b);
    // An empty or separator-only path never matches, so a missing record is never taken for the
    // target.
    if (left.empty() || right.empty()) return false;
    // Ordinal, case-insensitive comparison, with no locale rules.
    return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

void WriteIni(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    // A failed write is traced but not reported to the caller.
    if (!::WritePrivateProfileStringW(section, key, value.c_str(), file.c_str())) {
        TRACE(L"writing %ls of %ls failed: %lu\r\n", key, file.c_str(), ::GetLastError());
    }
}

std::wstring ExeFileName()
{
    const std::wstring path = Utils::ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    // Only the running module's file name; a path without separators is returned whole.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring LocalTimeText()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t text[32] = {};
    // The year is unpadded and the other fields have two digits, which fits easily in 32
    // characters.
    Utils::FormatWide(text, 32, L"%d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
    return text;
}

} // namespace

void CInstallRecords::ReadInstallRecords()
{
    // Both are cleared first, so a missing key leaves no value from an earlier call.
    existingFolder_.clear();
    oldUninstaller_.clear();
    RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, kRegistryKey, KEY_READ)) {
        existingFolder_ = key.ReadString(kInstallPathValue);
        oldUninstaller_ = key.ReadString(kUninstallEpValue);
    }
    // Only the folder was recorded, so the uninstaller is assumed to sit directly in it under
    // kUninstallerEntryName.
    if (oldUninstaller_.empty() && !existingFolder_.empty()) {
        oldUninstaller_ = Join(existingFolder_, kUninstallerEntryName);
    }
}

std::wstring CInstallRecords::DefaultInstallFolder()
{
    adminAccount_ = ConsoleUserIsAdmin();
    elevated_ = Utils::IsAdminToken();
    // The recorded folder is reused only while its uninstaller file still exists.
    if (!existingFolder_.empty() && Utils::FileExists(oldUninstaller_)) return existingFolder_;

    const std::wstring appData = EnvironmentFolder(L"APPDATA");
    std::wstring base;
    // The APPDATA base needs all three conditions; otherwise Program Files (x86) is tried and then
    // Program Files.
    if (adminAccount_ && elevated_ && !appData.empty()) {
        base = Join(appData, L"kestrow");
    } else {
        base = ShellFolder(CSIDL_PROGRAM_FILESX86);
        if (base.empty()) base = ShellFolder(CSIDL_PROGRAM_FILES);
    }
    return Join(base, kProductFolderName);
}

std::wstring CInstallRecords::CustomInstallFolder(const std::wstring& editText)
{
    const std::wstring defaultFolder = DefaultInstallFolder();
    // Prevents appending the product folder twice when the user leaves the default in the box.
    // Otherwise "D:/Apps/" becomes "D:\Apps\" plus kProductFolderName.
    if (SameFolder(defaultFolder, editText)) return defaultFolder;
    std::wstring folder = Utils::ReplaceAll(editText, L"/", L"\\");
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder + L"\\" + kProductFolderName;
}

bool CInstallRecords::KeepsOldVersion(const std::wstring& targetFolder) const
{
    // Only a reinstall into the recorded folder can keep the old version.
    if (!SameFolder(existingFolder_, targetFolder)) return false;
    wchar_t value[20] = {};
    ::GetPrivateProfileStringW(L"Uninstall", L"IsOverride", L"true", value, 20,
                               Join(targetFolder, L"set.ini").c_str());
    // Only the exact lowercase text "false" keeps it. A missing file or key reads as "true".
    return std::wcscmp(value, L"false") == 0;
}

int CInstallRecords::ExistingLanguageIndex() const
{
    if (!Installed()) return -1;
    // -1 marks "not installed" and is never a table index.
    return Utils::LanguageTable::LanguageIndex(Utils::LanguageTable::LocalLanguageName(existingFolder_));
}

void CInstallRecords::WriteProductIni(const std::wstring& installFolder, int languageIndex) const
{
    std::setlocale(LC_ALL, "en_GB.UTF-8");
    const std::wstring setIni = Join(installFolder, L"set.ini");
    WriteIni(setIni, L"Install", L"APPStore", ExeFileName());
    WriteIni(setIni, L"Install", L"AppName", kProductFolderName);
    // A new GUID is written on every call, replacing the earlier one.
    WriteIni(setIni, L"Install", L"DeviceID", Utils::NewGuidString());

    const std::wstring analyticsFolder = AnalyticsFolder();
    // The analytics entries are written only when the folder exists or could be made.
    if (!analyticsFolder.empty() && Utils::CreateDirectories(analyticsFolder)) {
        const std::wstring analyticsIni = Join(analyticsFolder, L"TKAnalytics.ini");
        WriteIni(setIni, L"Install", L"TKAnalyticsIni", analyticsIni);
        WriteIni(analyticsIni, L"Init", L"UpdateTime", LocalTimeText());
    }
    // Only index 2 selects zh-TW; every other index, -1 included, gives en-US.
    WriteIni(Join(installFolder, L"config.ini"), L"Install", L"Language", languageIndex == 2 ? L"zh-TW" : L"en-US");
}

void CInstallRecords::WriteRegistryRecords(const std::wstring& installFolder,
                                           const std::wstring& reportedUninstaller) const
{
    RegistryKey key;
    // Without the key nothing is recorded.
    if (!key.Create(HKEY_CURRENT_USER, kRegistryKey, KEY_ALL_ACCESS)) {
        TRACE(L"the install records' registry key cannot be made: %lu\r\n", ::GetLastError());
        return;
    }
    if (!key.WriteString(kInstallPathValue, installFolder)) TRACE(L"writing InstallPath failed\r\n");
    const std::wstring entry =
        reportedUninstaller.empty() ? Join(installFolder, kUninstallerEntryName) : reportedUninstaller;
    // UnInstallEp is written only for an existing file, so a missing one leaves any earlier value
    // in place.
    if (Utils::FileExists(entry) && !key.WriteString(kUninstallEpValue, entry)) {
        TRACE(L"writing UnInstallEp failed\r\n");
    }
}

std::wstring CInstallRecords::AnalyticsFolder()
{
    std::wstring base = EnvironmentFolder(L"APPDATA");
    if (base.empty()) base = ShellFolder(CSIDL_COMMON_DOCUMENTS);
    // An empty result makes WriteProductIni skip the analytics files.
    if (base.empty()) return {};
    return Join(Join(base, L"TavikData"), L"Melvane");
}
