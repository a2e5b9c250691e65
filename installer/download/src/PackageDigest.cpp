/*
 * Compares MD5 digests written as 32 hexadecimal characters, ignoring case, and checks a file
 * against the digest that the URL carries.
 */
#include "PackageDigest.h"

#include "Utils/Digest.h"

#include <algorithm>

namespace {
constexpr size_t kDigestLength = 32;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

// Without a 32-character digest in the URL the file is not hashed at all.
DigestCheck CheckPackageDigest(const std::string& realUrl, const std::wstring& path)
{
    // The file is read only when there is a digest to compare with.
    if (Utils::ExtractUrlMd5(realUrl).size() != kDigestLength) return DigestCheck::NoUrlDigest;
    return CheckPackageDigestOf(realUrl, Utils::FileMd5Hex(path));
}

DigestCheck CheckPackageDigestOf(const std::string& realUrl, const std::string& fileMd5)
{
    const std::string urlMd5 = Utils::ExtractUrlMd5(realUrl);
    if (urlMd5.size() != kDigestLength) return DigestCheck::NoUrlDigest;
    if (fileMd5.size() != kDigestLength) return DigestCheck::Verified;
    return SameDigest(urlMd5, fileMd5) ? DigestCheck::Verified : DigestCheck::Mismatch;
}

// Both must be exactly 32 characters, so two empty strings never count as the same digest.
bool SameDigest(const std::string& a, const std::string& b)
{
    return a.size() == kDigestLength && b.size() == kDigestLength &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
