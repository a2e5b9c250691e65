/*
 * Lays out a horizontal container's visible, non-floating children from left to right inside its
 * inner rectangle. A first pass adds up the widths of children whose fixed width measures to
 * something, plus all paddings and the gaps between children, and counts the children that share
 * the rest. A second pass places each child. Each sharer gets an equal share, and the last sharer
 * takes whatever width is left, so rounding loss ends up there. Each child is sized and aligned
 * vertically by the container's vertical alignment. In the first pass, children for which
 * PlaceIfFloat returns true are skipped.
 */
#include "SkinUI/HorizontalLayoutUI.h"

#include <algorithm>
#include <cwchar>

namespace SkinUI {

const wchar_t* CHorizontalLayoutUI::ClassName() const
{
    return L"HorizontalLayout";
}

void* CHorizontalLayoutUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"HorizontalLayout") == 0) return this;
    return CContainerUI::CastTo(name);
}

void CHorizontalLayoutUI::SetRect(const RECT& rect, bool invalidate)
{
    CControlUI::SetRect(rect, invalidate);
    // With no children, only the control's own rectangle is set.
    if (items_.empty()) return;
    const RECT inner = InnerRect();
    const SIZE available = {inner.right - inner.left, inner.bottom - inner.top};

    // First pass: the width the children with a width take, and how many
    // share the rest. A child without a fixed width always shares.
    int adjustable = 0;
    int fixedTotal = 0;
    int laidOut = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* child = items_[static_cast<std::size_t>(i)];
        if (!child->IsVisible() || PlaceIfFloat(child, i)) continue;
        const RECT& padding = child->GetPadding();
        int width = 0;
        if (child->GetFixedWidth() == 0) {
            ++adjustable;
        } else {
            const SIZE wanted = WantedSize(*child);
            const SIZE size =
                child->Measure(SIZE{std::min<LONG>(wanted.cx, available.cx),
                                    std::min<LONG>(wanted.cy, available.cy - padding.top - padding.bottom)});
            // A child with a fixed width that measures to zero also joins the sharers.
            if (size.cx == 0) {
                ++adjustable;
            } else {
                width = child->LimitWidth(size.cx);
            }
        }
        fixedTotal += padding.left + padding.right + width;
        ++laidOut;
    }
    // Only the gaps between laid-out children count: three children add two childPadding_ gaps.
    fixedTotal += (laidOut - 1) * childPadding_;
    int expand = 0;
    // For example, 300 pixels available, a fixed total of 100 and two sharers give each sharer
    // 100. The share is clamped at zero when the fixed widths already overflow.
    if (adjustable > 0) expand = std::max<int>(0, (available.cx - fixedTotal) / adjustable);

    // Second pass: place them; the last adjustable child takes what is left.
    int x = inner.left;
    int remainingWidth = available.cx;
    // remainingFixed tracks the fixed widths and paddings still to come to the right of the
    // current child, so the last sharer leaves room for them.
    int remainingFixed = fixedTotal;
    int placed = 0;
    int adjusted = 0;
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || child->IsFloat()) continue;
        ++placed;
        const RECT& padding = child->GetPadding();
        remainingWidth -= padding.left;
        remainingFixed -= padding.left + padding.right;
        if (placed > 1) remainingFixed -= childPadding_;
        const SIZE wanted = WantedSize(*child);
        const int heightLimit = std::min<int>(wanted.cy, available.cy - padding.top - padding.bottom);
        const SIZE size = child->Measure(SIZE{std::min<LONG>(wanted.cx, remainingWidth), heightLimit});
        int width = 0;
        if (child->GetFixedWidth() != 0 && size.cx != 0) {
            width = child->LimitWidth(size.cx);
            remainingFixed -= width;
        } else {
            ++adjusted;
            // For example, with remainingWidth 150, padding.right 0 and remainingFixed 40, the
            // last sharer gets 110, and LimitWidth may still change it.
            width = adjusted == adjustable ? std::max<int>(0, remainingWidth - padding.right - remainingFixed)
                                           : expand;
            width = child->LimitWidth(width);
        }
        int height = child->GetMaxHeight();
        if (height == 0) height = available.cy - padding.top - padding.bottom;
        // The height is the max height, or the free height when none is set, capped by the wanted
        // height and the room. The min height is applied last, so it wins over the cap.
        height = std::max(std::min(std::max(height, 0), heightLimit), child->GetMinHeight());

        int y = inner.top + padding.top;
        if (childVAlign_ == AlignVCenter) {
            y = (inner.top + inner.bottom) / 2 - height / 2;
        } else if (childVAlign_ == AlignBottom) {
            y = inner.bottom - padding.bottom - height;
        }
        child->SetRect(RECT{x + padding.left, y, x + padding.left + width, y + height}, false);
        x += width + padding.left + padding.right + childPadding_;
        // remainingWidth loses this child's width, right padding and gap here. The left padding
        // was taken off before measuring.
        remainingWidth -= width + padding.right + childPadding_;
    }
}

} // namespace SkinUI
