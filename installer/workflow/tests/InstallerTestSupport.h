#pragma once

#include "TestFiles.h"

#include <string>

// The text value name of the installer's records key; "" when missing.
std::wstring RegistryValue(const wchar_t* name);
