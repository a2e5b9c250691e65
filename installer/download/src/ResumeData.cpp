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
constexpr const wchar_t* kSuffixes[] = {L".part0", L".part1"};

bool IsDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// Whether name is "<md5>.<hash>" followed by one of the suffixes.
bool IsDataName(const wchar_t* name)
{
    if (std::wcslen(name) <= kNameLength) return false;
    for (size_t i = 0; i < kNameLength; ++i) {
        if (i == kDigestLength ? name[i] != L'.' : !IsDigit(name[i])) return false;
    }
    for (const wchar_t* suffix : kSuffixes) {
        if (std::wcscmp(name + kNameLength, suffix) == 0) return true;
    }
    return false;
}

} // namespace

bool ResumeData::Adopt(const std::string& realUrl, const char* validator)
{
    base_.clear();
    const std::string md5 = Utils::ExtractUrlMd5(realUrl);
    if (folder_.empty() || md5.size() != kDigestLength) return false;
    wchar_t name[kNameLength + 1];
    for (size_t i = 0; i < kDigestLength; ++i) {
        const char c = md5[i];
        name[i] = c >= 'A' && c <= 'F' ? static_cast<wchar_t>(c - 'A' + 'a') : static_cast<wchar_t>(c);
        // The digest names files: nothing but hexadecimal digits.
        if (!IsDigit(name[i])) return false;
    }
    uint32_t hash = 2166136261u;
    for (const char* c = validator; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    Utils::FormatWide(name + kDigestLength, kNameLength + 1 - kDigestLength, L".%08x", hash);
    base_ = folder_ + L"\\" + name;

    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsDataName(found.cFileName) &&
            std::wcsncmp(found.cFileName, name, kNameLength) != 0) {
            ::DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

std::wstring ResumeData::Path(const wchar_t* suffix) const
{
    return base_ + suffix;
}
