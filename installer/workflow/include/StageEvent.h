#pragma once

#include <string>

// One workflow event as its handler receives it on its own thread.
struct StageEvent {
    int code = 0;
    double value = 0.0;
    std::wstring text;

    // "code value text" in UTF-8, without line end: integral values whole
    // (an exit code 3221225477 stays that), others with the digits that
    // read back to the same number.
    std::string Line() const;
};
