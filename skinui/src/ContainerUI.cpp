/*
 * Holds an ordered list of child controls on top of the base control, and lays them out, paints
 * them, hit-tests them and disposes of them. A child is added through the manager when one is
 * attached, and every change to the list or to inset, padding or alignment asks for a new layout.
 * The list order is the paint order, so later children are drawn over earlier ones, and a
 * top-first search walks the list backwards. Visibility flows down: the container pushes its
 * effective visibility into each child's parent flag. The two destroy flags decide whether a
 * removed child is deleted, queued with the manager or only detached.
 */
#include "SkinUI/ContainerUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/RenderClip.h"
#include "SkinUI/UIManager.h"

#include <algorithm>
#include <cwchar>

namespace SkinUI {

CContainerUI::CContainerUI() = default;

// Children are owned only while autoDestroy_ is set; otherwise the caller must delete them.
CContainerUI::~CContainerUI()
{
    if (autoDestroy_) {
        for (CControlUI* child : items_) delete child;
    }
}

const wchar_t* CContainerUI::ClassName() const
{
    return L"Container";
}

void* CContainerUI::CastTo(const wchar_t* name)
{
    // This returns the IContainerUI subobject, whose address may differ from this, so a caller
    // must cast the result to IContainerUI* and not to CContainerUI*.
    if (std::wcscmp(name, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
    if (std::wcscmp(name, L"Container") == 0) return this;
    return CControlUI::CastTo(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    // Out-of-range indexes, negative ones included, give nullptr rather than touching the vector.
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    const auto found = std::find(items_.begin(), items_.end(), control);
    // Gives -1 when the control is not a direct child; a null control also gives -1 unless a null
    // was stored.
    return found != items_.end() ? static_cast<int>(found - items_.begin()) : -1;
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    const int from = GetItemIndex(control);
    if (from < 0 || index < 0 || index >= GetCount()) return false;
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + index, control);
    RequestLayout();
    return true;
}

int CContainerUI::GetCount() const
{
    return static_cast<int>(items_.size());
}

bool CContainerUI::Add(CControlUI* control)
{
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    // An index equal to the count appends, so Add is AddAt with the count.
    if (control == nullptr || index < 0 || index > GetCount()) return false;
    // The child is attached and initialised before it goes into the list; without a manager it
    // only gets this as its parent.
    if (manager_ != nullptr) {
        manager_->InitControls(control, this);
    } else {
        control->Attach(nullptr, this, false);
    }
    // A hidden container asks for no layout, and its new child starts out parent-hidden so that
    // its effective visibility matches.
    if (IsVisible()) {
        RequestLayout();
    } else {
        control->SetParentVisible(false);
    }
    items_.insert(items_.begin() + index, control);
    return true;
}

bool CContainerUI::Remove(CControlUI* control)
{
    const int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index)
{
    CControlUI* child = GetItemAt(index);
    if (child == nullptr) return false;
    items_.erase(items_.begin() + index);
    Dispose(child);
    RequestLayout();
    return true;
}

void CContainerUI::RemoveAll()
{
    // items_ is emptied before any child is disposed, so the list never holds a pointer to a child
    // already deleted.
    std::vector<CControlUI*> children;
    children.swap(items_);
    for (CControlUI* child : children) Dispose(child);
    RequestLayout();
}

// There are three outcomes. Without autoDestroy_ the child is only unhooked from the manager and
// detached, and the caller keeps it. With both destroy flags and a manager it is handed to the
// manager for later cleanup. In every other case it is deleted now.
void CContainerUI::Dispose(CControlUI* child)
{
    if (!autoDestroy_) {
        if (manager_ != nullptr) manager_->ReapTree(child);
        child->Attach(nullptr, nullptr, false);
    } else if (delayedDestroy_ && manager_ != nullptr) {
        manager_->AddDelayedCleanup(child);
    } else {
        delete child;
    }
}

void CContainerUI::Attach(CUIManager* manager, CControlUI* parent, bool initialize)
{
    // Children are attached with this container as their parent before the container itself
    // changes manager.
    for (CControlUI* child : items_) child->Attach(manager, this, initialize);
    CControlUI::Attach(manager, parent, initialize);
}

void CContainerUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    // Children get the effective visibility, not the argument, so a container hidden by its own
    // parent keeps its children hidden too.
    for (CControlUI* child : items_) child->SetParentVisible(IsVisible());
}

void CContainerUI::SetParentVisible(bool visible)
{
    CControlUI::SetParentVisible(visible);
    for (CControlUI* child : items_) child->SetParentVisible(IsVisible());
}

RECT CContainerUI::InnerRect() const
{
    // The inset shrinks each side inward; for example a rect of 0,0,200,100 with an inset of 10 on
    // every side gives 10,10,190,90.
    return RECT{rect_.left + inset_.left, rect_.top + inset_.top, rect_.right - inset_.right,
                rect_.bottom - inset_.bottom};
}

SIZE CContainerUI::WantedSize(const CControlUI& child)
{
    // A positive fixed size wins on each axis; otherwise the limit from GetMaxWidth or
    // GetMaxHeight is used.
    return SIZE{child.GetFixedWidth() > 0 ? child.GetFixedWidth() : child.GetMaxWidth(),
                child.GetFixedHeight() > 0 ? child.GetFixedHeight() : child.GetMaxHeight()};
}

bool CContainerUI::PlaceIfFloat(CControlUI* child, int index)
{
    // A float child is placed from its own ratios and is skipped by the normal layout, which is
    // why SetRect continues when this returns true.
    if (!child->IsFloat()) return false;
    SetFloatPos(index);
    return true;
}

void CContainerUI::SetFloatPos(int index)
{
    CControlUI* child = GetItemAt(index);
    if (child == nullptr || !child->IsFloat()) return;
    // The float rect is relative to this container's size; the child's SetRect adds the parent's
    // origin.
    child->SetRect(child->GetFloatRect(GetWidth(), GetHeight()), false);
}

void CContainerUI::SetRect(const RECT& rect, bool invalidate)
{
    CControlUI::SetRect(rect, invalidate);
    const RECT inner = InnerRect();
    // Each visible non-float child is put at the inner top-left, sized to the inner area within
    // its limits. For example, an inner width of 200 with a max of 150 and a min of 50 gives 150,
    // and an inner width of 20 gives 50.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = items_[static_cast<std::size_t>(i)];
        if (!child->IsVisible() || PlaceIfFloat(child, i)) continue;
        const int width = child->LimitWidth(inner.right - inner.left);
        const int height = child->LimitHeight(inner.bottom - inner.top);
        child->SetRect(RECT{inner.left, inner.top, inner.left + width, inner.top + height}, false);
    }
}

CControlUI* CContainerUI::Find(FindVisitor visitor, void* data, UINT flags)
{
    // With FindHitTest, data must point to a POINT in the same coordinates as rect_.
    const bool hitTest = (flags & FindHitTest) != 0;
    if ((flags & FindVisible) != 0 && !IsVisible()) return nullptr;
    if ((flags & FindEnabled) != 0 && !IsEnabled()) return nullptr;
    if (hitTest && !::PtInRect(&rect_, *static_cast<POINT*>(data))) return nullptr;
    // With FindUpdateTest, a visitor hit on this container prunes the whole subtree instead of
    // returning it.
    if ((flags & FindUpdateTest) != 0 && visitor(this, data) != nullptr) return nullptr;
    // A container that ignores the mouse still lets the search into its children.
    const bool offerSelf = !hitTest || mouseEnabled_;
    if ((flags & FindMeFirst) != 0 && offerSelf) {
        if (CControlUI* found = visitor(this, data)) return found;
    }
    // The cover is searched before the children, so it takes points over them.
    if (cover_) {
        if (CControlUI* found = cover_->Find(visitor, data, flags)) return found;
    }
    if (!hitTest || mouseChildEnabled_) {
        const RECT inner = InnerRect();
        const auto accept = [&](CControlUI* child) -> CControlUI* {
            CControlUI* found = child->Find(visitor, data, flags);
            if (found == nullptr) return nullptr;
            // A non-float child's hit only counts if the point also falls inside the inset area;
            // float children may be hit anywhere inside the container.
            if (!hitTest || found->IsFloat() || ::PtInRect(&inner, *static_cast<POINT*>(data))) return found;
            return nullptr;
        };
        // Top-first walks the list from the end, matching the later-drawn-on-top paint order.
        if ((flags & FindTopFirst) != 0) {
            for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
                if (CControlUI* found = accept(*it)) return found;
            }
        } else {
            for (CControlUI* child : items_) {
                if (CControlUI* found = accept(child)) return found;
            }
        }
    }
    // Without FindMeFirst the container is offered last, so any child hit wins over the container
    // itself.
    if ((flags & FindMeFirst) == 0 && offerSelf) return visitor(this, data);
    return nullptr;
}

bool CContainerUI::PaintSelf(HDC dc, CControlUI* stop)
{
    // The outer clip keeps the container's own layers inside paintRect_, which the base Paint has
    // just set.
    const CRenderClip clip(dc, paintRect_);
    CControlUI::PaintSelf(dc, stop);
    const RECT inner = InnerRect();
    RECT childArea;
    // If the dirty area misses the inset area, no child can need painting, but the paint still
    // goes on to siblings.
    if (!::IntersectRect(&childArea, &paintRect_, &inner)) return true;
    CRenderClip childClip(dc, childArea);
    const RECT paint = paintRect_;
    for (CControlUI* child : items_) {
        RECT common;
        // Hidden children and children outside the dirty area are skipped without any call.
        if (!child->IsVisible() || !::IntersectRect(&common, &paint, &child->GetRect())) continue;
        if (child->IsFloat()) {
            if (!::IntersectRect(&common, &rect_, &child->GetRect())) continue;
            // A float child may reach outside the inset, as far as the container.
            childClip.UsePrevious();
            const bool goOn = child->Paint(dc, paint, stop);
            childClip.UseOwn();
            // A false result means the stop control was reached, and it ends the whole paint.
            if (!goOn) return false;
        } else {
            if (!::IntersectRect(&common, &inner, &child->GetRect())) continue;
            if (!child->Paint(dc, paint, stop)) return false;
        }
    }
    return true;
}

void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring n = name;
    // Only these two raw values are remembered, so that Rescale can reapply them at a new scale.
    if (n == L"inset" || n == L"childpadding") RememberScaled(name, value);
    if (n == L"inset") {
        SetInset(Scale().Apply(ParseRect(value)));
    } else if (n == L"childpadding") {
        SetChildPadding(Scale().Apply(static_cast<int>(std::wcstol(value, nullptr, 10))));
    } else if (n == L"childalign") {
        const std::wstring v = value;
        // An unknown alignment word is ignored and leaves the old value.
        if (v == L"left") SetChildAlign(AlignLeft);
        else if (v == L"center") SetChildAlign(AlignCenter);
        else if (v == L"right") SetChildAlign(AlignRight);
    } else if (n == L"childvalign") {
        const std::wstring v = value;
        if (v == L"top") SetChildVAlign(AlignTop);
        else if (v == L"vcenter") SetChildVAlign(AlignVCenter);
        else if (v == L"bottom") SetChildVAlign(AlignBottom);
    } else if (n == L"mousechild") {
        SetMouseChildEnabled(ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetInset(const RECT& inset)
{
    inset_ = inset;
    RequestLayout();
}

void CContainerUI::SetChildPadding(int padding)
{
    childPadding_ = padding;
    RequestLayout();
}

void CContainerUI::SetChildAlign(int align)
{
    childAlign_ = align;
    RequestLayout();
}

void CContainerUI::SetChildVAlign(int align)
{
    childVAlign_ = align;
    RequestLayout();
}

void CContainerUI::SetAutoDestroy(bool on)
{
    autoDestroy_ = on;
}

void CContainerUI::SetDelayedDestroy(bool on)
{
    delayedDestroy_ = on;
}

void CContainerUI::SetMouseChildEnabled(bool enabled)
{
    mouseChildEnabled_ = enabled;
}

} // namespace SkinUI
