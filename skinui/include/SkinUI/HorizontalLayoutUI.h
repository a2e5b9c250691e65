#pragma once

#include "SkinUI/ContainerUI.h"

namespace SkinUI {

// Places its children left to right; children without a width share the
// width the others leave, the last of them taking the remainder.
class CHorizontalLayoutUI : public CContainerUI {
public:
    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    void SetRect(const RECT& rect, bool invalidate = true) override;
};

} // namespace SkinUI
