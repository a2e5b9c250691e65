#pragma once

#include "SkinUI/ControlUI.h"
#include "SkinUI/INotifyUI.h"
#include "SkinUI/UIManager.h"

#include "TestWindow.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace SkinUITest {

// A test window hosting a control tree with what the control tests need
// around it: input as real window messages, the notifications sent, and
// the window's pixels read back from the screen.
class ControlHost : public SkinUI::INotifyUI {
public:
    struct Notification {
        std::wstring type;
        SkinUI::CControlUI* sender;
        WPARAM wParam;
    };

    ControlHost(int width, int height);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    HWND Window() const { return window_.Handle(); }
    SkinUI::CUIManager& Manager() { return window_.Manager(); }
    // The manager takes the tree; the window is laid out and painted, no
    // control keeps the focus and the notifications so far are forgotten.
    void Attach(SkinUI::CControlUI* root);

    // A control with an attribute list applied the way the skin builder
    // applies it: attached to the manager for the time being.
    template <typename T>
    T* Make(const wchar_t* attributes)
    {
        T* control = new T;
        control->Attach(&Manager(), nullptr, false);
        control->ApplyAttributes(attributes);
        control->Attach(nullptr, nullptr, false);
        return control;
    }

    static bool PumpUntil(const std::function<bool()>& done, DWORD boundMs)
    {
        return TestWindow::PumpUntil(done, boundMs);
    }
    // Delivers what is queued and paints whatever is invalid now.
    void Paint();

    // Mouse and keyboard as the window receives them from the system.
    void MouseMove(int x, int y);
    void Press(int x, int y);
    void Release(int x, int y);
    void Click(int x, int y);
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);

    // One pixel of the window as shown on the screen.
    COLORREF Pixel(int x, int y);
    // The whole client area, row by row from the top, as 0x00RRGGBB.
    std::vector<DWORD> Capture(int& width, int& height);
    void SaveScreenshot(const std::wstring& name) { window_.SaveScreenshot(name); }

    const std::vector<Notification>& Notifications() const { return notifications_; }
    // The notification types sent by one control, in order.
    std::vector<std::wstring> TypesFrom(SkinUI::CControlUI* sender, bool withTimers = false) const;
    void ClearNotifications() { notifications_.clear(); }

    void Notify(SkinUI::NotifyEvent& event) override;

private:
    TestWindow window_;
    std::vector<Notification> notifications_;
};

} // namespace SkinUITest
