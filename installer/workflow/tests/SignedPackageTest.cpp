/*
 * Runs the whole download-and-install chain against the local download server while a package
 * publisher is required. It checks that an unsigned package fails as a download, with retries, and
 * is never started or left on disk, while the publisher's signed package installs. SetUp sets the
 * configuration before each test and TearDown restores the publisher. Install copies a prebuilt
 * package to the server under a fresh name, registers it and runs the controller until an ending
 * event arrives. It then returns every event logged.
 */
#include "CDownloadInstaller.h"
#include "DlServer.h"
#include "EventLog.h"
#include "InstallerConfig.h"
#include "TempFolder.h"
#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Text.h"
#include "WorkflowEventCodes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These three codes finish the chain, so log.WaitUntil stops at the first of them.
bool Ends(const Event& e)
{
    return e.code == IST_CODE_SUCCESS || e.code == IST_CODE_FAIL || e.code == DL_CODE_FAIL;
}

bool Has(const std::vector<Event>& events, int code)
{
    return std::any_of(events.begin(), events.end(), [code](const Event& e) { return e.code == code; });
}

// The whole chain with a required publisher, for a package served through
// the download server's digest redirect (so only the signature can fail).
class SignedPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallerConfig::Get().DownloadType = 1;
        InstallerConfig::Get().PackagePublisher = L"Melvane Test Publisher";
    }
    void TearDown() override { InstallerConfig::Get().PackagePublisher = InstallerConfig::kDefaultPackagePublisher; }

    std::vector<Event> Install(const wchar_t* package, const std::wstring& folder)
    {
        // A new GUID for each call keeps the product id and file name apart from other runs and
        // tests sharing the server root.
        const std::string id = Utils::ToNarrow(Utils::NewGuidString(), CP_UTF8);
        const std::string file = "signed-" + id + ".exe";
        // Made by the download tests' build, beside their test program.
        const std::wstring signedFolder = Utils::ModuleFolder() + L"\\..\\..\\download\\tests\\signed\\";
        EXPECT_TRUE(::CopyFileW((signedFolder + package).c_str(),
                                (DlServer::Root() + L"\\" + Utils::ToWide(file, CP_UTF8)).c_str(), FALSE));
        // Registering the id lets the URL /software/<id> built below serve this copied file.
        DlServer::SetProduct(id, file);

        EventLog log;
        {
            CDownloadInstaller controller(log.Callback(), L"", L"", L"", true, true, true);
            controller.Init(Utils::ToWide(DlServer::Base() + "/software/" + id, CP_UTF8), L"", folder, false, false,
                            false, false, L"");
            controller.Start();
            log.WaitUntil(Ends);
        }
        return log.Events();
    }
};

TEST_F(SignedPackage, AnUnsignedPackageNeverRuns)
{
    TempFolder folder(L"Melvane");
    const std::vector<Event> events = Install(L"unsigned.exe", folder.Path());
    ASSERT_FALSE(events.empty());
    // Failure must show as a download failure with progress 0.0 and text LibCurl, after at least
    // one retry and with no install start.
    EXPECT_EQ(events.back(), (Event{DL_CODE_FAIL, 0.0, L"LibCurl"})) << ::testing::PrintToString(events);
    EXPECT_TRUE(Has(events, DL_CODE_RETRY));
    EXPECT_FALSE(Has(events, IST_CODE_START));
    // Neither the downloaded package nor an installed program may remain in the folder.
    EXPECT_FALSE(Utils::FileExists(folder.File(L"__Package_Melvane.exe")));
    EXPECT_FALSE(Utils::FileExists(folder.File(L"Melvane.exe")));
}

TEST_F(SignedPackage, ThePublishersPackageIsInstalled)
{
    TempFolder folder(L"Melvane");
    const std::vector<Event> events = Install(L"signed.exe", folder.Path());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, IST_CODE_SUCCESS) << ::testing::PrintToString(events);
    // On the signed path no DL_CODE_REPORT event may appear, and the program must be in the
    // folder.
    EXPECT_FALSE(Has(events, DL_CODE_REPORT));
    EXPECT_TRUE(Utils::FileExists(folder.File(L"Melvane.exe")));
}

} // namespace
