#pragma once

#include <windows.h>

#include <string>

namespace SkinUI {

class CControlUI;

// A notification ("click", "selectchanged", ...) as listeners receive it.
struct NotifyEvent {
    std::wstring type;
    std::wstring virtualWindow;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0;
    POINT mouse{};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

} // namespace SkinUI
