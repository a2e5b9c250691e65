#pragma once

#include "SkinUI/OptionUI.h"

namespace SkinUI {

// An option with its own class name; without a group a click toggles it.
class CCheckBoxUI : public COptionUI {
public:
    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
};

} // namespace SkinUI
