#pragma once

#include "SkinUI/NotifyEvent.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace SkinUI {

// Hands notifications to handlers by message maps: each class of a window
// adds its own map (in its constructor, after its base's), and the map of
// the most derived class is asked first.
class CNotifyPump {
public:
    using Handler = std::function<void(NotifyEvent&)>;

    CNotifyPump() = default;
    CNotifyPump(const CNotifyPump&) = delete;
    CNotifyPump& operator=(const CNotifyPump&) = delete;
    virtual ~CNotifyPump() = default;

    // A dispatcher for the notifications naming that virtual window (letter
    // case ignored).
    bool AddVirtualWnd(const std::wstring& name, CNotifyPump* pump);
    bool RemoveVirtualWnd(const std::wstring& name);
    // true when a handler took the event.
    bool NotifyPump(NotifyEvent& event);

protected:
    // Starts the map of one more derived class.
    void BeginNotifyMap();
    // In a map, an entry naming the sender wins; otherwise the last entry of
    // that type with an empty control name takes the event.
    void OnNotify(const wchar_t* type, const wchar_t* control, Handler handler);

private:
    struct Entry {
        std::wstring type;
        std::wstring control;
        Handler handler;
    };

    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::vector<std::vector<Entry>> maps_;
    std::map<std::wstring, CNotifyPump*, NoCase> virtualWindows_;
};

} // namespace SkinUI
