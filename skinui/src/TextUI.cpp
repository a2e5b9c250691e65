/*
 * A label variant named "Text" that word-wraps by default and shows HTML markup; a cast to "Text"
 * succeeds here, and other names go to the label base.
 */
#include "SkinUI/TextUI.h"

#include <cwchar>

namespace SkinUI {

CTextUI::CTextUI()
{
    textStyle_ = DT_WORDBREAK;
    showHtml_ = true;
}

const wchar_t* CTextUI::ClassName() const
{
    return L"Text";
}

void* CTextUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Text") == 0) return this;
    return CLabelUI::CastTo(name);
}

} // namespace SkinUI
