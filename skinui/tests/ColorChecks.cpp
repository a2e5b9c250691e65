/*
 * Colour helpers for assertions: Describe writes a COLORREF as RGB(r,g,b) for messages, and Near
 * passes when each channel differs by at most one, otherwise failing with both colours described.
 */
#include "ColorChecks.h"

#include <cstdlib>

namespace SkinUITest {

std::string Describe(COLORREF c)
{
    return "RGB(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

::testing::AssertionResult Near(COLORREF actual, COLORREF expected)
{
    if (std::abs(GetRValue(actual) - GetRValue(expected)) <= 1 &&
        std::abs(GetGValue(actual) - GetGValue(expected)) <= 1 &&
        std::abs(GetBValue(actual) - GetBValue(expected)) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(actual) << " is not near " << Describe(expected);
}

} // namespace SkinUITest
