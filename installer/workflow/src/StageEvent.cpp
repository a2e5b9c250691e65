/*
 * Formats an event as one text line: the code, the value and the text in UTF-8, separated by
 * blanks.
 */
#include "StageEvent.h"

#include "Utils/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string StageEvent::Line() const
{
    char number[40];
    // Whole values under 9e15 print with no fraction, so 3000 prints as "3000"; fractions, NaN and
    // infinities take the loop.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
        std::snprintf(number, sizeof(number), "%.0f", value);
    } else {
        // The fewest digits that read back as the same number: 0.35, not
        // 0.34999999999999998.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(number, sizeof(number), "%.*g", digits, value);
            if (std::strtod(number, nullptr) == value) break;
        }
    }
    return std::to_string(code) + " " + number + " " + Utils::ToNarrow(text, Utils::kUtf8CodePage);
}
