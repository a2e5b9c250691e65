#pragma once

#include <windows.h>

namespace SkinUI {

// Sees a window's messages before its manager handles them; setting handled
// makes the returned value the message's result.
class IMessageFilterUI {
public:
    virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

} // namespace SkinUI
