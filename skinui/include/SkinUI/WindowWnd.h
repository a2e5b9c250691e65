#pragma once

#include <windows.h>

namespace SkinUI {

// Wraps one native window: class registration, creation, the window
// procedure that hands messages to HandleMessage, and the modal loop.
class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;
    virtual ~CWindowWnd() = default;

    HWND GetHWND() const { return window_; }
    operator HWND() const { return window_; }

    // An already registered class is accepted.
    bool RegisterWindowClass();
    // Registers the class as a copy of the superclass with this toolkit's
    // procedure in front of the superclass's.
    bool RegisterSuperclass();

    HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
    HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rect,
                HMENU menu = nullptr);
    // Puts this object's procedure in front of an existing window's.
    HWND Subclass(HWND window);
    void Unsubclass();

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window, disables its owner and runs a message loop until the
    // window is gone; the result is the wParam of the WM_CLOSE that ended it.
    UINT ShowModal();
    // Posts WM_CLOSE with result as wParam.
    void Close(UINT result = IDOK);
    // Centres the window on its owner (or the work area), kept inside the work area.
    void CenterWindow();
    // Loads the large and the small icon of that resource id.
    void SetIcon(UINT resourceId);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual const wchar_t* GetWindowClassName() const = 0;
    // nullptr: no superclass.
    virtual const wchar_t* GetSuperClassName() const;
    virtual UINT GetClassStyle() const;
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After WM_NCDESTROY; a window class may delete itself here.
    virtual void OnFinalMessage(HWND window);

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    WNDPROC oldProc_ = ::DefWindowProcW;
    bool subclassed_ = false;

private:
    static LRESULT Route(CWindowWnd* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace SkinUI
