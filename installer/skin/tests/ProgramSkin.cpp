/*
 * Lets the tests read the installer's skin from this executable's own resources.
 * UseProgramSkinArchive gives the toolkit the executable's module and the 7z archive resource, and
 * it must run before any skin file is loaded. ProgramResource returns raw resource bytes from the
 * same module.
 */
#include "ProgramSkin.h"

#include "InstallerResourceIds.h"
#include "SkinUI/ResourceSettings.h"

#include <windows.h>

namespace SkinPackageTest {

const wchar_t* const kSkinFiles[6] = {
    L"MainWnd.xml", L"MessageBox1Wnd.xml", L"MessageBox2Wnd.xml",
    L"InstalledPathTipWnd.xml", L"NetworkTipWnd.xml", L"ExitTipWnd.xml",
};

bool UseProgramSkinArchive()
{
    SkinUI::CResourceSettings::SetInstance(::GetModuleHandleW(nullptr));
    SkinUI::CResourceSettings::SetUse7z(true);
    return SkinUI::CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(IDR_MELVANE_SKIN_ARCHIVE));
}

const void* ProgramResource(const wchar_t* id, const wchar_t* type, std::size_t& size)
{
    // size stays 0 when the resource is not found or fails to load, so callers can test either the
    // pointer or the size.
    size = 0;
    HRSRC found = ::FindResourceW(nullptr, id, type);
    HGLOBAL loaded = found != nullptr ? ::LoadResource(nullptr, found) : nullptr;
    if (loaded == nullptr)
        return nullptr;
    size = ::SizeofResource(nullptr, found);
    return ::LockResource(loaded);
}

} // namespace SkinPackageTest
