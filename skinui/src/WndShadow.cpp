/*
 * Draws a drop shadow for a window in a separate layered, click-through popup owned by that
 * window. Initialize must succeed first. Create then subclasses the parent with WatchParent and
 * records it in a process-wide map of watches. WatchParent passes each parent message to
 * OnParentMessage, which moves, hides, shows or redraws the shadow. Update renders the bitmap
 * either from look_ or from a nine-part image and pushes it with per-pixel alpha. state_ bits
 * track whether the shadow is enabled and shown, whether the parent is visible, and whether the
 * parent's first paint is still awaited.
 */
#include "SkinUI/WndShadow.h"

#include "SkinUI/Dib.h"
#include "SkinUI/Drawing.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/MemoryDC.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace SkinUI {

namespace {

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

// Set only by a successful Initialize, and Create refuses while it is null.
UpdateLayeredWindowFn g_updateLayeredWindow = nullptr;
HINSTANCE g_instance = nullptr;

// A watched parent: its shadow (none once the shadow object is gone while
// the parent's procedure could not be given back) and its own procedure.
struct Watch {
    CWndShadow* shadow;
    WNDPROC previous;
};

std::map<HWND, Watch>& Watches()
{
    // Built on first use, so it exists before any Create whatever the order of static
    // initialisation.
    static std::map<HWND, Watch> watches;
    return watches;
}

bool Bigger(DWORD size, DWORD than)
{
    // True if either the width (low word) or the height (high word) grew, as packed in WM_SIZE's
    // lParam. For example, 700x700 against 800x600 counts as bigger because the height grew.
    return LOWORD(size) > LOWORD(than) || HIWORD(size) > HIWORD(than);
}

} // namespace

LRESULT CALLBACK CWndShadow::ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Clicking a shadow never takes the focus from its window.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    // Posted by OnParentMessage at the parent's first paint. The owner of this window is the
    // parent, and the window_ check makes sure the watch still belongs to this very shadow window.
    if (message == kFirstFrameMessage) {
        // The shadow object may be gone by now; its parent's watch says.
        const auto found = Watches().find(::GetWindow(window, GW_OWNER));
        CWndShadow* shadow = found != Watches().end() ? found->second.shadow : nullptr;
        if (shadow != nullptr && shadow->window_ == window) {
            try {
                shadow->ShowAfterFirstFrame();
            } catch (...) {
            }
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool CWndShadow::Initialize(HINSTANCE instance)
{
    // UpdateLayeredWindow is looked up at run time in the already loaded user32, and without it no
    // shadow can be created.
    const HMODULE user32 = ::GetModuleHandleW(L"USER32.DLL");
    if (user32 == nullptr) return false;
    const auto update =
        reinterpret_cast<UpdateLayeredWindowFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "UpdateLayeredWindow")));
    if (update == nullptr) return false;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ShadowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // Registering a second time is not an error, and the globals change only once the class
    // exists.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_updateLayeredWindow = update;
    g_instance = instance;
    return true;
}

CWndShadow::~CWndShadow()
{
    if (parent_ != nullptr) {
        const auto found = Watches().find(parent_);
        if (found != Watches().end()) {
            // Give the parent its procedure back unless someone has replaced
            // ours since; then the watch stays and only forwards.
            if (::GetWindowLongPtrW(parent_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWndShadow::WatchParent)) {
                ::SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.previous));
                Watches().erase(found);
            } else {
                // With a null shadow, WatchParent only forwards, and it erases the watch at
                // WM_NCDESTROY.
                found->second.shadow = nullptr;
            }
        }
    }
    // Posted rather than destroyed directly; DefWindowProcW in ShadowProc destroys the window when
    // the WM_CLOSE arrives.
    if (window_ != nullptr && ::IsWindow(window_)) ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

bool CWndShadow::Create(HWND parent)
{
    // Fails without Initialize, when this object already has a shadow, for a parent that no longer
    // exists, or when the parent is already watched, so each parent gets at most one shadow.
    if (g_updateLayeredWindow == nullptr || window_ != nullptr || !::IsWindow(parent) ||
        Watches().count(parent) != 0) {
        return false;
    }
    // WS_EX_TRANSPARENT on a layered window lets mouse input pass through. Being owned by the
    // parent, the shadow is destroyed along with it.
    window_ = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kClassName, nullptr, WS_POPUPWINDOW, CW_USEDEFAULT,
                                0, 0, 0, parent, nullptr, g_instance, nullptr);
    if (window_ == nullptr) return false;
    parent_ = parent;

    // A hidden parent waits for its first paint, and a maximised or minimised parent is visible
    // but gets no shadow. Any other parent gets its shadow at once.
    const LONG style = ::GetWindowLongW(parent, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0) {
        state_ = kEnabled | kBeforeFirstFrame;
    } else if ((style & (WS_MAXIMIZE | WS_MINIMIZE)) != 0) {
        state_ = kEnabled | kParentVisible;
    } else {
        state_ = kEnabled | kShown | kParentVisible;
        ::ShowWindow(window_, SW_SHOWNA);
        Update();
    }

    // The watch is entered before the swap so WatchParent finds it from the first message, and its
    // previous procedure is filled in once known.
    Watches()[parent] = {this, nullptr};
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWndShadow::WatchParent)));
    // A zero return means the subclass failed, and everything Create did is undone so the object
    // can try again.
    if (previous == nullptr) {
        Watches().erase(parent);
        ::DestroyWindow(window_);
        window_ = nullptr;
        parent_ = nullptr;
        state_ = 0;
        return false;
    }
    Watches()[parent].previous = previous;
    return true;
}

bool CWndShadow::SetSize(int size)
{
    // Each setter checks its range and stores the value; an out-of-range value changes nothing and
    // returns false.
    if (size < -20 || size > 20) return false;
    look_.size = size;
    return Changed();
}

bool CWndShadow::SetSharpness(int sharpness)
{
    if (sharpness < 0 || sharpness > 20) return false;
    look_.sharpness = sharpness;
    return Changed();
}

bool CWndShadow::SetDarkness(int darkness)
{
    if (darkness < 0 || darkness > 255) return false;
    look_.darkness = darkness;
    return Changed();
}

bool CWndShadow::SetPosition(int x, int y)
{
    if (x < -20 || x > 20 || y < -20 || y > 20) return false;
    look_.xOffset = x;
    look_.yOffset = y;
    return Changed();
}

bool CWndShadow::SetColor(COLORREF color)
{
    look_.color = color;
    return Changed();
}

bool CWndShadow::SetImage(const std::wstring& name, const RECT& offsets, const RECT& corners)
{
    // While an image is set, it replaces look_ in both Update and Origin, and a failed load keeps
    // the current look.
    std::shared_ptr<ImageEntry> image = ImageEntry::Load(name, L"", 0);
    if (!image) return false;
    image_ = std::move(image);
    imageOffsets_ = offsets;
    imageCorners_ = corners;
    return Changed();
}

bool CWndShadow::Changed()
{
    // Redraws only while shown; a change made while hidden takes effect at the next Update.
    if ((state_ & kShown) != 0) Update();
    return true;
}

POINT CWndShadow::Origin(const RECT& parentRect) const
{
    // The image shadow extends by imageOffsets_ on each side: a parent at (100,100) with left 8
    // and top 6 gives (92,94).
    if (image_) return {parentRect.left - imageOffsets_.left, parentRect.top - imageOffsets_.top};
    return look_.BitmapOrigin({parentRect.left, parentRect.top});
}

// Runs for every message to a watched parent: the shadow reacts first, then the message goes on to
// the parent's previous procedure.
LRESULT CALLBACK CWndShadow::WatchParent(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto found = Watches().find(parent);
    if (found == Watches().end()) return ::DefWindowProcW(parent, message, wParam, lParam);
    // Copied out because the watch may be erased below, before the forwarding call.
    const WNDPROC previous = found->second.previous;
    CWndShadow* shadow = found->second.shadow;
    if (shadow != nullptr) {
        // Nothing may unwind into the system's message dispatch; a shadow
        // that cannot be drawn simply stays as it was.
        try {
            shadow->OnParentMessage(message, wParam, lParam);
        } catch (...) {
        }
    }
    if (message == WM_NCDESTROY) {
        // The shadow forgets the parent, so a later Update or the destructor leaves the dead
        // handle alone.
        if (shadow != nullptr) shadow->OnParentGone();
        Watches().erase(parent);
        ::SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return ::CallWindowProcW(previous, parent, message, wParam, lParam);
}

void CWndShadow::OnParentMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Before the first paint, every message except WM_PAINT and WM_DESTROY is ignored here, and
    // ShowAfterFirstFrame sets the state up afterwards.
    if ((state_ & kBeforeFirstFrame) != 0) {
        if (message == WM_PAINT) {
            // Posted now, it comes once this paint has ended.
            state_ &= ~kBeforeFirstFrame;
            ::PostMessageW(window_, kFirstFrameMessage, 0, 0);
        }
        if (message != WM_DESTROY) return;
    }
    switch (message) {
    // Only the position changes, so the bitmap is not redrawn.
    case WM_MOVE:
        if ((state_ & kShown) != 0) {
            RECT rect;
            ::GetWindowRect(parent_, &rect);
            const POINT origin = Origin(rect);
            ::SetWindowPos(window_, nullptr, origin.x, origin.y, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
        break;
    case WM_SIZE:
        if ((state_ & kEnabled) == 0) break;
        // A maximised or minimised parent has no shadow, but lastParentSize_ is still recorded
        // below.
        if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
            ::ShowWindow(window_, SW_HIDE);
            state_ &= ~kShown;
        } else if ((state_ & kParentVisible) != 0) {
            // A window that grows gets its new region only when it next
            // paints, so the shape is read then.
            if (Bigger(static_cast<DWORD>(lParam), lastParentSize_)) {
                updatePending_ = true;
            } else {
                Update();
            }
            if ((state_ & kShown) == 0) {
                ::ShowWindow(window_, SW_SHOWNA);
                state_ |= kShown;
            }
        }
        lastParentSize_ = static_cast<DWORD>(lParam);
        break;
    case WM_ACTIVATE:
    case WM_EXITSIZEMOVE:
        if ((state_ & kShown) != 0) Update();
        break;
    case WM_PAINT:
        if (updatePending_) {
            Update();
            updatePending_ = false;
        }
        break;
    case WM_SHOWWINDOW:
        if ((state_ & kEnabled) == 0) break;
        // When the parent is shown, the redraw waits for its next paint through updatePending_, as
        // for a parent that grows.
        if (wParam != 0) {
            ::ShowWindow(window_, SW_SHOWNA);
            state_ |= kShown | kParentVisible;
            updatePending_ = true;
        } else {
            ::ShowWindow(window_, SW_HIDE);
            state_ &= ~(kShown | kParentVisible);
        }
        break;
    // WM_DESTROY is let through even before the first frame, so the shadow window is destroyed in
    // every state.
    case WM_DESTROY:
        ::DestroyWindow(window_);
        window_ = nullptr;
        break;
    default:
        break;
    }
}

void CWndShadow::ShowAfterFirstFrame()
{
    // Hidden, maximised or minimised meanwhile, the parent's own messages
    // show the shadow when it comes back.
    if ((state_ & (kEnabled | kShown)) != kEnabled || parent_ == nullptr || !::IsWindowVisible(parent_)) return;
    state_ |= kParentVisible;
    RECT client{};
    ::GetClientRect(parent_, &client);
    // The current client size becomes the baseline for the next WM_SIZE comparison: an 800x600
    // client packs as MAKELONG(800, 600).
    lastParentSize_ = MAKELONG(client.right, client.bottom);
    if (::IsZoomed(parent_) || ::IsIconic(parent_)) return;
    ::ShowWindow(window_, SW_SHOWNA);
    state_ |= kShown;
    updatePending_ = false;
    Update();
}

void CWndShadow::OnParentGone()
{
    parent_ = nullptr;
    state_ = 0;
}

void CWndShadow::Update()
{
    if (window_ == nullptr || parent_ == nullptr) return;
    RECT rect;
    if (!::GetWindowRect(parent_, &rect)) return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // look_ decides the bitmap size, or with an image it is the parent plus imageOffsets_: a
    // 400x300 parent with offsets 8, 6, 8, 10 gives 416x316.
    SIZE size = look_.BitmapSize(width, height);
    if (image_) {
        size = {width + imageOffsets_.left + imageOffsets_.right, height + imageOffsets_.top + imageOffsets_.bottom};
    }
    // A size that is not positive, for example from negative offsets, draws nothing.
    if (size.cx <= 0 || size.cy <= 0) return;

    void* bits = nullptr;
    const GdiHandle<HBITMAP> bitmap = CreateDib32(size.cx, size.cy, &bits);
    if (!bitmap) return;
    const MemoryDC dc(nullptr, bitmap.Get());
    if (dc.Get() == nullptr) return;
    if (image_) {
        // The DIB is cleared to fully transparent before the nine-part image is drawn over it.
        std::memset(bits, 0, sizeof(std::uint32_t) * size.cx * size.cy);
        const RECT whole = {0, 0, size.cx, size.cy};
        const RECT source = {0, 0, image_->width, image_->height};
        DrawNinePart(dc.Get(), image_->bitmap.Get(), whole, whole, source, imageCorners_, true, 255, true, false,
                     false);
    } else {
        const GdiHandle<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
        // A parent with a window region gets a shadow of that shape; if it has none, or the region
        // cannot be made, Render gets null.
        const bool shaped = region && ::GetWindowRgn(parent_, region.Get()) != ERROR;
        look_.Render(shaped ? region.Get() : nullptr, width, height, static_cast<std::uint32_t*>(bits));
    }
    ::GdiFlush();

    // GdiFlush above makes GDI finish writing the DIB bits before UpdateLayeredWindow reads them.
    POINT origin = Origin(rect);
    POINT sourceOrigin = {0, 0};
    // Full constant opacity with AC_SRC_ALPHA, so the bitmap's own alpha channel decides how
    // see-through each pixel is.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    g_updateLayeredWindow(window_, nullptr, &origin, &size, dc.Get(), &sourceOrigin, 0, &blend, ULW_ALPHA);
}

} // namespace SkinUI
