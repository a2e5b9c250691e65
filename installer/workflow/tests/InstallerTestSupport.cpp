/*
 * Test helpers for reading and writing text values of the installer's records key; writing goes to
 * HKEY_CURRENT_USER.
 */
#include "InstallerTestSupport.h"

#include "CInstallRecords.h"

#include <windows.h>

std::wstring RegistryValue(const wchar_t* name)
{
    return RegistryValue(CInstallRecords::kRegistryKey, name);
}

bool SetRegistryValue(const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, CInstallRecords::kRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size counts the terminating null: a value of four characters takes 10 bytes.
    const LSTATUS status = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
