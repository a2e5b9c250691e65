#include "SkinUI/DisplayScale.h"

namespace SkinUI {

int CDisplayScale::Apply(int value) const
{
    return percent_ == 100 ? value : ::MulDiv(value, percent_, 100);
}

SIZE CDisplayScale::Apply(SIZE value) const
{
    return SIZE{Apply(static_cast<int>(value.cx)), Apply(static_cast<int>(value.cy))};
}

POINT CDisplayScale::Apply(POINT value) const
{
    return POINT{Apply(static_cast<int>(value.x)), Apply(static_cast<int>(value.y))};
}

RECT CDisplayScale::Apply(const RECT& value) const
{
    return RECT{Apply(static_cast<int>(value.left)), Apply(static_cast<int>(value.top)),
                Apply(static_cast<int>(value.right)), Apply(static_cast<int>(value.bottom))};
}

const CDisplayScale& CDisplayScale::Identity()
{
    static const CDisplayScale identity;
    return identity;
}

} // namespace SkinUI
