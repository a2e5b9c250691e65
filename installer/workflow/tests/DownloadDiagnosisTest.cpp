// Why a download failed, found against the download server on loopback and
// real folders: one case per cause the user is told.
#include "DlServer.h"
#include "DownloadDiagnosis.h"
#include "TempFolder.h"
#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

using Cause = DownloadDiagnosis::Cause;

// Converts the server's narrow address text to UTF-16 so it can be joined with the wide paths that
// Facts holds.
std::wstring Wide(const std::string& text)
{
    return Utils::ToWide(text, CP_UTF8);
}

// The download server's address followed by the diagnosis's own probe path; rows use it when the
// probe should answer normally.
std::wstring ProbeUrl()
{
    return Wide(DlServer::Base()) + DownloadDiagnosis::kProbePath;
}

// A scripted answer whose page is an HTML document; the portal rows serve it in place of the
// package or at the address a redirect leads to.
constexpr const char* kLoginPage = R"({"page": "<!DOCTYPE html><html><body>请登录后上网</body></html>"})";

// One row of the table: arrange sets up the server and the facts, and the rest is what the
// diagnosis must report; httpStatus is 0 where no status belongs to the finding.
struct DiagnosisCase {
    const char* name;
    // Sets the server up and fills in the facts of the failed run.
    std::function<void(DownloadDiagnosis::Facts&, const std::wstring& folder)> arrange;
    Cause cause;
    long httpStatus;
    const wchar_t* messagePart;
};

// Each row publishes or scripts paths under names of its own, so one row's server setup cannot
// answer for another's.
const DiagnosisCase kCases[] = {
    {"HtmlLoginPageForThePackage",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         const DlServer::Package package = DlServer::Publish("diagnosis-html", 4096);
         DlServer::Script(package.path, "[]", kLoginPage);
         facts.packageUrl = DlServer::ProductUrl("diagnosis-html");
         facts.probeUrl = ProbeUrl();
     },
     Cause::CaptivePortal, 0, L"当前网络需要登录"},
    {"EveryAddressRedirectedToAPortal",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // The package address and the probe both redirect to the same login page, so every
         // address the diagnosis tries leads to the portal.
         DlServer::Script("/software/diagnosis-portal", "[]", R"({"redirect": "/portal/login"})");
         DlServer::Script("/portal-network/connectivity-probe.txt", "[]", R"({"redirect": "/portal/login"})");
         DlServer::Script("/portal/login", "[]", kLoginPage);
         facts.packageUrl = DlServer::ProductUrl("diagnosis-portal");
         facts.probeUrl = Wide(DlServer::Base()) + L"/portal-network/connectivity-probe.txt";
     },
     Cause::CaptivePortal, 0, L"当前网络需要登录"},
    {"PackageMissingOnAnOpenNetwork",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         facts.packageUrl = DlServer::ProductUrl("diagnosis-no-such-package");
         facts.probeUrl = ProbeUrl();
     },
     Cause::ServerError, 404, L"并非您的网络问题"},
    // The server's own error page comes with its error status: the server
    // failed, whatever the page looks like.
    {"NotFoundWithAnHtmlErrorPage",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         DlServer::Script("/software/diagnosis-html-404", "[]",
                          R"({"status": 404, "page": "<!DOCTYPE html><html><body>404 Not Found</body></html>"})");
         facts.packageUrl = DlServer::ProductUrl("diagnosis-html-404");
         facts.probeUrl = ProbeUrl();
     },
     Cause::ServerError, 404, L"HTTP 404"},
    // A host that sends every plain-HTTP address to its https address sends
    // the probe there too: that is no portal, and the package's 500 is the
    // server's.
    {"ServerErrorOnAHostThatMovesPlainHttpToHttps",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         const std::string https = "https" + DlServer::Base().substr(4);
         DlServer::Script("/software/diagnosis-500", "[]", R"({"status": 500})");
         DlServer::Script("/https-host/connectivity-probe.txt", "[]",
                          R"({"redirect": ")" + https + R"(/https-host/connectivity-probe.txt"})");
         facts.packageUrl = DlServer::ProductUrl("diagnosis-500");
         facts.probeUrl = Wide(DlServer::Base()) + L"/https-host/connectivity-probe.txt";
     },
     Cause::ServerError, 500, L"HTTP 500"},
    // The probe sent to another port of its own host: no portal.
    {"ProbeMovedToAnotherPortOfItsHost",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // The package answers here, so with the same fail code as the poor-network row, only the
         // probe's redirect to port 1 could change the cause, and it must not.
         DlServer::Publish("diagnosis-moved-probe", 4096);
         DlServer::Script("/other-port/connectivity-probe.txt", "[]",
                          R"({"redirect": "http://127.0.0.1:1/connectivity-probe.txt"})");
         facts.packageUrl = DlServer::ProductUrl("diagnosis-moved-probe");
         facts.probeUrl = Wide(DlServer::Base()) + L"/other-port/connectivity-probe.txt";
         facts.failCode = 28;
     },
     Cause::Network, 0, L"当前网络环境较差"},
    // Sent to another host, the probe met a portal.
    {"ProbeSentToAnotherHost",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // Like the row above but redirected off the download host: this time the diagnosis must
         // report a portal.
         DlServer::Publish("diagnosis-probe-elsewhere", 4096);
         DlServer::Script("/elsewhere/connectivity-probe.txt", "[]",
                          R"({"redirect": "http://portal.example.test/login"})");
         facts.packageUrl = DlServer::ProductUrl("diagnosis-probe-elsewhere");
         facts.probeUrl = Wide(DlServer::Base()) + L"/elsewhere/connectivity-probe.txt";
         facts.failCode = 28;
     },
     Cause::CaptivePortal, 0, L"当前网络需要登录"},
    {"NoServerAtAll",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // Port 1 on loopback: nothing listens there.
         facts.packageUrl = L"http://127.0.0.1:1/software/melvane";
         facts.probeUrl = L"http://127.0.0.1:1/connectivity-probe.txt";
     },
     Cause::Offline, 0, L"网络未连接"},
    {"PackageLargerThanTheDrive",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // 8 TiB, nearly all of it a hole in the server's file.
         DlServer::CreatePackage("diagnosis-huge.bin", 8LL << 40, true);
         // The file is published under its own file name rather than a product id, so the package
         // address points straight at it.
         facts.packageUrl = Wide(DlServer::Base()) + L"/files/diagnosis-huge.bin";
         facts.probeUrl = ProbeUrl();
         facts.failCode = 23;
     },
     Cause::DiskFull, 0, L"磁盘空间不足：安装包需要8388608.0 MB"},
    {"FolderNotWritable",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // The host's /proc, through Wine's drive for the root: no file can
         // be made there, not even by root.
         facts.packagePath = L"Z:\\proc\\self\\Melvane_Setup_Full.exe";
         facts.packageUrl = DlServer::ProductUrl("diagnosis-html");
         facts.probeUrl = ProbeUrl();
     },
     Cause::FolderNotWritable, 0, L"无法写入"},
    {"PathTooLong",
     [](DownloadDiagnosis::Facts& facts, const std::wstring& folder) {
         // 240 characters plus "\\Melvane_Setup_Full.exe" and a separator already make 264, beyond
         // MAX_PATH's 260, before the temp folder's own path is counted.
         facts.packagePath = folder + L"\\" + std::wstring(240, L'x') + L"\\Melvane_Setup_Full.exe";
     },
     Cause::PathTooLong, 0, L"路径过长"},
    {"SignatureRejected",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         // Only the last report is set; the row gives no probe address.
         facts.lastReport = L"curl文件签名校验失败";
         facts.packageUrl = DlServer::ProductUrl("diagnosis-html");
     },
     Cause::SignatureRejected, 0, L"签名校验"},
    {"APackageAnswersOnAPoorNetwork",
     [](DownloadDiagnosis::Facts& facts, const std::wstring&) {
         DlServer::Publish("diagnosis-fine", 4096);
         facts.packageUrl = DlServer::ProductUrl("diagnosis-fine");
         facts.probeUrl = ProbeUrl();
         facts.failCode = 28;
     },
     Cause::Network, 0, L"当前网络环境较差"},
};

// Lets gtest print a failing row by its name instead of as raw bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* out)
{
    *out << c.name;
}

class DownloadDiagnosisTest : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(DownloadDiagnosisTest, FindsTheCause)
{
    const DiagnosisCase& c = GetParam();
    TempFolder folder(L"Melvane");
    DownloadDiagnosis::Facts facts;
    // The default package path sits in this test's own temp folder; rows such as FolderNotWritable
    // and PathTooLong replace it.
    facts.packagePath = folder.File(L"Melvane_Setup_Full.exe");
    c.arrange(facts, folder.Path());
    const DownloadDiagnosis::Finding finding = DownloadDiagnosis::Diagnose(facts);
    // Causes are compared by name, so a failure shows readable names rather than enum numbers.
    EXPECT_EQ(DownloadDiagnosis::Name(finding.cause), std::wstring(DownloadDiagnosis::Name(c.cause)));
    EXPECT_EQ(finding.httpStatus, c.httpStatus);
    if (c.cause == Cause::CaptivePortal) {
        // For a portal the sign-in address must be the probe address the row set, which the
        // browser is then sent to.
        EXPECT_EQ(finding.signInUrl, facts.probeUrl) << "the browser opens the probe";
    }
    const std::wstring message = DownloadDiagnosis::Message(finding);
    // On failure the whole message is printed, converted to UTF-8.
    EXPECT_NE(message.find(c.messagePart), std::wstring::npos) << Utils::ToNarrow(message, CP_UTF8);
    // Nothing is left in the folder.
    WIN32_FIND_DATAW found{};
    // Only *.tmp files in the temp folder are looked for; a missing match (INVALID_HANDLE_VALUE)
    // is the passing case.
    HANDLE search = ::FindFirstFileW((folder.Path() + L"\\*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// Names each instantiated test after its row; gtest accepts only letters, digits and underscores,
// which every row name keeps to.
std::string CaseName(const ::testing::TestParamInfo<DiagnosisCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Causes, DownloadDiagnosisTest, ::testing::ValuesIn(kCases), CaseName);

TEST(DownloadDiagnosisProbe, IsTheProbeFileOnTheDownloadHostOverPlainHttp)
{
    // The host and port are kept, the scheme becomes http, and the path and query are replaced by
    // the probe file; text that is not an address gives "".
    EXPECT_EQ(DownloadDiagnosis::DefaultProbeUrl(L"https://dl.example.test:8443/software/melvane?from=web"),
              L"http://dl.example.test:8443/connectivity-probe.txt");
    EXPECT_EQ(DownloadDiagnosis::DefaultProbeUrl(L"not an address"), L"");
}

} // namespace
