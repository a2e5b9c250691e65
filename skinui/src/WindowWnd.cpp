/*
 * Wraps a Win32 window in a CWindowWnd object, either by creating it from a registered class or
 * superclass or by subclassing an existing window. Create passes `this` through CreateWindowEx.
 * WindowProc keeps the object in GWLP_USERDATA, while ControlProc, used for superclassed and
 * subclassed windows, keeps it in a window property. Both hand every message to Route, which calls
 * the virtual HandleMessage and tears the links down on WM_NCDESTROY. oldProc_ is the procedure
 * that default handling forwards to, and ShowModal runs its own message loop until the window is
 * gone.
 */
#include "SkinUI/WindowWnd.h"

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/UIManager.h"

namespace SkinUI {

namespace {

// The property that ties a window to its object in ControlProc.
constexpr const wchar_t* kObjectProperty = L"SkinUIWindowObject";

// Prefers the module handle set in CResourceSettings; when that is null, it falls back to the
// executable's own handle, so class registration and icon loading still get a module.
HINSTANCE Instance()
{
    const HINSTANCE instance = CResourceSettings::GetInstance();
    return instance != nullptr ? instance : ::GetModuleHandleW(nullptr);
}

// Work area of the monitor nearest the window, so a window that is off every screen still gets a
// result.
RECT WorkAreaOf(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

} // namespace

bool CWindowWnd::RegisterWindowClass()
{
    WNDCLASSW windowClass{};
    windowClass.style = GetClassStyle();
    windowClass.lpfnWndProc = CWindowWnd::WindowProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = GetWindowClassName();
    // A class that is already registered, for example by an earlier Create of the same type,
    // counts as success so that creating a window more than once works.
    return ::RegisterClassW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Looks in the system classes first (null instance), then in this module, so both built-in
    // controls and locally registered classes can be superclassed.
    if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &windowClass) &&
        !::GetClassInfoExW(Instance(), GetSuperClassName(), &windowClass)) {
        return false;
    }
    // The base class's procedure is kept for HandleMessage and WM_NCDESTROY to forward to, and the
    // new class routes through ControlProc instead.
    oldProc_ = windowClass.lpfnWndProc;
    windowClass.lpfnWndProc = CWindowWnd::ControlProc;
    windowClass.hInstance = Instance();
    windowClass.lpszClassName = GetWindowClassName();
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rect, HMENU menu)
{
    // Turns the edges into a size: {10,20,310,220} gives x 10, y 20, 300 wide and 200 high.
    return Create(parent, name, style, exStyle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                  menu);
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu)
{
    // A non-null superclass name chooses superclassing over plain registration; if registration
    // fails, no window is created.
    if (GetSuperClassName() != nullptr ? !RegisterSuperclass() : !RegisterWindowClass()) return nullptr;
    // `this` travels as the creation parameter and is picked up on WM_NCCREATE, where window_ is
    // already set, so messages sent during creation reach the object.
    window_ = ::CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent, menu, Instance(),
                                this);
    return window_;
}

HWND CWindowWnd::Subclass(HWND window)
{
    // An object subclasses at most one window, and a null window is refused.
    if (window == nullptr || subclassed_) return nullptr;
    oldProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::ControlProc)));
    // A zero return means the swap failed, and oldProc_ goes back to the default procedure so
    // HandleMessage still has something to call.
    if (oldProc_ == nullptr) {
        oldProc_ = ::DefWindowProcW;
        return nullptr;
    }
    ::SetPropW(window, kObjectProperty, this);
    subclassed_ = true;
    window_ = window;
    return window_;
}

void CWindowWnd::Unsubclass()
{
    // Only undoes a subclass made by Subclass; for a window that no longer exists, only the
    // object's state is reset.
    if (!subclassed_ || window_ == nullptr) return;
    if (::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
        ::RemovePropW(window_, kObjectProperty);
    }
    oldProc_ = ::DefWindowProcW;
    subclassed_ = false;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    if (!::IsWindow(window_)) return;
    ::ShowWindow(window_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Disables the owner, if there is one, then pumps every message of the thread until the window is
// destroyed or WM_QUIT arrives. The result is the wParam of a WM_CLOSE posted to this window,
// which is what Close does. The owner is enabled again as soon as that WM_CLOSE is seen, before
// the window goes away.
UINT CWindowWnd::ShowModal()
{
    UINT result = 0;
    const HWND owner = ::GetWindow(window_, GW_OWNER);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    if (owner != nullptr) {
        ::EnableWindow(owner, FALSE);
        // Before the first paint focuses a control: a screen reader reads
        // the dialog's texts first.
        ::NotifyWinEvent(EVENT_SYSTEM_DIALOGSTART, window_, OBJID_WINDOW, CHILDID_SELF);
    }
    MSG message{};
    // GetMessage returns 0 for WM_QUIT and -1 on error, and either one ends the loop, as does the
    // window being destroyed.
    while (::IsWindow(window_) && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CLOSE && message.hwnd == window_) {
            result = static_cast<UINT>(message.wParam);
            if (owner != nullptr) {
                ::EnableWindow(owner, TRUE);
                ::SetFocus(owner);
            }
        }
        // PreTranslate sees each message first, and a message it reports as handled is not
        // translated or dispatched.
        if (!CUIManager::PreTranslate(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // Enabling the owner here as well covers a window that was destroyed without a WM_CLOSE and a
    // loop that was ended by WM_QUIT.
    if (owner != nullptr) {
        ::NotifyWinEvent(EVENT_SYSTEM_DIALOGEND, window_, OBJID_WINDOW, CHILDID_SELF);
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
    }
    // GetMessage took the WM_QUIT off the queue; the outer loop needs it too.
    if (message.message == WM_QUIT) ::PostQuitMessage(static_cast<int>(message.wParam));
    return result;
}

void CWindowWnd::Close(UINT result)
{
    // Posted rather than sent, so that ShowModal's loop sees the WM_CLOSE and takes its wParam as
    // the result.
    if (::IsWindow(window_)) ::PostMessageW(window_, WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow()
{
    RECT window{};
    ::GetWindowRect(window_, &window);
    const RECT work = WorkAreaOf(window_);
    const HWND owner = ::GetWindow(window_, GW_OWNER);
    RECT centre = work;
    // Centres over the owner, or over the work area when there is no owner or the owner is
    // minimised.
    if (owner != nullptr && !::IsIconic(owner)) ::GetWindowRect(owner, &centre);
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    LONG x = (centre.left + centre.right) / 2 - width / 2;
    LONG y = (centre.top + centre.bottom) / 2 - height / 2;
    // The window is then clamped into the work area: a 400-wide window over an owner spanning 0 to
    // 300 gives x = 150 - 200 = -50, which is raised to work.left.
    if (x < work.left) {
        x = work.left;
    } else if (x + width > work.right) {
        x = work.right - width;
    }
    if (y < work.top) {
        y = work.top;
    } else if (y + height > work.bottom) {
        y = work.bottom - height;
    }
    ::SetWindowPos(window_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT resourceId)
{
    const auto load = [&](int sizeX, int sizeY) {
        return static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                               ::GetSystemMetrics(sizeX), ::GetSystemMetrics(sizeY), LR_DEFAULTCOLOR));
    };
    // The same resource is loaded at the large and the small system icon sizes; a size that fails
    // to load leaves that icon as it was.
    if (const HICON large = load(SM_CXICON, SM_CYICON)) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    }
    if (const HICON small = load(SM_CXSMICON, SM_CYSMICON)) {
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(window_, message, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(window_, message, wParam, lParam);
}

const wchar_t* CWindowWnd::GetSuperClassName() const
{
    return nullptr;
}

UINT CWindowWnd::GetClassStyle() const
{
    return 0;
}

// Default handling forwards to the saved original or base-class procedure, and overrides call it
// for the messages they leave alone.
LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(oldProc_, window_, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

// WM_NCDESTROY is the window's last message, so it goes straight to the old procedure. After that
// the subclass is undone, both links to the object are cleared, and OnFinalMessage runs last, so
// self is not touched after it.
LRESULT CWindowWnd::Route(CWindowWnd* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NCDESTROY) return self->HandleMessage(message, wParam, lParam);
    const LRESULT result = ::CallWindowProcW(self->oldProc_, window, message, wParam, lParam);
    if (self->subclassed_) self->Unsubclass();
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::RemovePropW(window, kObjectProperty);
    self->window_ = nullptr;
    self->OnFinalMessage(window);
    return result;
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowWnd* self = nullptr;
    // The object arrives only with WM_NCCREATE, from CreateWindowEx's last argument, and later
    // messages read it back from GWLP_USERDATA. Messages that come before WM_NCCREATE find no
    // object and get DefWindowProcW.
    if (message == WM_NCCREATE) {
        self = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return Route(self, window, message, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowWnd* self = nullptr;
    // A superclassed window created with no creation parameter has no object, and all its messages
    // fall to DefWindowProcW.
    if (message == WM_NCCREATE) {
        self = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self != nullptr) {
            self->window_ = window;
            ::SetPropW(window, kObjectProperty, self);
        }
    } else {
        self = static_cast<CWindowWnd*>(::GetPropW(window, kObjectProperty));
    }
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return Route(self, window, message, wParam, lParam);
}

} // namespace SkinUI
