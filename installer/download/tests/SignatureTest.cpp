/*
 * Checks PackageSignature's verdicts on prebuilt packages and how the downloaders treat them. The
 * first test maps each package to a state, a result code and a signer. The second checks that only
 * a file readable as a program with an empty certificate table is answered without wintrust.dll
 * being loaded, and that damaged or fake programs still reach it. The parameterized suite runs
 * each downloader against the local download server with a required publisher and checks the exact
 * sequence of events it reports.
 */
#include "CDownloader.h"
#include "DlServer.h"
#include "DownloadOwner.h"
#include "DownloaderSelection.h"
#include "PackageSignature.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The signer name that signed.exe and rogue.exe carry; IsFrom with it must hold only where that
// signature is also trusted.
constexpr const wchar_t* kPublisher = L"Melvane Test Publisher";

// The packages made at build time beside this test, signed under a root that
// the test run trusts inside its prefix.
std::wstring Package(const wchar_t* name)
{
    // Resolved against the test module's folder, so the tests do not depend on the working
    // directory.
    return Utils::ModuleFolder() + L"\\signed\\" + name;
}

TEST(PackageSignature, TellsTheStateAndTheSigner)
{
    using State = PackageSignature::State;
    // One expected verdict per package; a null signer skips the signer check, which the tampered
    // package uses because its signer is not asserted.
    struct Case {
        const wchar_t* file;
        State state;
        const wchar_t* signer;
        bool fromPublisher;
    };
    const Case cases[] = {
        {L"signed.exe", State::Trusted, kPublisher, true},
        {L"unsigned.exe", State::Unsigned, L"", false},
        {L"other.exe", State::Trusted, L"Melvane Other Publisher", false},
        // The publisher's name on a certificate no trusted root vouches for.
        {L"rogue.exe", State::Untrusted, kPublisher, false},
        // The signed digest no longer fits the file.
        {L"tampered.exe", State::Broken, nullptr, false},
        {L"missing.exe", State::Unreadable, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utils::ToNarrow(c.file, CP_UTF8));
        const PackageSignature signature(Package(c.file));
        EXPECT_EQ(signature.GetState(), c.state) << std::hex << signature.Result();
        // Result is zero exactly for a Trusted verdict and nonzero for every other state, so
        // callers may test either one.
        EXPECT_EQ(signature.Result() == 0, c.state == State::Trusted);
        if (c.signer) {
            EXPECT_EQ(signature.Signer(), c.signer);
        }
        // IsFrom needs both trust and the name: other.exe is trusted but has another signer, and
        // rogue.exe has the name but no trusted root.
        EXPECT_EQ(signature.IsFrom(kPublisher), c.fromPublisher);
        // An empty name never matches, not even the empty signer of an unsigned or unreadable
        // package.
        EXPECT_FALSE(signature.IsFrom(L""));
    }
}

// A program with an empty certificate table is unsigned, and is told so
// without loading the trust provider (megabytes of memory for nothing);
// whatever else is not plainly such a program goes to the trust provider.
TEST(PackageSignature, OnlyAPlainUnsignedProgramSparesTheTrustProvider)
{
    using State = PackageSignature::State;
    // The check means something only in a process where wintrust.dll is not loaded yet; an earlier
    // test in the same process would have loaded it, so the test skips rather than fails.
    if (::GetModuleHandleW(L"wintrust.dll")) GTEST_SKIP() << "the trust provider was loaded by an earlier test";
    const PackageSignature plain(Package(L"unsigned.exe"));
    EXPECT_EQ(plain.GetState(), State::Unsigned);
    // The cheap path still reports TRUST_E_NOSIGNATURE, the WinVerifyTrust code for a file with no
    // signature.
    EXPECT_EQ(static_cast<HRESULT>(plain.Result()), TRUST_E_NOSIGNATURE);
    EXPECT_EQ(::GetModuleHandleW(L"wintrust.dll"), nullptr);

    // The same program claiming a certificate table that is not there.
    std::string program = ReadFile(Package(L"unsigned.exe"));
    // The DOS header's e_lfanew is the offset of the PE signature; the optional header follows
    // that 4-byte signature and the file header.
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, program.data(), sizeof(dos));
    // The optional header of a 32-bit or a 64-bit program, as the test
    // programs were built.
    const size_t optional = static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    WORD magic = 0;
    std::memcpy(&magic, &program[optional], sizeof(magic));
    // The magic word at the start of the optional header tells its layout; any other value means
    // the offsets computed below would point at the wrong bytes.
    ASSERT_TRUE(magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC || magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) << magic;
    // DataDirectory lies at different offsets in the two layouts, because the 64-bit header has
    // wider fields before it.
    const size_t directories = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                                                      : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    // Entry IMAGE_DIRECTORY_ENTRY_SECURITY of the directory array is the certificate table.
    const size_t security = optional + directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    // For the certificate table the first field is a file offset: here it is the file's own size,
    // with a size of 4096, so the claimed table lies wholly past the end of the file.
    const IMAGE_DATA_DIRECTORY claimed{static_cast<DWORD>(program.size()), 4096};
    std::memcpy(&program[security], &claimed, sizeof(claimed));
    TempFolder folder;
    // Three files that are not plainly unsigned programs: one whose header claims certificates it
    // lacks, plain text, and a two-byte file that begins like a DOS header.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } others[] = {
        {L"claims-certificates.exe", program},
        {L"text.exe", "not a program\r\n"},
        {L"mz-only.exe", "MZ"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(Utils::ToNarrow(other.name, CP_UTF8));
        const std::wstring path = folder.File(other.name);
        ASSERT_TRUE(WriteFileBytes(path, other.bytes));
        const PackageSignature signature(path);
        // Each file exists and can be read, so it must not be Unreadable, and none of them can be
        // Trusted; the loaded wintrust.dll shows that it went to the trust provider.
        EXPECT_NE(signature.GetState(), State::Trusted);
        EXPECT_NE(signature.GetState(), State::Unreadable);
        EXPECT_NE(::GetModuleHandleW(L"wintrust.dll"), nullptr);
    }
}

// One run of the download suite: the type passed to CreateDownloader and SelectDownloader, the
// package to serve, the publisher to require (empty for none) and whether the download must
// succeed.
struct DownloaderCase {
    const char* name;
    int downloadType;
    const wchar_t* package;
    const wchar_t* publisher;
    bool accepted;
};

// Lets gtest print a parameter by its name in failure messages instead of dumping its bytes.
void PrintTo(const DownloaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignedDownload : public ::testing::TestWithParam<DownloaderCase> {};

// A package its publisher did not sign is handled like a digest mismatch:
// the report, the one retry, then failure; never success. Without a required
// publisher every package is accepted as before.
TEST_P(SignedDownload, AcceptsOnlyWhatThePublisherSigned)
{
    const DownloaderCase& c = GetParam();
    // A fresh GUID in the product id keeps each run's package and URL apart from those of every
    // other run on the shared server.
    const std::string id = c.name + std::string("-") + Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8);
    const std::string file = id + ".exe";
    // The package is copied under the new name into the server's root and then registered as the
    // product for id; the URL below is built from the same id.
    ASSERT_TRUE(::CopyFileW(Package(c.package).c_str(), (DlServer::Root() + L"\\" + Utils::ToWide(file, CP_UTF8)).c_str(),
                            FALSE));
    DlServer::SetProduct(id, file);

    TempFolder folder;
    Owner owner;
    const std::unique_ptr<CDownloader> downloader = CreateDownloader(
        c.downloadType, owner.Callback(), Utils::ToWide(DlServer::Base() + "/software/" + id, CP_UTF8),
        folder.File(L"package.exe"));
    downloader->RequirePublisher(c.publisher);
    owner.Attach(downloader.get());
    downloader->Start();

    // Both the source name in the final event and the report text depend on which kind of
    // downloader the type selects.
    const bool system = SelectDownloader(c.downloadType) == DownloaderKind::System;
    const wchar_t* name = system ? L"URLDownloadToFile" : L"LibCurl";
    const Event start{DL_CODE_START, 1.0, L""};
    // An accepted package gives just the start event and a success that names the downloader.
    if (c.accepted) {
        ExpectEvents(owner.WaitFinal(), {start, {DL_CODE_SUCCESS, 0.0, name}});
        return;
    }
    // The report text differs per downloader kind: one for the system downloader, one for the
    // multi-part one and one for single-stream curl.
    const wchar_t* report = system ? L"URLDownloadToFile文件签名校验失败"
                            : SelectDownloader(c.downloadType) == DownloaderKind::MultiPart ? L"mtcurl文件签名校验失败"
                                                                                            : L"curl文件签名校验失败";
    const Event rejected{DL_CODE_REPORT, 0.0, report};
    // Each attempt begins with its own start event, so the expected list holds the start twice.
    ExpectEvents(owner.WaitFinal(), {start, rejected, {DL_CODE_RETRY, 0.0, name}, start, rejected,
                                     {DL_CODE_FAIL, 0.0, name}});
}

// The name field also becomes the generated test name, so every name must be unique and a valid
// gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    Signature, SignedDownload,
    ::testing::Values(DownloaderCase{"curl_signed", 1, L"signed.exe", kPublisher, true},
                      DownloaderCase{"curl_unsigned", 1, L"unsigned.exe", kPublisher, false},
                      DownloaderCase{"curl_other", 1, L"other.exe", kPublisher, false},
                      DownloaderCase{"curl_rogue", 1, L"rogue.exe", kPublisher, false},
                      DownloaderCase{"curl_tampered", 1, L"tampered.exe", kPublisher, false},
                      DownloaderCase{"curl_unsigned_no_publisher", 1, L"unsigned.exe", L"", true},
                      DownloaderCase{"mtcurl_signed", 3, L"signed.exe", kPublisher, true},
                      DownloaderCase{"mtcurl_tampered", 3, L"tampered.exe", kPublisher, false},
                      DownloaderCase{"system_signed", 2, L"signed.exe", kPublisher, true},
                      DownloaderCase{"system_unsigned", 2, L"unsigned.exe", kPublisher, false}),
    [](const ::testing::TestParamInfo<DownloaderCase>& info) { return std::string(info.param.name); });

} // namespace
