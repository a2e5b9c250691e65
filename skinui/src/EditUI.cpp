/*
 * A single-line text field drawn as a label, which places a native edit window over its text area
 * while editing. `StartEditing` creates that window and `EndEditing` reads its text back into the
 * label and destroys it. Meanwhile the window reports typing, Enter and loss of focus through the
 * `OnNative` methods. An optional tip value stands in for empty text; it is painted in its own
 * colour, kept out of the native window and hidden from accessibility. The state image is chosen
 * at paint time from enablement, focus and the hot bit in `state_`.
 */
#include "SkinUI/EditUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/ButtonUI.h"
#include "SkinUI/EditWnd.h"
#include "SkinUI/UIManager.h"

#include <oleacc.h>

#include <algorithm>
#include <cwchar>

namespace SkinUI {

CEditUI::CEditUI()
{
    textPadding_ = RECT{4, 3, 4, 3};
}

CEditUI::~CEditUI() = default;

const wchar_t* CEditUI::ClassName() const
{
    return L"Edit";
}

void* CEditUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Edit") == 0) return this;
    return CLabelUI::CastTo(name);
}

UINT CEditUI::GetControlFlags() const
{
    // A disabled field is neither a tab stop nor a cursor setter.
    return IsEnabled() ? ControlFlagTabStop | ControlFlagSetCursor : 0;
}

HWND CEditUI::GetNativeWindow() const
{
    return window_ ? window_->GetWindow() : nullptr;
}

void CEditUI::SetText(const std::wstring& text)
{
    CLabelUI::SetText(text);
    // The native window's `SetText` does not report this change back as typing.
    if (window_) window_->SetText(text);
}

void CEditUI::SetEnabled(bool enabled)
{
    CLabelUI::SetEnabled(enabled);
    if (!enabled) {
        // Disabling clears the hot state and commits any edit in progress.
        state_ = 0;
        EndEditing();
    }
}

void CEditUI::SetVisible(bool visible)
{
    CLabelUI::SetVisible(visible);
    // The resulting visibility is checked, so becoming hidden for any reason ends editing.
    if (!IsVisible()) EndEditing();
}

void CEditUI::SetParentVisible(bool visible)
{
    CLabelUI::SetParentVisible(visible);
    if (!IsVisible()) EndEditing();
}

void CEditUI::SetMaxChar(int maxChar)
{
    maxChar_ = maxChar;
    // Only a live window is updated here; a window created later receives the limit in its
    // constructor.
    if (window_) ::SendMessageW(window_->GetWindow(), EM_LIMITTEXT, static_cast<WPARAM>(maxChar_), 0);
}

void CEditUI::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly) return;
    readOnly_ = readOnly;
    if (window_) ::SendMessageW(window_->GetWindow(), EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
    Invalidate();
}

void CEditUI::SetPassword(bool password)
{
    if (password_ == password) return;
    password_ = password;
    Invalidate();
}

void CEditUI::SetNumberOnly(bool numberOnly)
{
    numberOnly_ = numberOnly;
    if (!window_) return;
    // `ES_NUMBER` is switched on the live window by rewriting its style bits.
    const LONG_PTR style = ::GetWindowLongPtrW(window_->GetWindow(), GWL_STYLE);
    ::SetWindowLongPtrW(window_->GetWindow(), GWL_STYLE, numberOnly_ ? style | ES_NUMBER : style & ~ES_NUMBER);
}

void CEditUI::SetTipValue(const std::wstring& tip)
{
    tipValue_ = tip;
    // With no text, the tip becomes the label text and is also stored as a custom attribute.
    if (GetText().empty()) {
        SetText(tip);
        AddCustomAttribute(kTipValueAttribute, tip);
    }
    Invalidate();
}

bool CEditUI::IsShowingTip() const
{
    const std::wstring& text = GetText();
    // An empty tip never shows. Otherwise empty text, or text equal to the tip, counts as showing
    // it.
    return !tipValue_.empty() && (text.empty() || text == tipValue_);
}

// Centres one font line vertically in the text area, then clips it to every ancestor's rectangle.
// For example, a text area 30 tall starting at 20 with a 16-pixel line gives 27..43.
RECT CEditUI::NativeRect()
{
    RECT rect = TextRect();
    const int lineHeight = GetManager()->Resources().GetFontEntry(font_).Metrics().tmHeight;
    rect.top += std::max(0L, (rect.bottom - rect.top - lineHeight) / 2);
    rect.bottom = std::min<LONG>(rect.bottom, rect.top + lineHeight);
    for (CControlUI* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
        const RECT outer = ancestor->GetRect();
        // When an ancestor no longer overlaps, `IntersectRect` has already left the rectangle
        // empty, so the loop can stop.
        if (!::IntersectRect(&rect, &rect, &outer)) break;
    }
    return rect;
}

void CEditUI::StartEditing()
{
    CUIManager* manager = GetManager();
    // Does nothing when already editing, when there is no manager, or when the field is disabled.
    if (window_ || manager == nullptr || !IsEnabled()) return;
    window_ = std::make_unique<CEditWnd>(*this, manager->GetPaintWindow());
    // A failed creation is dropped, so `window_` only ever holds a usable window.
    if (!window_->IsValid()) window_.reset();
}

void CEditUI::EndEditing()
{
    if (!window_) return;
    // The text must be read before the window is destroyed.
    std::wstring text = window_->GetText();
    window_.reset();
    // An emptied field shows, and reads as, its tip again.
    if (text.empty() && !tipValue_.empty()) text = tipValue_;
    // The base setter only updates the label; no "textchanged" is sent for the committed text.
    CLabelUI::SetText(text);
    Invalidate();
}

void CEditUI::OnNativeTextChanged(const std::wstring& text)
{
    // A key refused at the length limit still reports a change.
    if (text == GetText()) return;
    // The base setter keeps the text from being written back into the window it came from.
    CLabelUI::SetText(text);
    Notify(L"textchanged");
}

void CEditUI::OnNativeReturn()
{
    Notify(L"return");
}

void CEditUI::OnNativeFocusLost()
{
    EndEditing();
}

void CEditUI::HandleEvent(ControlEvent& event)
{
    if (PassMouseToParent(event)) return;
    switch (event.type) {
    case EventSetCursor:
        if (IsEnabled()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
            return;
        }
        break;
    case EventWindowSize:
        // Keeps the native window over the text area when the host window changes size.
        if (window_) window_->Place();
        return;
    case EventScrollWheel:
        // While editing, wheel events are dropped instead of going to the base handler.
        if (window_) return;
        break;
    case EventSetFocus:
        // The base handler runs first; then focus moves into the native window, which is created
        // if needed.
        CLabelUI::HandleEvent(event);
        if (window_) {
            ::SetFocus(window_->GetWindow());
        } else {
            StartEditing();
        }
        return;
    case EventKillFocus:
        CLabelUI::HandleEvent(event);
        EndEditing();
        return;
    case EventButtonDown:
    case EventDoubleClick:
    case EventRButtonDown:
        if (IsEnabled()) {
            // The native field takes the mouse from here on.
            if (CUIManager* manager = GetManager()) manager->ReleaseCapture();
            if (window_) {
                // A click beside the field (on the padding) keeps the editing going.
                ::SetFocus(window_->GetWindow());
            } else if (IsFocused()) {
                // Without a native window, a click starts editing only on a field that already has
                // focus.
                StartEditing();
            }
        }
        return;
    case EventMouseMove:
    case EventButtonUp:
    case EventContextMenu:
        // These mouse events are swallowed, not passed to the base handler.
        return;
    case EventMouseEnter:
        if (IsEnabled()) {
            state_ |= CButtonUI::kHot;
            Invalidate();
        }
        return;
    case EventMouseLeave:
        state_ &= ~CButtonUI::kHot;
        Invalidate();
        return;
    default:
        break;
    }
    CLabelUI::HandleEvent(event);
}

void CEditUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    if (key == L"readonly") {
        SetReadOnly(ParseBool(value));
    } else if (key == L"numberonly") {
        SetNumberOnly(ParseBool(value));
    } else if (key == L"password") {
        SetPassword(ParseBool(value));
    } else if (key == L"autoselall") {
        SetAutoSelectAll(ParseBool(value));
    } else if (key == L"maxchar") {
        // Text that is not a number parses as 0.
        SetMaxChar(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else if (key == L"normalimage") {
        SetImage(normalImage_, value);
    } else if (key == L"hotimage") {
        SetImage(hotImage_, value);
    } else if (key == L"focusedimage") {
        SetImage(focusedImage_, value);
    } else if (key == L"disabledimage") {
        SetImage(disabledImage_, value);
    } else if (key == L"nativebkcolor") {
        nativeBkColor_ = ParseColor(value);
    } else if (key == L"nativetextcolor") {
        nativeTextColor_ = ParseColor(value);
    } else if (key == L"tipvaluecolor") {
        tipColor_ = ParseColor(value);
        Invalidate();
    } else if (key == L"tipvalue") {
        SetTipValue(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

SIZE CEditUI::Measure(SIZE available)
{
    return MeasureOneLine(available);
}

void CEditUI::ListImages(std::vector<ImageDrawSpec*>& shown)
{
    CLabelUI::ListImages(shown);
    // Only the normal or disabled image is listed, never the hot or focused one.
    shown.push_back(IsEnabled() ? &normalImage_ : &disabledImage_);
}

void CEditUI::PaintStateImages(HDC dc)
{
    ImageDrawSpec* spec = &normalImage_;
    if (!IsEnabled()) {
        spec = &disabledImage_;
    } else if (IsFocused()) {
        spec = &focusedImage_;
    } else if ((state_ & CButtonUI::kHot) != 0) {
        spec = &hotImage_;
    }
    // Falls back to the normal image when the chosen state image draws nothing.
    if (!DrawStateImage(dc, *spec) && spec != &normalImage_) DrawStateImage(dc, normalImage_);
}

void CEditUI::PaintTextContent(HDC dc)
{
    const UINT style = textStyle_ | DT_SINGLELINE;
    if (IsShowingTip()) {
        // A tip colour of 0 falls back to the disabled text colour.
        DrawTextContent(dc, TextRect(), tipValue_, tipColor_ != 0 ? tipColor_ : DisabledTextColor(), style);
        return;
    }
    const std::wstring& text = GetText();
    if (text.empty()) return;
    // A password is drawn as one `passwordChar_` per character.
    const std::wstring shown = password_ ? std::wstring(text.size(), passwordChar_) : text;
    DrawTextContent(dc, TextRect(), shown, IsEnabled() ? EnabledTextColor() : DisabledTextColor(), style);
}

LONG CEditUI::AccessibleRole() const
{
    return ROLE_SYSTEM_TEXT;
}

std::wstring CEditUI::GetAccessibleName() const
{
    // A tooltip takes precedence over the "accname" custom attribute.
    if (!GetToolTip().empty()) return GetToolTip();
    const std::wstring* name = GetCustomAttribute(L"accname");
    return name != nullptr ? *name : std::wstring();
}

std::wstring CEditUI::GetAccessibleValue() const
{
    // A password is not read out; a tip shown in an empty field is no value.
    return password_ || IsShowingTip() ? std::wstring() : GetText();
}

LONG CEditUI::GetAccessibleState() const
{
    LONG state = CLabelUI::GetAccessibleState();
    if (readOnly_) state |= STATE_SYSTEM_READONLY;
    if (password_) state |= STATE_SYSTEM_PROTECTED;
    return state;
}

} // namespace SkinUI
