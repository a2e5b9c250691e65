#pragma once

#include "SkinUI/ControlUI.h"
#include "SkinUI/IContainerUI.h"

#include <initializer_list>

namespace SkinUITest {

// A control of class T with an attribute list applied (name="value" ...).
template <typename T>
T* Make(const wchar_t* attributes = L"")
{
    T* control = new T;
    control->ApplyAttributes(attributes);
    return control;
}

// Adds children to a container and returns it.
template <typename T>
T* With(T* container, std::initializer_list<SkinUI::CControlUI*> children)
{
    for (SkinUI::CControlUI* child : children) container->Add(child);
    return container;
}

} // namespace SkinUITest
