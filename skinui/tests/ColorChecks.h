#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace SkinUITest {

// A colour as text for failure messages.
std::string Describe(COLORREF color);
// Blending may round either way by one.
::testing::AssertionResult Near(COLORREF actual, COLORREF expected);

} // namespace SkinUITest
