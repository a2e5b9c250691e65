/*
 * A button built on a frame sequence control that answers to the class name SequenceButton. While
 * it is pushed, it paints its text shifted by an extra offset, and leaves its layout padding
 * unchanged.
 */
#include "SkinUI/SequenceButtonUI.h"

#include <cwchar>

namespace SkinUI {

CSequenceButtonUI::CSequenceButtonUI() : CSequenceControl<CButtonUI>(60, true) {}

const wchar_t* CSequenceButtonUI::ClassName() const
{
    return L"SequenceButton";
}

void* CSequenceButtonUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"SequenceButton") == 0) return this;
    return CButtonUI::CastTo(name);
}

void CSequenceButtonUI::SetTextOffset(const RECT& offset)
{
    textOffset_ = offset;
    Invalidate();
}

void CSequenceButtonUI::PaintTextContent(HDC dc)
{
    const RECT& o = textOffset_;
    // Without the pushed state, or with an all-zero offset, the text paints exactly as on a plain
    // button.
    if ((state_ & kPushed) == 0 || (o.left == 0 && o.top == 0 && o.right == 0 && o.bottom == 0)) {
        CButtonUI::PaintTextContent(dc);
        return;
    }
    // The offset is added to the padding only for this one paint, then the padding is put back, so
    // later layout and paints see the real padding. For example, padding 4,2,4,2 with offset
    // 1,1,-1,-1 paints the text with 5,3,3,1.
    const RECT padding = textPadding_;
    textPadding_ = RECT{padding.left + o.left, padding.top + o.top, padding.right + o.right, padding.bottom + o.bottom};
    CButtonUI::PaintTextContent(dc);
    textPadding_ = padding;
}

} // namespace SkinUI
