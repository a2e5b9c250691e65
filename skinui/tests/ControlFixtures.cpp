/*
 * Builds attribute text for control tests: image paths under the controls folder beside the test
 * module, and name="value" pairs that each end with the space separating list entries.
 */
#include "ControlFixtures.h"

#include "Utils/FileSystem.h"

namespace SkinUITest {

std::wstring ControlImage(const wchar_t* name)
{
    return Utils::ModuleFolder() + L"\\controls\\" + name;
}

std::wstring Attribute(const wchar_t* name, const std::wstring& value)
{
    return std::wstring(name) + L"=\"" + value + L"\" ";
}

std::wstring ImageAttribute(const wchar_t* name, const wchar_t* image)
{
    return Attribute(name, ControlImage(image));
}

} // namespace SkinUITest
