#include "StageEvent.h"

#include "Utils/Text.h"

#include <cmath>
#include <cstdio>

std::string StageEvent::Line() const
{
    char number[40];
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
        std::snprintf(number, sizeof(number), "%.0f", value);
    } else {
        std::snprintf(number, sizeof(number), "%.17g", value);
    }
    return std::to_string(code) + " " + number + " " + Utils::ToNarrow(text, Utils::kUtf8CodePage);
}
