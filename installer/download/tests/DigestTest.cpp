/*
 * Tests the digest helpers. ExtractUrlMd5 takes the URL segment that may carry the package's md5,
 * FileMd5Hex and HashFile hash a whole file or a prefix of it, and CheckPackageDigest compares the
 * two. Each FileDigest test writes its contents to fresh files in a temporary folder.
 */
#include "PackageDigest.h"
#include "DownloadTestSupport.h"
#include "TempFolder.h"

#include "Utils/Digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Digest, ExtractsTheSecondToLastSegment)
{
    // The segment before the last slash comes back unchecked. A bare host name counts as that
    // segment, a query gets no special treatment, and input without two slashes gives an empty
    // result.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/d/0123456789abcdef0123456789abcdef/setup.exe", "0123456789abcdef0123456789abcdef"},
        {"http://h/0123456789ABCDEF0123456789ABCDEF/setup.exe", "0123456789ABCDEF0123456789ABCDEF"},
        {"http://h/d/DIGEST/", "DIGEST"},
        {"http://host/setup.exe", "host"},
        {"http://h/a/b?x=1/2", "b?x=1"},
        {"http://h/a//setup.exe", ""},
        {"/setup.exe", ""},
        {"a/b", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::ExtractUrlMd5(c.first), c.second) << c.first;
}

class FileDigest : public ::testing::Test {
protected:
    std::wstring Write(const std::string& content)
    {
        // Numbered names f1, f2 and so on keep each write in its own file.
        const std::wstring path = folder_.File(L"f" + std::to_wstring(++count_));
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
        return path;
    }

    TempFolder folder_;
    int count_ = 0;
};

TEST_F(FileDigest, ComputesMd5OfTheContent)
{
    // 55 bytes is the most that fits one MD5 block together with its padding and length, and 64
    // bytes fill a block, so both padding paths run. The 1,000,000-byte case spans many blocks.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::FileMd5Hex(Write(c.first)), c.second) << c.first.size();
    // A missing file or an empty path hashes to an empty string.
    EXPECT_EQ(Utils::FileMd5Hex(folder_.File(L"missing")), "");
    EXPECT_EQ(Utils::FileMd5Hex(L""), "");
}

TEST_F(FileDigest, HashesAPrefixOrRefusesOnePastTheEnd)
{
    // 70002 bytes: 70000 'a' followed by "bc".
    const std::wstring path = Write(std::string(70000, 'a') + "bc");
    // bytes is how many leading bytes to hash. -1 means the whole file, and asking for one byte
    // past the end returns false.
    const struct {
        int64_t bytes;
        bool read;
        std::string digestOf;
    } cases[] = {
        {0, true, ""},
        {2, true, "aa"},
        {70001, true, std::string(70000, 'a') + "b"},
        {70002, true, std::string(70000, 'a') + "bc"},
        {-1, true, std::string(70000, 'a') + "bc"},
        {70003, false, ""},
    };
    for (const auto& c : cases) {
        Utils::Md5 md5;
        EXPECT_EQ(Utils::HashFile(path, c.bytes, md5), c.read) << c.bytes;
        if (!c.read) continue;
        Utils::Md5 expected;
        expected.Update(reinterpret_cast<const unsigned char*>(c.digestOf.data()), c.digestOf.size());
        EXPECT_EQ(md5.HexDigest(), expected.HexDigest()) << c.bytes;
    }
    Utils::Md5 md5;
    // A missing file fails even for a zero-byte prefix.
    EXPECT_FALSE(Utils::HashFile(folder_.File(L"missing"), 0, md5));
}

TEST_F(FileDigest, ComparesIgnoringLetterCase)
{
    const std::wstring abc = Write("abc");
    // The letter case of the hex does not matter. A segment that is not a full 32-character
    // digest, such as the 31-character one or the host, counts as no digest.
    const struct {
        const char* url;
        std::wstring path;
        DigestCheck expected;
    } cases[] = {
        {"http://h/900150983cd24fb0d6963f7d28e17f72/p.exe", abc, DigestCheck::Verified},
        {"http://h/900150983CD24FB0D6963F7D28E17F72/p.exe", abc, DigestCheck::Verified},
        {"http://h/900150983cd24fb0d6963f7d28e17f73/p.exe", abc, DigestCheck::Mismatch},
        {"http://h/p.exe", abc, DigestCheck::NoUrlDigest},
        {"http://h/900150983cd24fb0d6963f7d28e17f7/p.exe", abc, DigestCheck::NoUrlDigest},
        {"http://h/900150983cd24fb0d6963f7d28e17f73/p.exe", folder_.File(L"missing"), DigestCheck::Verified},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckPackageDigest(c.url, c.path), c.expected) << c.url;
}

} // namespace
