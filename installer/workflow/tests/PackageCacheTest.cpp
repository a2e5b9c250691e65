#include "CDownloadInstaller.h"
#include "DlServer.h"
#include "EventLog.h"
#include "InstallerConfig.h"
#include "PackageCache.h"
#include "PackageGate.h"
#include "TempFolder.h"
#include "Utils/Digest.h"
#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const wchar_t* kPublisher = L"Melvane Test Publisher";

// Made by the download tests' build, beside their test program.
std::wstring Signed(const wchar_t* name)
{
    return Utils::ModuleFolder() + L"\\..\\..\\download\\tests\\signed\\" + name;
}

std::wstring CommonData()
{
    wchar_t folder[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)));
    return folder;
}

std::wstring UniqueName(const wchar_t* stem)
{
    return std::wstring(stem) + L"-" + Utils::NewGuidString();
}

void WriteBytes(const std::wstring& path, const char* bytes)
{
    Utils::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && ::WriteFile(file.Get(), bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr));
}

// Every way another process could change the package: each must be refused
// while the package is held. The names of the ways that got through.
std::vector<std::string> WaysThatChangedIt(const std::wstring& path)
{
    std::vector<std::string> through;
    {
        Utils::UniqueHandle write(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (write) through.push_back("opened for writing");
    }
    const std::wstring moved = path + L".moved";
    if (::MoveFileExW(path.c_str(), moved.c_str(), 0)) {
        through.push_back("renamed");
        ::MoveFileExW(moved.c_str(), path.c_str(), 0);
    }
    if (::DeleteFileW(path.c_str())) through.push_back("deleted");
    if (::CopyFileW(Signed(L"unsigned.exe").c_str(), path.c_str(), FALSE)) through.push_back("overwritten");
    return through;
}

// The owner and the access entries of a folder, read back from the system.
struct Access {
    bool read = false;
    bool ownerIsAdministration = false;
    bool protectedList = false;
    std::vector<std::string> entries;  // "<sid> <mask hex> <flags hex>"
};

Access ReadAccess(const std::wstring& path)
{
    Access access;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return access;
    }
    access.read = true;
    access.ownerIsAdministration = owner && (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                             ::IsWellKnownSid(owner, WinLocalSystemSid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.protectedList = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(dacl, i, &ace);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        wchar_t* sid = nullptr;
        ::ConvertSidToStringSidW(&allowed->SidStart, &sid);
        char entry[128];
        std::snprintf(entry, sizeof(entry), "%s %lx %x", Utils::ToNarrow(sid ? sid : L"?", CP_UTF8).c_str(),
                      static_cast<unsigned long>(allowed->Mask), static_cast<unsigned>(allowed->Header.AceFlags));
        ::LocalFree(sid);
        access.entries.push_back(entry);
    }
    ::LocalFree(descriptor);
    return access;
}

bool SetAccess(const std::wstring& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD result = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                     PROTECTED_DACL_SECURITY_INFORMATION,
                                                 owner, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// The right to give a file another owner, which administrators hold but
// do not have switched on.
void EnableRestorePrivilege()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (::LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &privileges.Privileges[0].Luid)) {
        ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    ::CloseHandle(token);
}

// The mount-point form of a reparse buffer (REPARSE_DATA_BUFFER is a
// driver-kit type).
struct MountPointReparseBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    WCHAR PathBuffer[MAX_PATH * 2 + 8];
};

// A junction at link to target, or a directory symbolic link where the file
// system makes no junctions; false when it makes neither.
bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target)
{
    if (::CreateDirectoryW(link.c_str(), nullptr)) {
        Utils::UniqueHandle folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const std::wstring substitute = L"\\??\\" + target;
        MountPointReparseBuffer buffer{};
        buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
        buffer.SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
        buffer.PrintNameOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(WCHAR));
        buffer.PrintNameLength = static_cast<WORD>(target.size() * sizeof(WCHAR));
        std::memcpy(buffer.PathBuffer, substitute.c_str(), buffer.SubstituteNameLength);
        std::memcpy(buffer.PathBuffer + substitute.size() + 1, target.c_str(), buffer.PrintNameLength);
        buffer.ReparseDataLength = static_cast<WORD>(4 * sizeof(WORD) + buffer.PrintNameOffset +
                                                     buffer.PrintNameLength + sizeof(WCHAR));
        DWORD returned = 0;
        const bool made = folder && ::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, &buffer,
                                                      8 + buffer.ReparseDataLength, nullptr, 0, &returned, nullptr);
        folder.Reset();
        if (made) return true;
        ::RemoveDirectoryW(link.c_str());
    }
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
}

// Whether the file system keeps the access lists given to folders (Wine 8
// does not: it reports the folder's owner as the user and makes its list up
// from the file mode), and so whether they can be read back.
bool KeepsAccessLists()
{
    const std::wstring probe = CommonData() + L"\\" + UniqueName(L"MelvaneAccessProbe");
    if (!PackageCache::MakeProtected(probe)) return false;
    const bool kept = PackageCache::IsProtected(probe);
    ::RemoveDirectoryW(probe.c_str());
    if (!kept) std::printf("this system does not keep folders' access lists: they are not read back\n");
    return kept;
}

TEST(PackageCacheFolder, IsMadeForSystemAndAdministratorsAlone)
{
    PackageCache cache(UniqueName(L"MelvaneCacheTest"));
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.Folder().substr(0, cache.Folder().rfind(L'\\')), CommonData());
    if (KeepsAccessLists()) {
        const Access access = ReadAccess(cache.Folder());
        ASSERT_TRUE(access.read);
        EXPECT_TRUE(access.ownerIsAdministration);
        EXPECT_TRUE(access.protectedList);
        // Full control, for the folder and all it will hold, to SYSTEM and
        // the Administrators group, and nothing to anyone else.
        EXPECT_EQ(access.entries, (std::vector<std::string>{"S-1-5-18 1f01ff 3", "S-1-5-32-544 1f01ff 3"}));
        // A file made inside carries the same entries.
        WriteBytes(cache.Folder() + L"\\data", "x");
        EXPECT_EQ(ReadAccess(cache.Folder() + L"\\data").entries.size(), 2u);
    }
    WriteBytes(cache.Folder() + L"\\data", "x");
    cache.Empty();
    EXPECT_FALSE(Utils::FileExists(cache.Folder() + L"\\data"));
    EXPECT_TRUE(Utils::RemoveDirectoryTree(cache.Folder()));
}

// A folder of the cache's name that somebody else made in advance is never
// used: it is replaced (what was planted in it goes) or, where it cannot be,
// a folder of a random name is made. A link there is removed as a link.
TEST(PackageCacheFolder, AFolderMadeInAdvanceIsReplacedNeverUsed)
{
    EnableRestorePrivilege();
    const bool keeps = KeepsAccessLists();
    TempFolder outside(L"outside");
    WriteBytes(outside.File(L"keep.txt"), "keep");
    const struct {
        const char* name;
        // The access list the folder is given after it is made; nullptr for
        // the one it inherits, "link" for a link to the outside folder.
        const wchar_t* access;
    } cases[] = {
        {"made with the inherited access", nullptr},
        {"owned by the users group", L"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {"owned by another account", L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {"writable by everyone", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x6;;;WD)"},
        {"deletable by users", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;DE;;;BU)"},
        {"with no access list", L"O:BAD:NO_ACCESS_CONTROL"},
        {"a link to another folder", L"link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = UniqueName(L"MelvaneCacheTest");
        const std::wstring path = CommonData() + L"\\" + name;
        const bool link = c.access && std::wstring(c.access) == L"link";
        if (link) {
            if (!MakeDirectoryLink(path, outside.Path())) {
                std::printf("no directory link can be made here: the link row is left out\n");
                continue;
            }
        } else {
            ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
            WriteBytes(path + L"\\__Package_Melvane.exe", "planted");
            if (c.access && keeps) {
                ASSERT_TRUE(SetAccess(path, c.access));
            }
            ASSERT_FALSE(PackageCache::IsProtected(path));
        }
        {
            PackageCache cache(name);
            ASSERT_TRUE(cache.Open());
            EXPECT_FALSE(Utils::FileExists(cache.Folder() + L"\\__Package_Melvane.exe"));
            EXPECT_FALSE(::GetFileAttributesW(cache.Folder().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
            if (keeps) {
                EXPECT_TRUE(PackageCache::IsProtected(cache.Folder()));
                EXPECT_EQ(ReadAccess(cache.Folder()).entries.size(), 2u);
            }
            Utils::RemoveDirectoryTree(cache.Folder());
        }
        EXPECT_TRUE(Utils::FileExists(outside.File(L"keep.txt")));
        Utils::RemoveDirectoryTree(path);
    }
}

TEST(PackageCacheFolder, DeletesDataOlderThanAWeekWhenOpened)
{
    const std::wstring name = UniqueName(L"MelvaneCacheTest");
    {
        PackageCache first(name);
        ASSERT_TRUE(first.Open());
        WriteBytes(first.Folder() + L"\\old.part", "old");
        WriteBytes(first.Folder() + L"\\recent.part", "recent");
        Utils::UniqueHandle old(::CreateFileW((first.Folder() + L"\\old.part").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
        time.QuadPart -= 8ULL * 24 * 3600 * 10000000ULL;
        const FILETIME eightDaysAgo{time.LowPart, time.HighPart};
        ASSERT_TRUE(::SetFileTime(old.Get(), nullptr, nullptr, &eightDaysAgo));
    }
    PackageCache second(name);
    ASSERT_TRUE(second.Open());
    EXPECT_FALSE(Utils::FileExists(second.Folder() + L"\\old.part"));
    EXPECT_TRUE(Utils::FileExists(second.Folder() + L"\\recent.part"));
    Utils::RemoveDirectoryTree(second.Folder());
}

// What the gate lets run, judged on the file it holds.
TEST(PackageGateCheck, RunsOnlyThePackageItsDigestAndPublisherName)
{
    TempFolder folder(L"gate");
    const std::string signedMd5 = Utils::FileMd5Hex(Signed(L"signed.exe"));
    std::string upperMd5 = signedMd5;
    std::transform(upperMd5.begin(), upperMd5.end(), upperMd5.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    const struct {
        const char* name;
        const wchar_t* file;
        std::string md5;
        bool configured;
        const wchar_t* publisher;
        PackageGate::Verdict verdict;
    } cases[] = {
        {"the publisher's package", L"signed.exe", signedMd5, false, kPublisher, PackageGate::Verdict::Accepted},
        {"upper-case digest", L"signed.exe", upperMd5, false, kPublisher, PackageGate::Verdict::Accepted},
        {"another content", L"signed.exe", std::string(32, 'a'), false, kPublisher,
         PackageGate::Verdict::DigestMismatch},
        {"another publisher", L"other.exe", "", false, kPublisher, PackageGate::Verdict::SignatureRejected},
        {"unsigned", L"unsigned.exe", "", false, kPublisher, PackageGate::Verdict::SignatureRejected},
        {"changed after signing", L"tampered.exe", "", false, kPublisher, PackageGate::Verdict::SignatureRejected},
        {"no publisher asked", L"unsigned.exe", "", false, L"", PackageGate::Verdict::Accepted},
        {"configured digest, publisher's package", L"signed.exe", signedMd5, true, kPublisher,
         PackageGate::Verdict::Accepted},
        {"configured digest, no publisher", L"unsigned.exe", Utils::FileMd5Hex(Signed(L"unsigned.exe")), true, L"",
         PackageGate::Verdict::SignatureRejected},
        {"missing", L"none.exe", "", false, L"", PackageGate::Verdict::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.File(L"__Package_Melvane.exe");
        ::DeleteFileW(path.c_str());
        ::CopyFileW(Signed(c.file).c_str(), path.c_str(), FALSE);
        PackageGate::Expectation expectation{c.md5, c.configured, c.publisher};
        PackageGate gate(path, expectation);
        EXPECT_EQ(gate.GetVerdict(), c.verdict);
        if (gate.Accepted()) {
            EXPECT_TRUE(WaysThatChangedIt(path).empty()) << ::testing::PrintToString(WaysThatChangedIt(path));
            gate.Release();
            EXPECT_TRUE(::DeleteFileW(path.c_str()));
        }
    }
}

// A writer that got there first keeps the package from being held at all.
TEST(PackageGateCheck, AFileOpenForWritingIsNotRun)
{
    TempFolder folder(L"gate");
    const std::wstring path = folder.File(L"__Package_Melvane.exe");
    ASSERT_TRUE(::CopyFileW(Signed(L"signed.exe").c_str(), path.c_str(), FALSE));
    Utils::UniqueHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    PackageGate gate(path, PackageGate::Expectation{});
    EXPECT_EQ(gate.GetVerdict(), PackageGate::Verdict::Unreadable);
}

bool Ends(const Event& e)
{
    return e.code == IST_CODE_SUCCESS || e.code == IST_CODE_FAIL || e.code == DL_CODE_FAIL;
}

bool Has(const std::vector<Event>& events, int code)
{
    return std::any_of(events.begin(), events.end(), [code](const Event& e) { return e.code == code; });
}

// The whole chain with a required publisher, once per way a package can
// reach the run.
class PackageSwap : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_.DownloadType = 1;
        config_.PackagePublisher = kPublisher;
        config_.ExeFolder.clear();
        config_.PackageFileName.clear();
        config_.PackageMd5.clear();
    }
    void TearDown() override
    {
        config_.DownloadType = 1;
        config_.PackagePublisher = InstallerConfig::kDefaultPackagePublisher;
        config_.ExeFolder.clear();
    }

    // Publishes the signed package under a new product id; its address.
    std::wstring Publish(const std::string& file)
    {
        const std::string id = Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8);
        EXPECT_TRUE(::CopyFileW(Signed(L"signed.exe").c_str(),
                                (DlServer::Root() + L"\\" + Utils::ToWide(file, CP_UTF8)).c_str(), FALSE));
        DlServer::SetProduct(id, file);
        return Utils::ToWide(DlServer::Base() + "/software/" + id, CP_UTF8);
    }

    InstallerConfig& config_ = InstallerConfig::Get();
};

// After every check a downloader makes and before the package runs, nothing
// can change, rename or delete it; a writer racing the hand-over either
// fails or has its file refused, and only the publisher's package runs.
TEST_F(PackageSwap, NothingChangesThePackageBetweenItsCheckAndItsRun)
{
    const struct {
        const char* name;
        int type;
        bool early;
        bool beside;
    } ways[] = {
        {"single stream", 1, false, false},
        {"two ranges", 3, false, false},
        {"early download", 1, true, false},
        {"package beside the installer", 1, false, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        config_.DownloadType = way.type;
        TempFolder installer(L"installer");
        TempFolder folder(L"Melvane");
        const std::string file = "swap-" + Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8) + ".exe";
        const std::wstring url = Publish(file);
        if (way.beside) {
            config_.ExeFolder = installer.Path();
            ASSERT_TRUE(::CopyFileW(Signed(L"signed.exe").c_str(),
                                    installer.File(Utils::ToWide(file, CP_UTF8)).c_str(), FALSE));
        }
        const std::wstring package = CDownloadInstaller::PackagePathFor(folder.Path());

        std::vector<std::string> changedAtSuccess{"not reached"};
        EventLog log;
        const DownloadEventCallback record = log.Callback();
        std::atomic<bool> racing{true};
        std::atomic<int> writes{0};
        // Another process's part: write over the package path until the run ends.
        std::thread racer([&] {
            while (racing) {
                Utils::UniqueHandle file(::CreateFileW(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                       OPEN_EXISTING, 0, nullptr));
                DWORD written = 0;
                if (file && ::WriteFile(file.Get(), "MZ planted", 10, &written, nullptr)) ++writes;
                ::Sleep(1);
            }
        });
        {
            CDownloadInstaller controller(
                [&](int code, double value, const wchar_t* text) {
                    if (code == DL_CODE_SUCCESS) {
                        changedAtSuccess = WaysThatChangedIt(package);
                        // What follows is the package's own run.
                        racing = false;
                    }
                    record(code, value, text);
                },
                L"", L"", L"", true, true, true);
            if (way.early) {
                ASSERT_TRUE(controller.StartEarlyDownload(url));
                ::Sleep(500);
            }
            controller.Init(url, L"", folder.Path(), false, false, false, false, L"");
            ASSERT_TRUE(controller.Start());
            log.WaitUntil(Ends);
        }
        racing = false;
        racer.join();
        const std::vector<Event> events = log.Events();
        ASSERT_FALSE(events.empty());
        if (events.back().code == IST_CODE_SUCCESS) {
            // Held from its check until its child had ended.
            EXPECT_TRUE(changedAtSuccess.empty()) << ::testing::PrintToString(changedAtSuccess);
            EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
            EXPECT_FALSE(Utils::FileExists(package));
        } else {
            // The racer came first: the package was refused and nothing ran.
            // (While the racer held it open, it could not be deleted.)
            EXPECT_EQ(events.back().code, DL_CODE_FAIL) << ::testing::PrintToString(events);
            EXPECT_FALSE(Has(events, IST_CODE_START)) << ::testing::PrintToString(events);
            EXPECT_GT(writes.load(), 0);
            const std::vector<Event> reports = log.WithCode(DL_CODE_REPORT);
            ASSERT_FALSE(reports.empty());
            const std::wstring& report = reports.back().text;
            EXPECT_TRUE(report == L"安装包md5校验失败" || report == L"安装包无法读取" ||
                        report == L"the downloaded package could not be moved to the install folder")
                << ::testing::PrintToString(events);
        }
    }
}

// A file of another publisher put where the package is about to run is
// refused there, whatever the downloader had checked: a package the
// configuration file's digest names is that publisher's too.
TEST_F(PackageSwap, TheConfiguredDigestStandsOnlyForThePublishersPackage)
{
    TempFolder installer(L"installer");
    TempFolder folder(L"Melvane");
    config_.ExeFolder = installer.Path();
    config_.PackageFileName = L"Melvane_full.exe";
    const struct {
        const char* name;
        const wchar_t* file;
        const wchar_t* publisher;
        bool installs;
    } cases[] = {
        {"the publisher's package", L"signed.exe", kPublisher, true},
        {"another publisher's package", L"other.exe", kPublisher, false},
        {"no publisher required", L"unsigned.exe", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config_.PackagePublisher = c.publisher;
        const std::wstring beside = installer.File(L"Melvane_full.exe");
        ASSERT_TRUE(::CopyFileW(Signed(c.file).c_str(), beside.c_str(), FALSE));
        config_.PackageMd5 = Utils::ToWide(Utils::FileMd5Hex(beside), CP_UTF8);
        EventLog log;
        {
            CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
            // An address nothing answers: only the configured digest names the package.
            controller.Init(L"http://127.0.0.1:1/software/offline", L"", folder.Path(), false, false, false, false,
                            L"");
            ASSERT_TRUE(controller.Start());
            log.WaitUntil(Ends);
        }
        const std::vector<Event> events = log.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, c.installs ? IST_CODE_SUCCESS : DL_CODE_FAIL)
            << ::testing::PrintToString(events);
        EXPECT_EQ(Has(events, IST_CODE_START), c.installs);
        ::DeleteFileW(folder.File(L"Melvane.exe").c_str());
    }
    config_.PackageMd5.clear();
    config_.PackageFileName.clear();
}

// The files the package cache of this test program holds; "" entries
// aside, every name.
std::vector<std::wstring> CacheFiles()
{
    std::vector<std::wstring> names;
    const std::wstring folder = CommonData() + L"\\" + InstallerConfig::PackageCacheName();
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// No byte twice: a package the server cuts at 60% and then refuses fails;
// the retry asks only for what is missing and fails again; the next run,
// against a server that answers again, fetches only the rest and installs.
// The cache is empty afterwards and nothing went to the temporary folder.
TEST_F(PackageSwap, ARunContinuesWhereTheLastOneStopped)
{
    for (const int type : {1, 3}) {
        SCOPED_TRACE(type);
        config_.DownloadType = type;
        TempFolder folder(L"Melvane");
        const std::string file = "cut-" + Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8) + ".exe";
        const std::wstring url = Publish(file);
        const std::string md5 = Utils::FileMd5Hex(Signed(L"signed.exe"));
        const std::string path = "/" + md5 + "/" + file;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(::GetFileAttributesExW(Signed(L"signed.exe").c_str(), GetFileExInfoStandard, &data));
        const long long size = data.nFileSizeLow;
        const long long cut = size * 6 / 10;
        char answer[64];
        std::snprintf(answer, sizeof(answer), R"({"cut_at": %lld})", cut);
        DlServer::Script(path, "[]", answer);

        // Requests for the package's body from the index first on, and the
        // bytes they were sent; not the failure diagnosis's look at its
        // first kilobyte.
        const auto bodies = [&path](size_t first, long long& sent) {
            std::vector<DlServer::Request> gets;
            const std::vector<DlServer::Request> all = DlServer::Requests(path);
            sent = 0;
            for (size_t i = first; i < all.size(); ++i) {
                if (all[i].method != "GET" || all[i].range == "bytes=0-1023") continue;
                gets.push_back(all[i]);
                sent += all[i].sent;
            }
            return gets;
        };
        {
            EventLog log;
            CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
            controller.Init(url, L"", folder.Path(), false, false, false, false, L"");
            ASSERT_TRUE(controller.Start());
            EXPECT_EQ(log.WaitUntil(Ends).back().code, DL_CODE_FAIL);
            EXPECT_FALSE(CacheFiles().empty());
            // The window's retry: only what is missing is asked for.
            const size_t before = DlServer::Requests(path).size();
            controller.Init(url, L"", folder.Path(), false, false, false, false, L"");
            ASSERT_TRUE(controller.Start());
            const DWORD begin = ::GetTickCount();
            while (log.WithCode(DL_CODE_FAIL).size() < 2 && ::GetTickCount() - begin < 60000) ::Sleep(50);
            ASSERT_EQ(log.WithCode(DL_CODE_FAIL).size(), 2u);
            long long sent = 0;
            for (const DlServer::Request& request : bodies(before, sent)) {
                EXPECT_NE(request.range, "") << "a request for the whole package";
                EXPECT_NE(request.range.rfind("bytes=0-", 0), 0u) << request.range;
            }
            EXPECT_EQ(sent, 0);
        }
        EXPECT_FALSE(Utils::FileExists(CDownloadInstaller::PackagePathFor(folder.Path())));
        EXPECT_FALSE(CacheFiles().empty()) << "a failed run keeps its data";

        // The next run, against a server that answers in full again.
        DlServer::Script(path, "[]", "{}");
        const size_t before = DlServer::Requests(path).size();
        EventLog log;
        {
            CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
            controller.Init(url, L"", folder.Path(), false, false, false, false, L"");
            ASSERT_TRUE(controller.Start());
            log.WaitUntil(Ends);
        }
        EXPECT_EQ(log.Events().back().code, IST_CODE_SUCCESS) << ::testing::PrintToString(log.Events());
        long long sent = 0;
        const std::vector<DlServer::Request> gets = bodies(before, sent);
        ASSERT_FALSE(gets.empty());
        for (const DlServer::Request& request : gets) EXPECT_NE(request.range, "");
        EXPECT_LE(sent, size - cut + 4096) << "bytes fetched again";
        EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
        EXPECT_TRUE(CacheFiles().empty()) << ::testing::PrintToString(CacheFiles());
        WIN32_FIND_DATAW found{};
        const HANDLE early = ::FindFirstFileW((Utils::GetTempFolder() + L"*Melvane*").c_str(), &found);
        EXPECT_EQ(early, INVALID_HANDLE_VALUE) << Utils::ToNarrow(found.cFileName, CP_UTF8);
        if (early != INVALID_HANDLE_VALUE) ::FindClose(early);
    }
}

} // namespace
