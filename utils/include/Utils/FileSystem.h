#pragma once

#include <string>

namespace Utils {

// Creates every folder along path, left to right. false at once for a path
// longer than 260 characters, or as soon as one creation fails.
bool CreateDirectories(const std::wstring& path);

// Deletes a folder with everything in it; true when nothing is left. Each
// entry is opened as itself, without following links, and judged on that
// open handle: junctions and directory links inside (or path itself, when it
// is one) are removed as links, and what they point to is never entered, even
// when a folder is swapped for a link while the tree is being deleted.
bool RemoveDirectoryTree(const std::wstring& path);

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);

// The running executable's full path and its folder (no trailing backslash).
std::wstring ModulePath();
std::wstring ModuleFolder();

} // namespace Utils
