#pragma once

#include <windows.h>

namespace SkinUI {

// Offered every queued message of its window before anything else; true
// consumes the message.
class ITranslateAccelerator {
public:
    virtual bool TranslateAccelerator(MSG* message) = 0;

protected:
    ~ITranslateAccelerator() = default;
};

} // namespace SkinUI
