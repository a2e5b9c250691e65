/*
 * Provides a base for a captionless window whose look comes from a skin. In WM_CREATE it removes
 * the system caption, sets the display scale, and loads the skin from a folder, a zip file or a
 * program resource. It then hands the control tree to manager_ and calls InitWindow. HandleMessage
 * tries the handler for the message, then HandleCustomMessage, then manager_, and finally the
 * default procedure. A handler passes a message on by clearing its handled flag. Resizing edges,
 * the caption drag area, the maximized size and rounded corners all come from skin settings held
 * by manager_. Click notifications from controls with the window-button names close, minimize,
 * maximize or restore the window.
 */
#include "SkinUI/WindowImplBase.h"

#include "SkinUI/SkinBuilder.h"

#include <windowsx.h>

#include <cwchar>

namespace SkinUI {

namespace {

MONITORINFO MonitorOf(HWND window)
{
    MONITORINFO info{};
    // GetMonitorInfoW requires cbSize to be set before the call.
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

// The folder of a module's file, with a trailing backslash.
std::wstring ModuleFolder(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    // The string is built from the returned length, so it has no trailing nulls; without a
    // separator the result is empty.
    std::wstring folder(path, length);
    const std::size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

} // namespace

WindowImplBase::WindowImplBase()
{
    BeginNotifyMap();
    // Click notifications reach OnClick through Notify, which hands every event to NotifyPump.
    OnNotify(L"click", L"", [this](NotifyEvent& event) { OnClick(event); });
}

WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(NotifyEvent& event)
{
    NotifyPump(event);
}

LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool&)
{
    // DefaultKeyResponse's result is dropped and the handled flag is never touched.
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) DefaultKeyResponse(wParam);
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const wchar_t*)
{
    return nullptr;
}

UINT WindowImplBase::GetClassStyle() const
{
    // CS_DBLCLKS lets the window receive double-click messages.
    return CS_DBLCLKS;
}

void WindowImplBase::OnFinalMessage(HWND)
{
    // Removes this window from manager_'s filter and notifier lists before the control tree is
    // freed.
    manager_.RemovePreMessageFilter(this);
    manager_.RemoveNotifier(this);
    manager_.ReapTree(manager_.GetRoot());
}

void WindowImplBase::InitWindow() {}

void WindowImplBase::OnClick(NotifyEvent& event)
{
    if (event.sender == nullptr) return;
    const std::wstring& name = event.sender->GetName();
    if (name == L"closebtn") {
        // Closes with result 1, the same as pressing Escape.
        Close(1);
    } else if (name == L"minbtn") {
        // Passing through WM_SYSCOMMAND lets OnSysCommand swap the maximize and restore buttons
        // afterwards.
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

bool WindowImplBase::DefaultKeyResponse(WPARAM key)
{
    // Only Escape is acted on; Return reports false.
    if (key != VK_ESCAPE) return false;
    Close(1);
    return true;
}

SkinSource WindowImplBase::ResourceType() const
{
    // These three defaults pick the skin source that OnCreate loads from; with a folder, the
    // archive name and resource id are not used.
    return SkinSource::Folder;
}

std::wstring WindowImplBase::ArchiveFileName() const
{
    return std::wstring();
}

const wchar_t* WindowImplBase::ResourceId() const
{
    return nullptr;
}

LONG WindowImplBase::GetStyle() const
{
    // Clears WS_CAPTION from the current style; OnCreate writes this back, so the skin draws the
    // caption.
    return static_cast<LONG>(::GetWindowLongPtrW(window_, GWL_STYLE)) & ~WS_CAPTION;
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    using Slot = LRESULT (WindowImplBase::*)(UINT, WPARAM, LPARAM, bool&);
    Slot slot = nullptr;
    switch (message) {
    case WM_CREATE: slot = &WindowImplBase::OnCreate; break;
    case WM_DPICHANGED: slot = &WindowImplBase::OnDpiChanged; break;
    case WM_CLOSE: slot = &WindowImplBase::OnClose; break;
    case WM_DESTROY: slot = &WindowImplBase::OnDestroy; break;
    case WM_NCACTIVATE: slot = &WindowImplBase::OnNcActivate; break;
    case WM_NCCALCSIZE: slot = &WindowImplBase::OnNcCalcSize; break;
    case WM_NCPAINT: slot = &WindowImplBase::OnNcPaint; break;
    case WM_NCHITTEST: slot = &WindowImplBase::OnNcHitTest; break;
    case WM_GETMINMAXINFO: slot = &WindowImplBase::OnGetMinMaxInfo; break;
    case WM_MOUSEWHEEL: slot = &WindowImplBase::OnMouseWheel; break;
    case WM_MOUSEHOVER: slot = &WindowImplBase::OnMouseHover; break;
    case WM_SIZE: slot = &WindowImplBase::OnSize; break;
    case WM_CHAR: slot = &WindowImplBase::OnChar; break;
    case WM_SYSCOMMAND: slot = &WindowImplBase::OnSysCommand; break;
    case WM_KEYDOWN: slot = &WindowImplBase::OnKeyDown; break;
    case WM_KILLFOCUS: slot = &WindowImplBase::OnKillFocus; break;
    case WM_SETFOCUS: slot = &WindowImplBase::OnSetFocus; break;
    case WM_LBUTTONDOWN: slot = &WindowImplBase::OnLButtonDown; break;
    case WM_LBUTTONUP: slot = &WindowImplBase::OnLButtonUp; break;
    case WM_MOUSEMOVE: slot = &WindowImplBase::OnMouseMove; break;
    default: break;
    }
    // If the window is minimized before its first paint, OnFirstFrame still runs once.
    if (message == WM_SIZE && wParam == SIZE_MINIMIZED) FirstFrameDone();
    bool handled = true;
    LRESULT result = 0;
    if (slot != nullptr) {
        // A slot that clears handled lets the message fall through to the next stage.
        result = (this->*slot)(message, wParam, lParam, handled);
        if (handled) return result;
    }
    // Resets the flag, since the slot may have cleared it.
    handled = true;
    result = HandleCustomMessage(message, wParam, lParam, handled);
    if (handled) return result;
    if (manager_.MessageHandler(message, wParam, lParam, result)) {
        // The first frame counts only once manager_ has handled a WM_PAINT.
        if (message == WM_PAINT) FirstFrameDone();
        return result;
    }
    return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void WindowImplBase::FirstFrameDone()
{
    // This flag makes OnFirstFrame run at most once per window.
    if (firstFrameDone_) return;
    firstFrameDone_ = true;
    OnFirstFrame();
}

void WindowImplBase::OnFirstFrame() {}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&)
{
    const LONG style = GetStyle();
    ::SetWindowLongPtrW(window_, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    manager_.Init(window_);
    manager_.AddPreMessageFilter(this);
    // Skin sizes are scaled as the skin is read, so the scale comes first.
    manager_.SetScalePercent(CDisplayScale::PercentOfWindow(window_));

    if (CResourceSettings::GetResourcePath().empty()) {
        // When no resource path is set yet, the default is the module's folder followed by
        // SkinFolder().
        CResourceSettings::SetResourcePath(ModuleFolder(CResourceSettings::GetInstance()) + SkinFolder());
    }
    const SkinSource source = ResourceType();
    if (source == SkinSource::ZipFile) {
        CResourceSettings::SetArchiveName(ArchiveFileName(), true);
    } else if (source == SkinSource::ZipResource && !CResourceSettings::SetArchiveResource(ResourceId())) {
        // If the archive resource cannot be set, creation ends here with no root, no notifier and
        // no InitWindow.
        return 0;
    }

    CSkinBuilder builder;
    const std::wstring file = SkinFile();
    CControlUI* root = nullptr;
    if (source == SkinSource::Resource) {
        // For resource skins, the file name is read as a decimal id, so "101" loads resource 101
        // of type "xml".
        const int id = static_cast<int>(std::wcstol(file.c_str(), nullptr, 10));
        root = builder.Create(MAKEINTRESOURCEW(id), L"xml", this, &manager_);
    } else {
        root = builder.Create(file.c_str(), nullptr, this, &manager_);
    }
    // FailToLoad in this class ends the process and does not return.
    if (root == nullptr) FailToLoad(window_);
    manager_.AttachRoot(root);
    // Decoded while the window is made and shown.
    manager_.PrefetchImages();
    // The notifier is added and InitWindow runs only after the root is attached, so controls can
    // be found by then.
    manager_.AddNotifier(this);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnDpiChanged(UINT, WPARAM wParam, LPARAM lParam, bool&)
{
    // The high word of wParam is the new vertical DPI, which is turned into a scale percent.
    manager_.ChangeScale(CDisplayScale::PercentOfDpi(HIWORD(wParam)));
    OnScaleChanged();
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    // lParam carries the rectangle the system suggests for the new DPI.
    if (suggested != nullptr) {
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

void WindowImplBase::OnScaleChanged() {}

void WindowImplBase::FailToLoad(HWND)
{
    // No window of this program is usable without its skin.
    ::MessageBoxW(nullptr, L"加载资源文件失败", L"SkinUI", MB_OK | MB_ICONERROR);
    ::ExitProcess(1);
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled)
{
    // Falls through to default processing, which destroys the window.
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled)
{
    // When the window is minimized, default processing runs instead.
    if (::IsIconic(window_)) handled = false;
    // The caption is the skin's; nothing to repaint on activation.
    return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM lParam, bool&)
{
    // When the window is not maximized, returning 0 makes the whole window the client area, so
    // there is no system frame.
    if (!::IsZoomed(window_)) return 0;
    RECT& client = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    const RECT work = MonitorOf(window_).rcWork;
    // When the window is maximized, the client area is cut to the work-area size so it does not
    // cover the taskbar.
    client.right = client.left + (work.right - work.left);
    client.bottom = client.top + (work.bottom - work.top);
    return WVR_REDRAW;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&)
{
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&)
{
    // lParam holds signed screen coordinates, which can be negative on monitors left of or above
    // the primary one.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(window_, &point);
    RECT client{};
    ::GetClientRect(window_, &client);

    if (!::IsZoomed(window_)) {
        // The size box gives the border thickness on each side; corners are tested first. With a 4
        // px box and a 400×300 client, point (2,2) gives HTTOPLEFT and point (200,298) gives
        // HTBOTTOM.
        const RECT& box = manager_.GetSizeBox();
        if (point.y < client.top + box.top) {
            if (point.x < client.left + box.left) return HTTOPLEFT;
            if (point.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (point.y > client.bottom - box.bottom) {
            if (point.x < client.left + box.left) return HTBOTTOMLEFT;
            if (point.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (point.x < client.left + box.left) return HTLEFT;
        if (point.x > client.right - box.right) return HTRIGHT;
    }

    const RECT& caption = manager_.GetCaptionRect();
    // The caption rectangle's left and right values are insets from the client edges, while top
    // and bottom are absolute.
    if (point.x >= client.left + caption.left && point.x < client.right - caption.right && point.y >= caption.top &&
        point.y < caption.bottom) {
        const CControlUI* control = manager_.FindControl(point);
        if (control == nullptr) return HTCLIENT;
        const wchar_t* name = control->ClassName();
        const bool clickable =
            std::wcscmp(name, L"Button") == 0 || std::wcscmp(name, L"Option") == 0 || std::wcscmp(name, L"Text") == 0;
        // Buttons, options and text stay clickable; other controls in the caption drag the window.
        return clickable ? HTCLIENT : HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& handled)
{
    const MONITORINFO monitor = MonitorOf(window_);
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    // The maximized position is given relative to the monitor, and its size is the work area.
    info->ptMaxPosition.x = monitor.rcWork.left - monitor.rcMonitor.left;
    info->ptMaxPosition.y = monitor.rcWork.top - monitor.rcMonitor.top;
    info->ptMaxTrackSize.x = monitor.rcWork.right - monitor.rcWork.left;
    info->ptMaxTrackSize.y = monitor.rcWork.bottom - monitor.rcWork.top;
    info->ptMinTrackSize.x = manager_.GetMinInfo().cx;
    info->ptMinTrackSize.y = manager_.GetMinInfo().cy;
    // After filling the limits, the message still goes on to later stages.
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled)
{
    const SIZE round = manager_.GetRoundCorner();
    if (!::IsIconic(window_) && (round.cx != 0 || round.cy != 0)) {
        RECT window{};
        ::GetWindowRect(window_, &window);
        // The system owns the region once it is set.
        const HRGN region = ::CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                                 window.bottom - window.top + 1, round.cx, round.cy);
        // After a successful SetWindowRgn the system owns the region, so it is deleted only when
        // the call fails.
        if (region != nullptr && ::SetWindowRgn(window_, region, TRUE) == 0) ::DeleteObject(region);
    }
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool&)
{
    // The system uses the low four bits of wParam internally, so they are masked off before
    // comparing.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessage(WM_CLOSE);
        return 0;
    }
    const bool wasZoomed = ::IsZoomed(window_) != FALSE;
    const LRESULT result = CWindowWnd::HandleMessage(message, wParam, lParam);
    const bool zoomed = ::IsZoomed(window_) != FALSE;
    // The buttons are swapped only when the maximized state changed and both buttons exist.
    if (zoomed != wasZoomed) {
        CControlUI* maximize = manager_.FindControl(L"maxbtn");
        CControlUI* restore = manager_.FindControl(L"restorebtn");
        if (maximize != nullptr && restore != nullptr) {
            maximize->SetVisible(!zoomed);
            restore->SetVisible(zoomed);
        }
    }
    return result;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled)
{
    // By default no custom message is handled, so the message goes on to manager_.
    handled = false;
    return 0;
}

} // namespace SkinUI
