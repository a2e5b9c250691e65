/*
 * Identifies this control as "CheckBox" in both its class name and its type cast, and defers every
 * other cast to COptionUI.
 */
#include "SkinUI/CheckBoxUI.h"

#include <cwchar>

namespace SkinUI {

const wchar_t* CCheckBoxUI::ClassName() const
{
    return L"CheckBox";
}

void* CCheckBoxUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"CheckBox") == 0) return this;
    return COptionUI::CastTo(name);
}

} // namespace SkinUI
