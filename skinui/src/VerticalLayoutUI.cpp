/*
 * Lays out the visible, non-floating children of a vertical container one under another inside its
 * inner rectangle. SetRect runs two passes over the same children. The first measures each child,
 * sums the heights that are fixed plus every padding and gap, and counts the children that measure
 * zero height. The second places the children top to bottom. Each zero-height child gets an equal
 * share of what is left, and the last of them takes the remainder.
 */
#include "SkinUI/VerticalLayoutUI.h"

#include <algorithm>
#include <cwchar>

namespace SkinUI {

const wchar_t* CVerticalLayoutUI::ClassName() const
{
    return L"VerticalLayout";
}

void* CVerticalLayoutUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"VerticalLayout") == 0) return this;
    return CContainerUI::CastTo(name);
}

void CVerticalLayoutUI::SetRect(const RECT& rect, bool invalidate)
{
    CControlUI::SetRect(rect, invalidate);
    // With no children there is nothing to measure, and the divisions below never run.
    if (items_.empty()) return;
    const RECT inner = InnerRect();
    const SIZE available = {inner.right - inner.left, inner.bottom - inner.top};

    // First pass: the height the children with a height take, and how many
    // share the rest.
    int adjustable = 0;
    int fixedTotal = 0;
    int laidOut = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = items_[static_cast<std::size_t>(i)];
        // Floating children are left to PlaceIfFloat and add neither height nor a gap.
        if (!child->IsVisible() || PlaceIfFloat(child, i)) continue;
        const RECT& padding = child->GetPadding();
        const SIZE wanted = WantedSize(*child);
        SIZE size = child->Measure(SIZE{std::min<LONG>(wanted.cx, available.cx - padding.left - padding.right),
                                        std::min<LONG>(wanted.cy, available.cy)});
        // A measured height of zero marks a child that shares the leftover space; its paddings
        // still count toward fixedTotal.
        if (size.cy == 0) {
            ++adjustable;
        } else {
            size.cy = child->LimitHeight(size.cy);
        }
        fixedTotal += padding.top + padding.bottom + size.cy;
        ++laidOut;
    }
    // One childPadding_ gap goes between each pair of laid-out children, so three children add two
    // gaps.
    fixedTotal += (laidOut - 1) * childPadding_;
    int expand = 0;
    // Integer division drops the remainder here; the last adjustable child picks it up in the
    // second pass.
    if (adjustable > 0) expand = std::max<int>(0, (available.cy - fixedTotal) / adjustable);

    // Second pass: place them; the last adjustable child takes what is left.
    int y = inner.top;
    int remainingHeight = available.cy;
    int remainingFixed = fixedTotal;
    int placed = 0;
    int adjusted = 0;
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || child->IsFloat()) continue;
        ++placed;
        const RECT& padding = child->GetPadding();
        remainingHeight -= padding.top;
        remainingFixed -= padding.top + padding.bottom;
        if (placed > 1) remainingFixed -= childPadding_;
        const SIZE wanted = WantedSize(*child);
        const int widthLimit = std::min<int>(wanted.cx, available.cx - padding.left - padding.right);
        // The height limit passed here is remainingHeight, the space still free below this point,
        // not the full height.
        const SIZE size = child->Measure(SIZE{widthLimit, std::min<LONG>(wanted.cy, remainingHeight)});
        int height = 0;
        if (size.cy != 0) {
            height = child->LimitHeight(size.cy);
            remainingFixed -= height;
        } else {
            ++adjusted;
            // Worked example with no paddings, gaps or height limits: 301 px holds an adjustable
            // child, a 120 px child and another adjustable child. Then expand = (301-120)/2 = 90,
            // the first child gets 90, and the last gets 301-90-120 = 91.
            height = adjusted == adjustable ? std::max<int>(0, remainingHeight - padding.bottom - remainingFixed)
                                            : expand;
            height = child->LimitHeight(height);
        }
        // A max width of zero means the full padded width. The result is clamped to 0..widthLimit
        // and then raised to the minimum width.
        int width = child->GetMaxWidth();
        if (width == 0) width = available.cx - padding.left - padding.right;
        width = std::max(std::min(std::max(width, 0), widthLimit), child->GetMinWidth());

        int x = inner.left + padding.left;
        if (childAlign_ == AlignCenter) {
            // Centring uses the midpoint of the inner rectangle and ignores the child's left and
            // right padding.
            x = (inner.left + inner.right) / 2 - width / 2;
        } else if (childAlign_ == AlignRight) {
            x = inner.right - padding.right - width;
        }
        child->SetRect(RECT{x, y + padding.top, x + width, y + padding.top + height}, false);
        y += height + padding.top + padding.bottom + childPadding_;
        remainingHeight -= height + padding.bottom + childPadding_;
    }
}

} // namespace SkinUI
