#include "ResumeData.h"

#include "Utils/Digest.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr size_t kDigestLength = 32;
constexpr const wchar_t* kValidator = L".validator";
constexpr const wchar_t* kSuffixes[] = {L".part0", L".part1", kValidator};
// More than a validator may hold (CurlEasy::kMaxValidator).
constexpr DWORD kValidatorBytes = 512;

bool IsDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// Whether name is a digest followed by one of the suffixes.
bool IsDataName(const wchar_t* name)
{
    const size_t length = std::wcslen(name);
    if (length <= kDigestLength || !std::all_of(name, name + kDigestLength, IsDigit)) return false;
    return std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                       [name](const wchar_t* suffix) { return std::wcscmp(name + kDigestLength, suffix) == 0; });
}

std::string ReadValidator(const std::wstring& path)
{
    Utils::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char text[kValidatorBytes];
    DWORD read = 0;
    if (!file || !::ReadFile(file.Get(), text, sizeof(text), &read, nullptr)) return {};
    return std::string(text, read);
}

} // namespace

bool ResumeData::Adopt(const std::string& realUrl, const std::string& validator)
{
    digest_.clear();
    const std::string md5 = Utils::ExtractUrlMd5(realUrl);
    if (folder_.empty() || md5.size() != kDigestLength) return false;
    std::wstring digest;
    for (const char c : md5) {
        const wchar_t lower = c >= 'A' && c <= 'F' ? static_cast<wchar_t>(c - 'A' + 'a') : static_cast<wchar_t>(c);
        // The digest names files: nothing but hexadecimal digits.
        if (!IsDigit(lower)) return false;
        digest += lower;
    }
    digest_ = digest;

    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsDataName(found.cFileName) &&
                digest_.compare(0, kDigestLength, found.cFileName, kDigestLength) != 0) {
                ::DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }

    if (ReadValidator(Path(kValidator)) != validator) {
        // Bytes of another copy of the package, or of one the server named
        // no validator for: not a beginning of this one.
        Forget();
        if (!validator.empty()) {
            Utils::UniqueHandle file(::CreateFileW(Path(kValidator).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            if (file) ::WriteFile(file.Get(), validator.data(), static_cast<DWORD>(validator.size()), &written, nullptr);
        }
    }
    return true;
}

std::wstring ResumeData::Path(const wchar_t* suffix) const
{
    return folder_ + L"\\" + digest_ + suffix;
}

void ResumeData::Forget() const
{
    if (!Kept()) return;
    for (const wchar_t* suffix : kSuffixes) ::DeleteFileW(Path(suffix).c_str());
}
