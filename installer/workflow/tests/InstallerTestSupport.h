#pragma once

#include "TestFiles.h"

#include <string>

// The text value name of the installer's records key; "" when missing.
std::wstring RegistryValue(const wchar_t* name);

// Sets the text value name of the installer's records key, creating the key;
// false when it cannot.
bool SetRegistryValue(const wchar_t* name, const std::wstring& value);
