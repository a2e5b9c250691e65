/*
 * A container that shows one page at a time. selected_ holds the shown page's index, or -1 when
 * none is shown, and the other pages are hidden. Add, Remove and SelectItem keep selected_ on the
 * same page as indices shift. Only the selected page is laid out, inside the inner rect less its
 * own padding.
 */
#include "SkinUI/TabLayoutUI.h"

#include "SkinUI/UIManager.h"

#include <algorithm>
#include <cwchar>

namespace SkinUI {

const wchar_t* CTabLayoutUI::ClassName() const
{
    return L"TabLayout";
}

void* CTabLayoutUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"TabLayout") == 0) return this;
    return CContainerUI::CastTo(name);
}

bool CTabLayoutUI::Add(CControlUI* control)
{
    return AddAt(control, GetCount());
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index)
{
    if (!CContainerUI::AddAt(control, index)) return false;
    // The first visible page added while nothing is selected becomes the selection and stays
    // visible; any other page is hidden. Inserting at or before the selection shifts it: with
    // selected 2, inserting at 1 makes it 3.
    if (selected_ == -1 && control->IsVisible()) {
        selected_ = index;
    } else {
        if (index <= selected_) ++selected_;
        control->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control)
{
    const int index = GetItemIndex(control);
    // An unknown control or a refused removal returns false and leaves selected_ unchanged.
    if (index < 0 || !CContainerUI::RemoveAt(index)) return false;
    if (index < selected_) {
        --selected_;
    } else if (index == selected_) {
        // The page before takes the place of the one removed.
        selected_ = -1;
        // selected_ is reset first so SelectItem does not return early on a matching index.
        // Removing selected page 2 selects page 1; removing page 0 selects the new page 0, without
        // notifying.
        if (GetCount() > 0) SelectItem(std::max(0, index - 1), false);
    }
    return true;
}

void CTabLayoutUI::RemoveAll()
{
    selected_ = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool notify)
{
    if (index < 0 || index >= GetCount()) return false;
    // Reselecting the shown page succeeds without refocusing, relayout or notify.
    if (index == selected_) return true;
    const int old = selected_;
    selected_ = index;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* page = items_[static_cast<std::size_t>(i)];
        if (i == index) {
            page->SetVisible(true);
            page->Focus();
        } else {
            page->SetVisible(false);
        }
    }
    RequestParentLayout();
    if (manager_ != nullptr) {
        manager_->SetNextTabControl();
        // wParam carries the new index and lParam the previous one, which is -1 when nothing was
        // selected.
        if (notify) manager_->SendNotify(this, L"tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool notify)
{
    const int index = GetItemIndex(control);
    return index >= 0 && SelectItem(index, notify);
}

void CTabLayoutUI::SetRect(const RECT& rect, bool invalidate)
{
    CControlUI::SetRect(rect, invalidate);
    const RECT inner = InnerRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = items_[static_cast<std::size_t>(i)];
        // Hidden pages, pages that PlaceIfFloat handles, and unselected pages get no rect here.
        if (!child->IsVisible() || PlaceIfFloat(child, i) || i != selected_) continue;
        const RECT& padding = child->GetPadding();
        const SIZE space = {inner.right - inner.left - padding.left - padding.right,
                            inner.bottom - inner.top - padding.top - padding.bottom};
        const SIZE size = child->Measure(space);
        // A zero measured size means the page fills the space: an inner width of 200 with padding
        // 10 and 10 gives 180, which LimitWidth may clamp, and negative space becomes 0.
        const int width = child->LimitWidth(size.cx != 0 ? size.cx : std::max<int>(0, space.cx));
        const int height = child->LimitHeight(size.cy != 0 ? size.cy : std::max<int>(0, space.cy));
        const int x = inner.left + padding.left;
        const int y = inner.top + padding.top;
        child->SetRect(RECT{x, y, x + width, y + height}, false);
    }
}

void CTabLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (std::wcscmp(name, L"selectedid") == 0) {
        // Parsed as decimal: text that is not a number selects page 0, and an index out of range
        // leaves the selection alone. The pages must already be present, which is why SkinBuilder
        // parses children before attributes.
        SelectItem(static_cast<int>(std::wcstol(value, nullptr, 10)));
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

} // namespace SkinUI
