/*
 * Names resume files "<folder>\<md5>.<8 hex digits>" after the URL's digest and a 32-bit FNV-1a
 * hash of the validator, so a changed validator gives a new name. Adopt also deletes data files in
 * the folder whose names differ. Path then appends suffixes such as ".part0" to that base.
 */
#include "ResumeData.h"

#include "Utils/Digest.h"
#include "Utils/Text.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>

namespace {

constexpr size_t kDigestLength = 32;
// "<md5>.<hash>"
constexpr size_t kNameLength = kDigestLength + 9;

bool IsDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// Whether name is "<md5>.<hash>.part0" or "<md5>.<hash>.part1".
bool IsDataName(const wchar_t* name)
{
    // A shorter name ends in its null, which is neither.
    for (size_t i = 0; i < kNameLength; ++i) {
        if (i == kDigestLength ? name[i] != L'.' : !IsDigit(name[i])) return false;
    }
    return std::wcscmp(name + kNameLength, L".part0") == 0 || std::wcscmp(name + kNameLength, L".part1") == 0;
}

} // namespace

bool ResumeData::Adopt(const std::string& realUrl, const char* validator)
{
    base_.clear();
    const std::string md5 = Utils::ExtractUrlMd5(realUrl);
    if (folder_.empty() || md5.size() != kDigestLength) return false;
    // An empty validator leaves the hash at its starting value.
    uint32_t hash = 2166136261u;
    for (const char* c = validator; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    wchar_t path[MAX_PATH];
    if (Utils::FormatWide(path, MAX_PATH, L"%ls\\%hs.%08x", folder_.c_str(), md5.c_str(), hash) < 0) return false;
    // name points just past the folder and its backslash, at the file name part of the buffer.
    wchar_t* const name = path + folder_.size() + 1;
    // Lowercased so the digest check and the name comparisons below see only lowercase digits.
    _wcslwr(name);
    // The digest names files: nothing but hexadecimal digits.
    for (size_t i = 0; i < kDigestLength; ++i) {
        if (!IsDigit(name[i])) return false;
    }
    base_ = path;

    // The same buffer is reused, first for the search pattern, then for each name to delete.
    const size_t room = MAX_PATH - (name - path);
    Utils::FormatWide(name, room, L"*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    do {
        // Only data files whose first kNameLength characters differ from this base are deleted;
        // this download's own files stay.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsDataName(found.cFileName) &&
            std::wcsncmp(found.cFileName, base_.c_str() + (name - path), kNameLength) != 0 &&
            Utils::FormatWide(name, room, L"%ls", found.cFileName) >= 0) {
            ::DeleteFileW(path);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

std::wstring ResumeData::Path(const wchar_t* suffix) const
{
    return base_ + suffix;
}
