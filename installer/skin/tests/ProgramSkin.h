#pragma once

#include <cstddef>

namespace SkinPackageTest {

// The six skin files under the names the windows ask for them by.
extern const wchar_t* const kSkinFiles[6];

// Points the toolkit at the skin archive in this program's own resources,
// as the installer does at start-up; false when the resource is missing.
bool UseProgramSkinArchive();

// The bytes of a resource of this program; nullptr when there is none.
const void* ProgramResource(const wchar_t* id, const wchar_t* type, std::size_t& size);

} // namespace SkinPackageTest
