/*
 * Shared helpers that read and write whole files and read a text value from HKEY_CURRENT_USER.
 * Each one returns an empty result or false instead of failing the test.
 */
#include "TestFiles.h"

#include "Utils/UniqueHandle.h"

#include <windows.h>

std::string ReadFile(const std::wstring& path)
{
    // The share flags let the read succeed while the code under test still holds the file open,
    // even for writing or deletion.
    Utils::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (file && ::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    Utils::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A short write also counts as failure.
    return file && ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::wstring RegistryValue(const wchar_t* key, const wchar_t* name)
{
    wchar_t buffer[512] = {};
    // Passes one wchar_t less than the buffer, so a NUL always follows the value. RRF_RT_REG_SZ
    // accepts only string values.
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}
