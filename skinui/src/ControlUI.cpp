/*
 * Implements the base control that every skin element builds on: its rectangle and size limits,
 * float placement relative to the parent, visibility and enabled flags, painting in fixed layers,
 * tree search, event handling with bubbling to the parent, attribute parsing and accessibility
 * data. A control reaches the window only through its manager, so invalidation, notifications,
 * focus changes and accessibility events are dropped while no manager is attached. An optional
 * cover control rides on top of this one: it is attached, shown, placed, moved, searched and
 * painted along with it. Attributes that hold pixel sizes are remembered in raw form so that
 * Rescale can reapply them under a new display scale.
 */
#include "SkinUI/ControlUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/Drawing.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/RenderClip.h"
#include "SkinUI/SelectObject.h"
#include "SkinUI/TextDrawing.h"
#include "SkinUI/UIManager.h"

#include <oleacc.h>

#include <algorithm>
#include <cwchar>

namespace SkinUI {

namespace {

int ParseNumber(const wchar_t* text)
{
    // Non-numeric text gives 0, and trailing characters are ignored.
    return static_cast<int>(std::wcstol(text, nullptr, 10));
}

// Four decimal fractions, one separator unit skipped before each next one.
CControlUI::FloatRatios ParseRatios(const wchar_t* text)
{
    // Values that cannot be read stay 0, because wcstod leaves end at p when nothing converts; for
    // example "0.5" gives 0.5,0,0,0.
    double values[4] = {};
    const wchar_t* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p != 0) ++p;
        wchar_t* end = nullptr;
        values[i] = std::wcstod(p, &end);
        p = end;
    }
    return CControlUI::FloatRatios{values[0], values[1], values[2], values[3]};
}

void RunAll(std::vector<std::function<void(CControlUI*)>>& listeners, CControlUI* control)
{
    for (auto& listener : listeners) listener(control);
}

struct RoleName {
    const wchar_t* name;
    LONG role;
};

// The roles a skin may give a control with "accrole".
constexpr RoleName kRoleNames[] = {
    {L"none", 0},
    {L"pushbutton", ROLE_SYSTEM_PUSHBUTTON},
    {L"checkbutton", ROLE_SYSTEM_CHECKBUTTON},
    {L"radiobutton", ROLE_SYSTEM_RADIOBUTTON},
    {L"statictext", ROLE_SYSTEM_STATICTEXT},
    {L"text", ROLE_SYSTEM_TEXT},
    {L"progressbar", ROLE_SYSTEM_PROGRESSBAR},
    {L"link", ROLE_SYSTEM_LINK},
    {L"graphic", ROLE_SYSTEM_GRAPHIC},
};

} // namespace

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // Destroy listeners run first, while the control and its manager link are still intact.
    RunAll(destroyListeners, this);
    cover_.reset();
    // The manager drops any references it holds to this control.
    if (manager_ != nullptr) manager_->ReapObjects(this);
}

void CControlUI::SetName(const std::wstring& name)
{
    if (name == name_) return;
    const std::wstring old = name_;
    name_ = name;
    // The manager gets the old name so that it can find the entry to update.
    if (manager_ != nullptr) manager_->RenameControl(this, old);
}

const wchar_t* CControlUI::ClassName() const
{
    return L"Control";
}

void* CControlUI::CastTo(const wchar_t* name)
{
    return std::wcscmp(name, L"Control") == 0 ? this : nullptr;
}

UINT CControlUI::GetControlFlags() const
{
    return 0;
}

HWND CControlUI::GetNativeWindow() const
{
    return nullptr;
}

bool CControlUI::CanActivate()
{
    return IsVisible() && IsEnabled();
}

void CControlUI::Attach(CUIManager* manager, CControlUI* parent, bool initialize)
{
    // The cover always gets this control as its parent, whatever parent this control receives.
    if (cover_) cover_->Attach(manager, this, initialize);
    manager_ = manager;
    parent_ = parent;
    // Initialize runs only for an attached child; a call without a parent updates the links only.
    if (initialize && parent_ != nullptr) Initialize();
}

void CControlUI::SetCover(std::unique_ptr<CControlUI> cover)
{
    // Assigning releases any previous cover; a null argument just removes the cover.
    cover_ = std::move(cover);
    if (!cover_) return;
    if (manager_ != nullptr) {
        manager_->InitControls(cover_.get(), this);
    } else {
        cover_->Attach(nullptr, this, false);
    }
    // The cover takes this control's effective visibility and its placement at once.
    cover_->SetParentVisible(IsVisible());
    PlaceCover();
    Invalidate();
}

void CControlUI::SetText(const std::wstring& text)
{
    // Setting the same text again causes no repaint and no accessibility event.
    if (text == text_) return;
    text_ = text;
    Invalidate();
    // A text field's text is its value; every other control's, its name.
    NotifyAccessible(GetAccessibleRole() == ROLE_SYSTEM_TEXT ? EVENT_OBJECT_VALUECHANGE : EVENT_OBJECT_NAMECHANGE);
}

RECT CControlUI::GetRelativeRect() const
{
    RECT r = rect_;
    // This turns window coordinates into parent-relative ones; for example 110,50,160,70 under a
    // parent at 100,40 gives 10,10,60,30.
    if (parent_ != nullptr) ::OffsetRect(&r, -parent_->rect_.left, -parent_->rect_.top);
    return r;
}

RECT CControlUI::GetClientArea() const
{
    return rect_;
}

void CControlUI::SetRect(const RECT& rect, bool invalidate)
{
    RECT r = rect;
    // Inverted edges collapse to zero size rather than a negative one.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    // On the first placement the old rect is empty, so only the new rect is later invalidated.
    RECT old = ::IsRectEmpty(&rect_) ? r : rect_;

    // For a float with a parent, rect is relative to the parent and is stored shifted by the
    // parent's origin.
    if (float_ && parent_ != nullptr) {
        const RECT& p = parent_->rect_;
        const int width = p.right - p.left;
        const int height = p.bottom - p.top;
        rect_ = r;
        ::OffsetRect(&rect_, p.left, p.top);
        // Written back so that the control stays where it was put.
        fixedOrigin_.x = r.left - static_cast<int>(floatRatios_.left * width);
        // Solving back for the origin and size makes GetFloatRect reproduce r; for example, with a
        // parent width of 200, a left ratio of 0.5 and r.left of 110, the origin x becomes 10, and
        // later 200*0.5+10 gives 110 again.
        fixedOrigin_.y = r.top - static_cast<int>(floatRatios_.top * height);
        fixedWidth_ = r.right - fixedOrigin_.x - static_cast<int>(floatRatios_.right * width);
        fixedHeight_ = r.bottom - fixedOrigin_.y - static_cast<int>(floatRatios_.bottom * height);
    } else {
        rect_ = r;
    }

    if (manager_ != nullptr) {
        // inResize_ keeps a size listener that sets the rect again from running the listeners a
        // second time.
        if (!inResize_) {
            inResize_ = true;
            RunAll(sizeListeners, this);
            inResize_ = false;
        }
        layoutNeeded_ = false;
        if (invalidate && IsVisible()) {
            RECT dirty;
            ::UnionRect(&dirty, &old, &rect_);
            // Both the old and the new area are repainted, cut to what the ancestors show.
            if (CutByAncestors(dirty)) manager_->Invalidate(dirty);
        }
    }
    PlaceCover();
}

void CControlUI::PlaceCover()
{
    if (!cover_ || !cover_->IsVisible()) return;
    // A float cover uses its ratios against this control's size; otherwise it sits at the
    // top-left, sized within its limits.
    if (cover_->IsFloat()) {
        cover_->SetRect(cover_->GetFloatRect(GetWidth(), GetHeight()), false);
        return;
    }
    RECT r = rect_;
    r.right = r.left + cover_->LimitWidth(GetWidth());
    r.bottom = r.top + cover_->LimitHeight(GetHeight());
    cover_->SetRect(r, false);
}

RECT CControlUI::GetFloatRect(int parentWidth, int parentHeight) const
{
    // For example, with a parent width of 200, ratios of 0.5 for left and right, an origin x of 10
    // and a fixed width of 40, this gives left 110 and right 40+100+10=150.
    const int left = static_cast<int>(parentWidth * floatRatios_.left) + fixedOrigin_.x;
    const int top = static_cast<int>(parentHeight * floatRatios_.top) + fixedOrigin_.y;
    const int right = fixedWidth_ + static_cast<int>(parentWidth * floatRatios_.right) + fixedOrigin_.x;
    const int bottom = fixedHeight_ + static_cast<int>(parentHeight * floatRatios_.bottom) + fixedOrigin_.y;
    return RECT{left, top, right, bottom};
}

void CControlUI::Offset(int dx, int dy, bool invalidate)
{
    // Invalidating before and after the move repaints both the old and the new position.
    if (invalidate) Invalidate();
    ::OffsetRect(&rect_, dx, dy);
    if (invalidate) Invalidate();
    // The cover moves with this control without invalidating on its own.
    if (cover_) cover_->Offset(dx, dy, false);
}

void CControlUI::SetPadding(const RECT& padding)
{
    padding_ = padding;
    RequestParentLayout();
}

void CControlUI::SetFixedOrigin(POINT origin)
{
    fixedOrigin_ = origin;
    RequestParentLayout();
}

void CControlUI::SetFloatRatios(const FloatRatios& ratios)
{
    floatRatios_ = ratios;
    RequestParentLayout();
}

void CControlUI::SetFixedWidth(int width)
{
    // Negative fixed sizes are ignored; 0 is accepted.
    if (width < 0) return;
    fixedWidth_ = width;
    RequestParentLayout();
}

void CControlUI::SetFixedHeight(int height)
{
    if (height < 0) return;
    fixedHeight_ = height;
    RequestParentLayout();
}

void CControlUI::SetMinWidth(int width)
{
    // A repeated value or a negative one causes no relayout.
    if (width < 0 || width == minWidth_) return;
    minWidth_ = width;
    RequestParentLayout();
}

int CControlUI::GetMaxWidth() const
{
    // The max never reports below the min.
    return std::max(maxWidth_, minWidth_);
}

void CControlUI::SetMaxWidth(int width)
{
    if (width < 0 || width == maxWidth_) return;
    maxWidth_ = width;
    RequestParentLayout();
}

int CControlUI::LimitWidth(int width) const
{
    // For example, with a min of 50 and a max of 150, a width of 200 gives 150 and a width of 20
    // gives 50.
    return std::max(std::min(width, GetMaxWidth()), minWidth_);
}

int CControlUI::LimitHeight(int height) const
{
    return std::max(std::min(height, GetMaxHeight()), minHeight_);
}

void CControlUI::SetMinHeight(int height)
{
    if (height < 0 || height == minHeight_) return;
    minHeight_ = height;
    RequestParentLayout();
}

int CControlUI::GetMaxHeight() const
{
    return std::max(maxHeight_, minHeight_);
}

void CControlUI::SetMaxHeight(int height)
{
    if (height < 0 || height == maxHeight_) return;
    maxHeight_ = height;
    RequestParentLayout();
}

void CControlUI::SetToolTip(const std::wstring& text)
{
    tooltip_ = text;
    // The search resumes after the inserted CRLF, so the replacement text is never rescanned; for
    // example "a<n>b" becomes "a", CRLF, "b".
    for (std::size_t at = tooltip_.find(L"<n>"); at != std::wstring::npos; at = tooltip_.find(L"<n>", at + 2)) {
        tooltip_.replace(at, 3, L"\r\n");
    }
}

void CControlUI::SetToolTipWidth(int width)
{
    tooltipWidth_ = width;
}

void CControlUI::SetShortcut(wchar_t key)
{
    shortcut_ = key;
}

void CControlUI::SetMenuEnabled(bool enabled)
{
    menuEnabled_ = enabled;
}

void CControlUI::SetUserData(const std::wstring& data)
{
    userData_ = data;
}

void CControlUI::SetTag(UINT_PTR tag)
{
    tag_ = tag;
}

bool CControlUI::IsVisible() const
{
    // A control counts as visible only when both its own flag and its parent's flag are set.
    return visible_ && parentVisible_;
}

void CControlUI::SetVisible(bool visible)
{
    if (visible_ == visible) return;
    const bool wasVisible = IsVisible();
    visible_ = visible;
    // Any change clears the focus flag, and hiding the focused control also clears the manager's
    // focus.
    focused_ = false;
    if (!visible && manager_ != nullptr && manager_->GetFocus() == this) manager_->SetFocusControl(nullptr);
    // Layout is asked for only when the effective visibility flips; hiding a control that its
    // parent already hides does not ask.
    if (IsVisible() != wasVisible) RequestParentLayout();
    if (cover_) cover_->SetParentVisible(IsVisible());
}

void CControlUI::SetParentVisible(bool visible)
{
    // This has no early return, so the focus check and the cover update run on every call.
    parentVisible_ = visible;
    if (!visible && manager_ != nullptr && manager_->GetFocus() == this) manager_->SetFocusControl(nullptr);
    if (cover_) cover_->SetParentVisible(IsVisible());
}

void CControlUI::SetEnabled(bool enabled)
{
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Invalidate();
    NotifyAccessible(EVENT_OBJECT_STATECHANGE);
}

void CControlUI::SetMouseEnabled(bool enabled)
{
    mouseEnabled_ = enabled;
}

void CControlUI::SetKeyboardEnabled(bool enabled)
{
    keyboardEnabled_ = enabled;
}

LONG CControlUI::GetAccessibleRole() const
{
    // An "accrole" value outside the table falls through to the default role.
    if (const std::wstring* role = GetCustomAttribute(L"accrole")) {
        for (const RoleName& known : kRoleNames) {
            if (*role == known.name) return known.role;
        }
    }
    return AccessibleRole();
}

LONG CControlUI::AccessibleRole() const
{
    // A picture the skin names carries meaning; one without a name is decoration.
    return !bkImage_.attribute.empty() && GetCustomAttribute(L"accname") != nullptr ? ROLE_SYSTEM_GRAPHIC : 0;
}

std::wstring CControlUI::GetAccessibleName() const
{
    // The order of sources is the text with its language references expanded, then the tooltip,
    // then "accname", then empty.
    if (!text_.empty()) return ExpandLanguageReferences(text_);
    if (!tooltip_.empty()) return tooltip_;
    const std::wstring* name = GetCustomAttribute(L"accname");
    return name != nullptr ? *name : std::wstring();
}

std::wstring CControlUI::GetAccessibleValue() const
{
    return std::wstring();
}

LONG CControlUI::GetAccessibleState() const
{
    LONG state = 0;
    if (!IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
    bool enabled = true;
    // A control is available only if it and every ancestor are enabled.
    for (const CControlUI* control = this; control != nullptr; control = control->parent_) {
        enabled = enabled && control->enabled_;
    }
    if (!enabled) {
        state |= STATE_SYSTEM_UNAVAILABLE;
    } else if ((GetControlFlags() & ControlFlagTabStop) != 0) {
        state |= STATE_SYSTEM_FOCUSABLE;
    }
    // Focused needs both the manager's focus control and the window's own focus.
    if (manager_ != nullptr && manager_->GetFocus() == this && manager_->HasWindowFocus()) {
        state |= STATE_SYSTEM_FOCUSED;
    }
    const LONG role = GetAccessibleRole();
    if (role == ROLE_SYSTEM_STATICTEXT || role == ROLE_SYSTEM_PROGRESSBAR || role == ROLE_SYSTEM_GRAPHIC) {
        state |= STATE_SYSTEM_READONLY;
    }
    return state;
}

std::wstring CControlUI::GetDefaultAction() const
{
    // In the language of the installer's users.
    switch (GetAccessibleRole()) {
    case ROLE_SYSTEM_PUSHBUTTON:
        return L"按下";
    case ROLE_SYSTEM_CHECKBUTTON:
        // For a check button the word depends on STATE_SYSTEM_CHECKED in the current state.
        return (GetAccessibleState() & STATE_SYSTEM_CHECKED) != 0 ? L"取消选中" : L"选中";
    case ROLE_SYSTEM_RADIOBUTTON:
        return L"选中";
    case ROLE_SYSTEM_LINK:
        return L"跳转";
    default:
        return std::wstring();
    }
}

bool CControlUI::DoDefaultAction()
{
    // This base version performs no action; it only reports whether the role has one and the
    // control is shown, enabled up its chain and able to activate.
    if (GetDefaultAction().empty()) return false;
    if ((GetAccessibleState() & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)) != 0) return false;
    return CanActivate();
}

void CControlUI::NotifyAccessible(DWORD event)
{
    if (manager_ != nullptr) manager_->NotifyAccessible(event, this);
}

void CControlUI::Focus()
{
    if (manager_ != nullptr) manager_->SetFocusControl(this, false);
}

void CControlUI::SetFloat(bool isFloat)
{
    if (float_ == isFloat) return;
    float_ = isFloat;
    RequestParentLayout();
}

CControlUI* CControlUI::Find(FindVisitor visitor, void* data, UINT flags)
{
    if ((flags & FindVisible) != 0 && !IsVisible()) return nullptr;
    if ((flags & FindEnabled) != 0 && !IsEnabled()) return nullptr;
    // Unlike a container, a control with the mouse disabled is never hit and never searched
    // further.
    if ((flags & FindHitTest) != 0 && (!mouseEnabled_ || !::PtInRect(&rect_, *static_cast<POINT*>(data))))
        return nullptr;
    if ((flags & FindUpdateTest) != 0 && visitor(this, data) != nullptr) return nullptr;
    if ((flags & FindMeFirst) != 0) {
        if (CControlUI* found = visitor(this, data)) return found;
    }
    if (cover_) {
        // The cover is searched after this control with FindMeFirst and before it without, so the
        // cover wins hit tests by default.
        if (CControlUI* found = cover_->Find(visitor, data, flags)) return found;
    }
    return (flags & FindMeFirst) == 0 ? visitor(this, data) : nullptr;
}

void CControlUI::Initialize()
{
    // DoInit runs before the init listeners, so listeners see an initialised control.
    DoInit();
    RunAll(initListeners, this);
}

void CControlUI::DoInit() {}

void CControlUI::DispatchEvent(ControlEvent& event)
{
    for (auto& listener : eventListeners) {
        // Any listener that returns false swallows the event, and later listeners and HandleEvent
        // are skipped.
        if (!listener(event)) return;
    }
    HandleEvent(event);
}

void CControlUI::HandleEvent(ControlEvent& event)
{
    switch (event.type) {
    case EventContextMenu:
        // With the menu disabled, a context menu event bubbles to the parent instead.
        if (menuEnabled_) {
            Notify(L"menu", event.wParam, event.lParam);
            return;
        }
        break;
    case EventKillFocus:
        focused_ = false;
        Invalidate();
        return;
    case EventSetFocus:
        focused_ = true;
        Invalidate();
        return;
    case EventSetCursor:
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return;
    case EventTimer:
        Notify(L"timer", event.wParam, event.lParam);
        return;
    default:
        break;
    }
    // Unhandled events go to the parent's HandleEvent, not its DispatchEvent, so the parent's
    // listeners do not see them.
    if (parent_ != nullptr) parent_->HandleEvent(event);
}

std::wstring CControlUI::GetAttribute(const wchar_t*) const
{
    return std::wstring();
}

void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring n = name;
    const CDisplayScale& scale = Scale();
    static const wchar_t* const kScaled[] = {L"pos",   L"padding",  L"bordersize", L"borderround", L"width",
                                             L"height", L"minwidth", L"minheight", L"maxwidth",   L"maxheight"};
    // Raw values of pixel attributes are stored before parsing, so Rescale can repeat them at
    // another scale.
    for (const wchar_t* scaled : kScaled) {
        if (n == scaled) RememberScaled(name, value);
    }
    if (n == L"pos") {
        // For example, "10,20,110,50" at scale 1 gives an origin of 10,20, a width of 100 and a
        // height of 30.
        const RECT r = scale.Apply(ParseRect(value));
        SetFixedOrigin(POINT{r.left, r.top});
        SetFixedWidth(r.right - r.left);
        SetFixedHeight(r.bottom - r.top);
    } else if (n == L"padding") {
        SetPadding(scale.Apply(ParseRect(value)));
    } else if (n == L"bkcolor" || n == L"bkcolor1") {
        SetBkColor(ParseColor(value));
    } else if (n == L"bkcolor2") {
        SetBkColor2(ParseColor(value));
    } else if (n == L"bkcolor3") {
        SetBkColor3(ParseColor(value));
    } else if (n == L"bordercolor") {
        SetBorderColor(ParseColor(value));
    } else if (n == L"focusbordercolor") {
        SetFocusBorderColor(ParseColor(value));
    } else if (n == L"colorhsl") {
        SetColorHsl(ParseBool(value));
    } else if (n == L"bordersize") {
        // A value with commas sets each side; a single number sets all four.
        if (std::wcschr(value, L',') != nullptr) {
            SetBorderSize(scale.Apply(ParseRect(value)));
        } else {
            const int size = scale.Apply(ParseNumber(value));
            SetBorderSize(RECT{size, size, size, size});
        }
    } else if (n == L"borderstyle") {
        SetBorderStyle(ParseNumber(value));
    } else if (n == L"borderround") {
        const RECT r = ParseRect(value);
        // Only the first two numbers are used, as the corner's width and height.
        SetBorderRound(scale.Apply(SIZE{r.left, r.top}));
    } else if (n == L"bkimage") {
        SetBkImage(value);
    } else if (n == L"width") {
        SetFixedWidth(scale.Apply(ParseNumber(value)));
    } else if (n == L"height") {
        SetFixedHeight(scale.Apply(ParseNumber(value)));
    } else if (n == L"minwidth") {
        SetMinWidth(scale.Apply(ParseNumber(value)));
    } else if (n == L"minheight") {
        SetMinHeight(scale.Apply(ParseNumber(value)));
    } else if (n == L"maxwidth") {
        SetMaxWidth(scale.Apply(ParseNumber(value)));
    } else if (n == L"maxheight") {
        SetMaxHeight(scale.Apply(ParseNumber(value)));
    } else if (n == L"name") {
        SetName(value);
    } else if (n == L"text") {
        SetText(value);
    } else if (n == L"tooltip") {
        SetToolTip(value);
    } else if (n == L"userdata") {
        SetUserData(value);
    } else if (n == L"tag") {
        SetTag(static_cast<UINT_PTR>(ParseNumber(value)));
    } else if (n == L"enabled") {
        SetEnabled(ParseBool(value));
    } else if (n == L"mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (n == L"keyboard") {
        SetKeyboardEnabled(ParseBool(value));
    } else if (n == L"visible") {
        SetVisible(ParseBool(value));
    } else if (n == L"float") {
        // A comma list sets the ratios and makes the control float; a plain value only switches
        // float on or off.
        if (std::wcschr(value, L',') != nullptr) {
            SetFloatRatios(ParseRatios(value));
            SetFloat(true);
        } else {
            SetFloat(ParseBool(value));
        }
    } else if (n == L"shortcut") {
        // Only the first character is kept; an empty value gives a zero key.
        SetShortcut(value[0]);
    } else if (n == L"menu") {
        SetMenuEnabled(ParseBool(value));
    } else if (n == L"virtualwnd") {
        SetVirtualWindow(value);
    } else {
        // Every name not handled here is kept as a custom attribute, overwriting any earlier
        // value.
        AddCustomAttribute(n, value);
    }
}

std::wstring CControlUI::GetAttributeList() const
{
    return std::wstring();
}

void CControlUI::ApplyAttributes(const wchar_t* list)
{
    // The list format is name="value" pairs separated by single spaces, for example width="20"
    // height="10". Parsing stops at the first malformed pair, and pairs already applied stay
    // applied. Values cannot contain a quote.
    const wchar_t* p = list;
    while (p != nullptr && *p != 0) {
        const wchar_t* nameStart = p;
        while (*p != 0 && *p != L'=') ++p;
        if (*p != L'=') return;
        const std::wstring name(nameStart, p);
        ++p;
        if (*p != L'"') return;
        const wchar_t* valueStart = ++p;
        while (*p != 0 && *p != L'"') ++p;
        if (*p != L'"') return;
        const std::wstring value(valueStart, p);
        ++p;
        SetAttribute(name.c_str(), value.c_str());
        if (*p != L' ') return;
        ++p;
    }
}

SIZE CControlUI::Measure(SIZE)
{
    // The available size is ignored; the fixed size is returned, even when it is 0.
    return SIZE{fixedWidth_, fixedHeight_};
}

bool CControlUI::Paint(HDC dc, const RECT& paint, CControlUI* stop)
{
    // Reaching the stop control ends the paint for the whole tree.
    if (this == stop) return false;
    // paintRect_ is set here and used by PaintSelf and DrawImage; a control outside the dirty area
    // lets the paint continue.
    if (!::IntersectRect(&paintRect_, &paint, &rect_)) return true;
    for (auto& listener : paintListeners) {
        // A paint listener that returns false skips this control's own painting, but siblings
        // still paint.
        if (!listener(this, dc)) return true;
    }
    if (!PaintSelf(dc, stop)) return false;
    // The cover is painted after this control's layers, so it sits on top.
    if (cover_ && cover_->IsVisible()) return cover_->Paint(dc, paint, stop);
    return true;
}

bool CControlUI::PaintSelf(HDC dc, CControlUI*)
{
    // The layers are always drawn in this order: colour, image, state images, text, border.
    const auto paintParts = [this, dc] {
        PaintBackColor(dc);
        PaintBackImage(dc);
        PaintStateImages(dc);
        PaintTextContent(dc);
        PaintBorderLines(dc);
    };
    if (borderRound_.cx > 0 || borderRound_.cy > 0) {
        // With rounded corners, every layer is clipped to the rounded shape.
        const CRenderClip clip(dc, paintRect_, rect_, borderRound_);
        paintParts();
    } else {
        paintParts();
    }
    return true;
}

void CControlUI::PaintBackColor(HDC dc)
{
    // Colours hold alpha in the top byte, and a value of 0 means no colour.
    if (bkColor_ == 0) return;
    if (bkColor2_ == 0) {
        // A partly transparent colour covers the whole control so that it
        // blends the same way whatever part is repainted.
        FillColor(dc, (bkColor_ >> 24) == 0xFF ? paintRect_ : rect_, bkColor_);
        return;
    }
    // With a third colour, the rect is split at its vertical middle into two gradients that share
    // the second colour.
    if (bkColor3_ != 0) {
        const LONG middle = (rect_.top + rect_.bottom) / 2;
        FillGradient(dc, RECT{rect_.left, rect_.top, rect_.right, middle}, bkColor_, bkColor2_, 8);
        FillGradient(dc, RECT{rect_.left, middle, rect_.right, rect_.bottom}, bkColor2_, bkColor3_, 8);
        return;
    }
    FillGradient(dc, rect_, bkColor_, bkColor2_, 16);
}

void CControlUI::ListImages(std::vector<ImageDrawSpec*>& shown)
{
    // The list receives pointers to specs that stay owned by this control.
    shown.push_back(&bkImage_);
}

void CControlUI::PaintBackImage(HDC dc)
{
    DrawImage(dc, bkImage_);
}

void CControlUI::PaintStateImages(HDC) {}

void CControlUI::PaintTextContent(HDC) {}

void CControlUI::PaintBorderLines(HDC dc)
{
    const RECT& s = borderSize_;
    if (s.left <= 0 && s.top <= 0 && s.right <= 0 && s.bottom <= 0) return;
    const DWORD color = focused_ && focusBorderColor_ != 0 ? focusBorderColor_ : borderColor_;
    // A colour with alpha 0 is no colour: an unfocused control with only a
    // focus colour draws no border.
    if ((color >> 24) == 0) return;
    // The colour is taken from the low three bytes; for example 0xFF336699 gives
    // RGB(0x33,0x66,0x99).
    const COLORREF rgb = RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    const RECT& r = rect_;
    const bool equal = s.left == s.top && s.left == s.right && s.left == s.bottom;
    // Equal sides or rounded corners use one pen of the left width drawn inside the rect; uneven
    // sides are drawn as four separate lines.
    if (borderRound_.cx > 0 || borderRound_.cy > 0 || equal) {
        const GdiHandle<HPEN> pen(::CreatePen(borderStyle_ | PS_INSIDEFRAME, s.left, rgb));
        const CSelectObject selectPen(dc, pen.Get());
        const CSelectObject selectBrush(dc, ::GetStockObject(HOLLOW_BRUSH));
        if (borderRound_.cx > 0 || borderRound_.cy > 0) {
            ::RoundRect(dc, r.left, r.top, r.right, r.bottom, borderRound_.cx, borderRound_.cy);
        } else {
            ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
        return;
    }
    const auto line = [&](int width, int x1, int y1, int x2, int y2) {
        if (width <= 0) return;
        const GdiHandle<HPEN> pen(::CreatePen(borderStyle_, width, rgb));
        const CSelectObject selectPen(dc, pen.Get());
        ::MoveToEx(dc, x1, y1, nullptr);
        ::LineTo(dc, x2, y2);
    };
    line(s.left, r.left, r.top, r.left, r.bottom);
    line(s.top, r.left, r.top, r.right, r.top);
    // The right and bottom lines are moved inward by their width so that they stay inside the
    // rect.
    line(s.right, r.right - s.right, r.top, r.right - s.right, r.bottom);
    line(s.bottom, r.left, r.bottom - s.bottom, r.right, r.bottom - s.bottom);
}

void CControlUI::PaintAfter(HDC dc)
{
    for (auto& listener : postPaintListeners) listener(this, dc);
}

bool CControlUI::CutByAncestors(RECT& r) const
{
    // r shrinks to each ancestor's rect in turn; an empty result at any level means nothing is
    // visible and gives false.
    for (const CControlUI* p = parent_; p != nullptr; p = p->parent_) {
        if (!::IntersectRect(&r, &r, &p->rect_)) return false;
    }
    return true;
}

void CControlUI::Invalidate()
{
    if (!IsVisible() || manager_ == nullptr) return;
    RECT r = rect_;
    if (CutByAncestors(r)) manager_->Invalidate(r);
}

void CControlUI::RequestLayout()
{
    // A hidden control is not marked for layout at all.
    if (!IsVisible()) return;
    layoutNeeded_ = true;
    Invalidate();
    if (manager_ != nullptr) manager_->NeedUpdate();
}

void CControlUI::RequestParentLayout()
{
    if (parent_ != nullptr) {
        parent_->RequestLayout();
    } else {
        RequestLayout();
    }
    // The manager is told about the update even when the control requesting layout is hidden.
    if (manager_ != nullptr) manager_->NeedUpdate();
}

void CControlUI::SetBkColor(DWORD color)
{
    if (bkColor_ == color) return;
    bkColor_ = color;
    Invalidate();
}

void CControlUI::SetBkColor2(DWORD color)
{
    if (bkColor2_ == color) return;
    bkColor2_ = color;
    Invalidate();
}

void CControlUI::SetBkColor3(DWORD color)
{
    if (bkColor3_ == color) return;
    bkColor3_ = color;
    Invalidate();
}

void CControlUI::SetBkImage(const std::wstring& image)
{
    if (!bkImage_.SetAttribute(image)) return;
    // A floating control without a size takes its image's at once; other
    // images are decoded when first drawn, so that hidden pages cost nothing.
    if (manager_ != nullptr && float_ && fixedWidth_ == 0 && fixedHeight_ == 0) {
        bkImage_.Load(manager_->Resources());
        if (bkImage_.image) {
            SetFixedWidth(bkImage_.image->width);
            SetFixedHeight(bkImage_.image->height);
        }
    }
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD color)
{
    if (borderColor_ == color) return;
    borderColor_ = color;
    Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD color)
{
    if (focusBorderColor_ == color) return;
    focusBorderColor_ = color;
    Invalidate();
}

void CControlUI::SetColorHsl(bool on)
{
    colorHsl_ = on;
}

void CControlUI::SetBorderSize(const RECT& size)
{
    borderSize_ = size;
    Invalidate();
}

void CControlUI::SetBorderStyle(int style)
{
    borderStyle_ = style;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE round)
{
    borderRound_ = round;
    Invalidate();
}

void CControlUI::SetVirtualWindow(const std::wstring& name)
{
    virtualWindow_ = name;
}

void CControlUI::AddCustomAttribute(const std::wstring& name, const std::wstring& value)
{
    customAttributes_[name] = value;
}

const std::wstring* CControlUI::GetCustomAttribute(const std::wstring& name) const
{
    const auto found = customAttributes_.find(name);
    return found != customAttributes_.end() ? &found->second : nullptr;
}

bool CControlUI::RemoveCustomAttribute(const std::wstring& name)
{
    return customAttributes_.erase(name) > 0;
}

void CControlUI::RemoveAllCustomAttributes()
{
    customAttributes_.clear();
}

void CControlUI::Notify(const wchar_t* type, WPARAM wParam, LPARAM lParam)
{
    if (manager_ != nullptr) manager_->SendNotify(this, type, wParam, lParam);
}

void CControlUI::RememberScaled(const wchar_t* name, const wchar_t* value)
{
    scaledAttributes_.Remember(name, value);
}

void CControlUI::Rescale()
{
    // Each remembered raw value goes through SetAttribute again, which applies the manager's
    // current scale.
    scaledAttributes_.ApplyEach([this](const wchar_t* name, const wchar_t* value) { SetAttribute(name, value); });
    RequestLayout();
}

const CDisplayScale& CControlUI::Scale() const
{
    // Without a manager, sizes are used unscaled.
    return manager_ != nullptr ? manager_->GetScale() : CDisplayScale::Identity();
}

bool CControlUI::DrawImage(HDC dc, ImageDrawSpec& image, const RECT* rect)
{
    // Nothing is drawn without a manager or without an image. The target defaults to rect_, and
    // drawing is limited to paintRect_.
    if (manager_ == nullptr || image.attribute.empty()) return false;
    return SkinUI::DrawImage(dc, manager_->Resources(), image, rect != nullptr ? *rect : rect_, paintRect_);
}

} // namespace SkinUI
