#pragma once

#include "SkinUI/LabelUI.h"

namespace SkinUI {

// The "Text" of the skin vocabulary: a label whose text is marked up
// (bold, italic, underline, colours, fonts, line breaks) and wraps.
class CTextUI : public CLabelUI {
public:
    CTextUI();

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
};

} // namespace SkinUI
