#pragma once

#include "SkinUI/ContainerUI.h"

namespace SkinUI {

// Stacks its children top to bottom; children without a height share the
// height the others leave, the last of them taking the remainder.
class CVerticalLayoutUI : public CContainerUI {
public:
    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    void SetRect(const RECT& rect, bool invalidate = true) override;
};

} // namespace SkinUI
