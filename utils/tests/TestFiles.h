#pragma once

#include <string>

// Small readers the tests share: files and registry values as they are left
// behind by the code under test, and text checks on them.

// The whole file; "" when it cannot be opened. Another process may still
// have it open for writing or deletion.
std::string ReadFile(const std::wstring& path);

// Replaces the file's content with bytes; false when it cannot.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

bool Contains(const std::string& text, const std::string& part);

// The text value name of key under HKEY_CURRENT_USER; "" when missing.
std::wstring RegistryValue(const wchar_t* key, const wchar_t* name);
