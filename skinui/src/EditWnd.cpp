/*
 * Wraps a native EDIT child window placed over a `CEditUI`, subclassing it so its messages pass
 * through `Handle` before the original procedure. The constructor copies alignment, password,
 * number-only, limit, font, text and selection from the owner. Typing, Enter and focus loss go
 * back to the owner. The background is a solid brush for an opaque colour; a translucent one gets
 * a pattern brush of the parent's pixels under the field, blended with that colour. The destructor
 * restores the original procedure and clears the stored pointer before destroying the window.
 */
#include "SkinUI/EditWnd.h"

#include "SkinUI/Dib.h"
#include "SkinUI/Drawing.h"
#include "SkinUI/EditUI.h"
#include "SkinUI/MemoryDC.h"
#include "SkinUI/UIManager.h"
#include "SkinUI/WindowDC.h"

#include <vector>

namespace SkinUI {

namespace {

// Messages a skinned window hands back to the child they came from.
constexpr UINT kReflectBase = 0x2000;

COLORREF ToColorRef(DWORD color)
{
    // The alpha byte is dropped, and the channels are reordered into the blue-green-red layout of
    // `COLORREF`.
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

} // namespace

CEditWnd::CEditWnd(CEditUI& owner, HWND parent) : owner_(owner), parent_(parent)
{
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    const UINT align = owner.GetTextStyle();
    if ((align & DT_CENTER) != 0) {
        style |= ES_CENTER;
    } else if ((align & DT_RIGHT) != 0) {
        style |= ES_RIGHT;
    }
    if (owner.IsPassword()) style |= ES_PASSWORD;
    if (owner.IsNumberOnly()) style |= ES_NUMBER;
    const RECT rect = owner.NativeRect();
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    window_ = ::CreateWindowExW(0, L"EDIT", nullptr, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, nullptr, instance, nullptr);
    // On failure `window_` stays null and the rest of the setup is skipped.
    if (window_ == nullptr) return;
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    original_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditWnd::Procedure)));

    // Any alpha below 255 uses the backdrop brush. If that brush cannot be made, a solid brush of
    // the colour without its alpha is used instead.
    if (owner.GetNativeBkColor() >> 24 != 0xFF) MakeBackdropBrush();
    if (!brush_) brush_.Reset(::CreateSolidBrush(ToColorRef(owner.GetNativeBkColor())));

    ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(owner.Font()), FALSE);
    ::SendMessageW(window_, EM_LIMITTEXT, static_cast<WPARAM>(owner.GetMaxChar()), 0);
    if (owner.IsPassword()) ::SendMessageW(window_, EM_SETPASSWORDCHAR, owner.GetPasswordChar(), 0);
    // The tip is no text: typing starts from nothing.
    SetText(owner.IsShowingTip() ? std::wstring() : owner.GetText());
    ::SendMessageW(window_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ::EnableWindow(window_, owner.IsEnabled() ? TRUE : FALSE);
    ::SendMessageW(window_, EM_SETREADONLY, owner.IsReadOnly() ? TRUE : FALSE, 0);
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::SetFocus(window_);
    const int length = ::GetWindowTextLengthW(window_);
    // The caret goes to the end of the text unless the owner asks for everything to be selected.
    if (owner.IsAutoSelectAll()) {
        ::SendMessageW(window_, EM_SETSEL, 0, -1);
    } else {
        ::SendMessageW(window_, EM_SETSEL, length, length);
    }
}

CEditWnd::~CEditWnd()
{
    if (window_ == nullptr) return;
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

std::wstring CEditWnd::GetText() const
{
    const int length = ::GetWindowTextLengthW(window_);
    // One extra element holds the terminating null.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = ::GetWindowTextW(window_, buffer.data(), length + 1);
    return std::wstring(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void CEditWnd::SetText(const std::wstring& text)
{
    // The flag stops `Handle` from reporting the `EN_CHANGE` this call raises as typing.
    settingText_ = true;
    ::SetWindowTextW(window_, text.c_str());
    settingText_ = false;
}

void CEditWnd::Place()
{
    const RECT rect = owner_.NativeRect();
    // A change of the window's scale makes its fonts anew.
    const auto font = reinterpret_cast<WPARAM>(owner_.Font());
    if (static_cast<WPARAM>(::SendMessageW(window_, WM_GETFONT, 0, 0)) != font)
        ::SendMessageW(window_, WM_SETFONT, font, TRUE);
    ::SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditWnd::MakeBackdropBrush()
{
    RECT rect{};
    ::GetWindowRect(window_, &rect);
    ::MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    void* bits = nullptr;
    const GdiHandle<HBITMAP> picture = CreateDib32(width, height, &bits);
    if (!picture) return;
    CWindowDC windowDC;
    windowDC.Reset(parent_);
    {
        // The memory DC is released at the end of this block, before the bitmap goes into the
        // brush.
        const MemoryDC memoryDC(windowDC.Get(), picture.Get());
        if (memoryDC.Get() == nullptr) return;
        ::BitBlt(memoryDC.Get(), 0, 0, width, height, windowDC.Get(), rect.left, rect.top, SRCCOPY);
        // The translucent colour is blended over the copy of whatever the parent shows under the
        // field.
        FillColor(memoryDC.Get(), RECT{0, 0, width, height}, owner_.GetNativeBkColor());
    }
    // The brush keeps its own copy of the pattern.
    brush_.Reset(::CreatePatternBrush(picture.Get()));
}

HBRUSH CEditWnd::Background(HDC dc)
{
    ::SetTextColor(dc, ToColorRef(owner_.GetNativeTextColor()));
    // An opaque colour sets a matching background colour. Otherwise text is drawn transparently,
    // and the brush origin is reset so the pattern lines up with the field's top-left.
    if (owner_.GetNativeBkColor() >> 24 == 0xFF) {
        ::SetBkColor(dc, ToColorRef(owner_.GetNativeBkColor()));
    } else {
        ::SetBkMode(dc, TRANSPARENT);
        ::SetBrushOrgEx(dc, 0, 0, nullptr);
    }
    return brush_.Get();
}

LRESULT CALLBACK CEditWnd::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CEditWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages arriving after the destructor clears the pointer go to the default procedure.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CEditWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // Enter is reported to the owner on key down and not passed on.
        if (wParam == VK_RETURN) {
            owner_.OnNativeReturn();
            return 0;
        }
        break;
    case WM_CHAR:
        // A single-line field beeps at Enter; "return" has been sent already.
        if (wParam == VK_RETURN) return 0;
        break;
    case WM_KILLFOCUS:
        // The window cannot be destroyed while it is losing the focus.
        ::PostMessageW(window_, kFocusLost, 0, 0);
        break;
    case kFocusLost:
        // Unless the focus came back, the owner destroys this object here:
        // nothing may touch it afterwards.
        if (::GetFocus() != window_) owner_.OnNativeFocusLost();
        return 0;
    case WM_COMMAND:
    // Commands reflected by the parent arrive with `kReflectBase` added, and only `EN_CHANGE` is
    // acted on.
    case kReflectBase + WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && !settingText_) owner_.OnNativeTextChanged(GetText());
        return 0;
    case WM_CTLCOLOREDIT:
    case kReflectBase + WM_CTLCOLOREDIT:
        return reinterpret_cast<LRESULT>(Background(reinterpret_cast<HDC>(wParam)));
    default:
        break;
    }
    // Everything not handled above goes to the original edit procedure.
    return ::CallWindowProcW(original_, window_, message, wParam, lParam);
}

} // namespace SkinUI
