/*
 * Routes notification events to handlers registered by event type and, optionally, control name.
 * Handlers sit in maps: BeginNotifyMap opens a new map, and OnNotify appends to the newest,
 * opening one if none exists. NotifyPump first offers the event to a pump registered under its
 * virtual-window name, then searches its own maps from newest to oldest.
 */
#include "SkinUI/NotifyPump.h"

#include "SkinUI/ControlUI.h"

#include <windows.h>

namespace SkinUI {

// Case-insensitive ordering, so virtual-window names match regardless of case.
bool CNotifyPump::NoCase::operator()(const std::wstring& a, const std::wstring& b) const
{
    return ::lstrcmpiW(a.c_str(), b.c_str()) < 0;
}

bool CNotifyPump::AddVirtualWnd(const std::wstring& name, CNotifyPump* pump)
{
    if (pump == nullptr) return false;
    // Fails for a null pump or for a name already registered.
    return virtualWindows_.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const std::wstring& name)
{
    return virtualWindows_.erase(name) > 0;
}

void CNotifyPump::BeginNotifyMap()
{
    maps_.emplace_back();
}

void CNotifyPump::OnNotify(const wchar_t* type, const wchar_t* control, Handler handler)
{
    if (maps_.empty()) maps_.emplace_back();
    maps_.back().push_back(Entry{type, control, std::move(handler)});
}

bool CNotifyPump::NotifyPump(NotifyEvent& event)
{
    // When that pump does not handle the event, this pump's own maps are still searched.
    if (!event.virtualWindow.empty()) {
        const auto found = virtualWindows_.find(event.virtualWindow);
        if (found != virtualWindows_.end() && found->second->NotifyPump(event)) return true;
    }
    const std::wstring sender = event.sender != nullptr ? event.sender->GetName() : std::wstring();
    // The first map, newest first, holding any match handles the event, so older maps are shadowed
    // for that type.
    for (auto map = maps_.rbegin(); map != maps_.rend(); ++map) {
        const Entry* chosen = nullptr;
        // A handler naming the sender wins at once; otherwise the last handler with no control
        // name is used. Example: entries (click, "", A) and (click, "ok", B) pick B for sender
        // "ok" and A for sender "cancel".
        for (const Entry& entry : *map) {
            if (entry.type != event.type) continue;
            if (!entry.control.empty() && entry.control == sender) {
                chosen = &entry;
                break;
            }
            if (entry.control.empty()) chosen = &entry;
        }
        if (chosen != nullptr) {
            // A copy: the handler may change the maps, or close the window.
            const Handler handler = chosen->handler;
            handler(event);
            return true;
        }
    }
    return false;
}

} // namespace SkinUI
