#pragma once

#include <windows.h>

namespace SkinUI {

class CControlUI;

// Types of the input events a manager delivers to its controls. The values
// in between mark the ends of the key and mouse ranges.
enum ControlEventType : int {
    EventFirst = 1,
    EventKeyBegin = 2,
    EventKeyDown = 3,
    EventKeyUp = 4,
    EventChar = 5,
    EventSysKey = 6,
    EventKeyEnd = 7,
    EventMouseBegin = 8,
    EventMouseMove = 9,
    EventMouseLeave = 10,
    EventMouseEnter = 11,
    EventMouseHover = 12,
    EventButtonDown = 13,
    EventButtonUp = 14,
    EventRButtonDown = 15,
    EventDoubleClick = 16,
    EventContextMenu = 17,
    EventScrollWheel = 18,
    EventMouseEnd = 19,
    EventKillFocus = 20,
    EventSetFocus = 21,
    EventWindowSize = 22,
    EventSetCursor = 23,
    EventTimer = 24,
};

// Key state bits of a ControlEvent.
enum ControlEventKeyState : WORD {
    KeyStateLButton = 0x01,
    KeyStateRButton = 0x02,
    KeyStateShift = 0x04,
    KeyStateControl = 0x08,
    KeyStateAlt = 0x20,
};

// One input event as a control receives it.
struct ControlEvent {
    int type = 0;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0;
    POINT mouse{};   // client coordinates
    wchar_t key = 0;
    WORD keyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

} // namespace SkinUI
