/*
 * Tests how the downloaders and the analytics post client follow the Windows proxy settings. Each
 * fixture test writes the current user's Internet Options through WriteInternetOptions, runs a
 * download or a post against the loopback download server, and reads a tinyproxy log to see which
 * requests passed through that proxy. TearDown sets the machine back to direct and clears
 * http_proxy. The ProxySettings tests check the parsing helpers and the linked libcurl without
 * touching the registry. Because the registry and the proxy logs are shared by the whole run, each
 * test publishes its packages under names of its own.
 */
#include "CCurlDownloader.h"
#include "CMTCurlDownloader.h"
#include "CWinDownloader.h"
#include "DlServer.h"
#include "DownloadOwner.h"
#include "TempFolder.h"

#include "Utils/Digest.h"
#include "Utils/SystemProxy.h"
#include "Utils/Text.h"
#include "analytics_core/PostClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long long kMiB = 1048576;
// The per-user key that Internet Options writes; the tests change it only under HKEY_CURRENT_USER.
const wchar_t* const kInternetSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The loopback proxies of the ctest fixture: "open", "auth" (wants Basic
// credentials nobody gives) and "dead" (nothing listens there).
struct Proxy {
    std::string address;  // 127.0.0.1:<port>
    std::wstring log;     // tinyproxy's log, as a Windows path
};
// Reads the fixture's list once, on first use, and keeps it for the rest of the run; a missing
// variable or file gives an empty map, and Proxies().at then throws for any name.
const std::map<std::string, Proxy>& Proxies()
{
    static const std::map<std::string, Proxy> proxies = [] {
        std::map<std::string, Proxy> read;
        // Beside the download server's state, started by the same fixture.
        const char* state = std::getenv("DLSERVER_STATE");
        // An unset variable becomes an empty path, so the file is then looked for relative to the
        // working directory.
        std::ifstream file(std::filesystem::path(Utils::ToWide(state ? state : "", Utils::kAnsiCodePage)) /
                           "proxies" / "proxies.txt");
        std::string name, port, log;
        // Each entry is a name and a port, followed by a log path for every proxy except "dead",
        // which runs nothing and so has no log.
        while (file >> name >> port) {
            if (name != "dead") file >> log;
            // Prefixing Z: to the logged path gives the Windows form kept in log; dead's log stays
            // empty.
            read[name] = {"127.0.0.1:" + port, name == "dead" ? L"" : L"Z:" + Utils::ToWide(log, Utils::kAnsiCodePage)};
        }
        return read;
    }();
    return proxies;
}

// Reads the whole log in binary mode, so a search in it sees every request the proxy logged during
// the run, including those of earlier tests; dead's empty path opens nothing and yields an empty
// string.
std::string ProxyLog(const std::string& name)
{
    std::ifstream file(std::filesystem::path(Proxies().at(name).log), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What Internet Options writes for a setting: the values of the Internet
// Settings key and the connection settings blob that WinHTTP and WinINet read.
struct InternetOptions {
    std::string proxy;   // "" for no fixed proxy
    std::string bypass;
    std::string pacUrl;  // "" for no automatic configuration script
};

// Appends a 4-byte length in the machine's byte order followed by the text's bytes, with no
// terminator; for example "a:1" adds the length 3 and then three bytes.
void AppendText(std::vector<BYTE>& blob, const std::string& text)
{
    const DWORD length = static_cast<DWORD>(text.size());
    blob.insert(blob.end(), reinterpret_cast<const BYTE*>(&length), reinterpret_cast<const BYTE*>(&length) + 4);
    blob.insert(blob.end(), text.begin(), text.end());
}

void WriteInternetOptions(const InternetOptions& options)
{
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // ProxyEnable follows only from whether a fixed proxy is given.
    const DWORD enable = options.proxy.empty() ? 0 : 1;
    ::RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof(enable));
    const std::pair<const wchar_t*, std::string> texts[] = {
        {L"ProxyServer", options.proxy}, {L"ProxyOverride", options.bypass}, {L"AutoConfigURL", options.pacUrl}};
    // An empty text deletes the value instead of writing an empty one, so writing {} removes all
    // three.
    for (const auto& [name, value] : texts) {
        if (value.empty()) {
            ::RegDeleteValueW(key, name);
        } else {
            // Stored as a wide string, with its terminator counted in the size.
            const std::wstring wide = Utils::ToWide(value, Utils::kAnsiCodePage);
            ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
        }
    }

    // The blob's second word grows with every write across the whole run, so no two blobs written
    // are equal.
    static DWORD counter = 1;
    // The third word is 1, plus 2 with a fixed proxy and plus 4 with a script: a fixed proxy alone
    // gives 3, a script alone gives 5, and neither gives 1.
    const DWORD header[] = {0x46, ++counter,
                            1u | (options.proxy.empty() ? 0u : 2u) | (options.pacUrl.empty() ? 0u : 4u)};
    // The blob is these 12 header bytes followed by the three texts in the order proxy, bypass,
    // script.
    std::vector<BYTE> blob(reinterpret_cast<const BYTE*>(header), reinterpret_cast<const BYTE*>(header) + 12);
    AppendText(blob, options.proxy);
    AppendText(blob, options.bypass);
    AppendText(blob, options.pacUrl);
    // The blob ends in 32 zero bytes.
    blob.resize(blob.size() + 32);
    HKEY connections = nullptr;
    // The blob goes under the Connections subkey of the same key.
    ASSERT_EQ(::RegCreateKeyExW(key, L"Connections", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &connections, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(connections, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                     static_cast<DWORD>(blob.size()));
    ::RegCloseKey(connections);
    ::RegCloseKey(key);
}

// Each test publishes its own package, sets the options and leaves the
// machine direct again: every test of the run shares this registry.
class SystemProxy : public ::testing::Test {
protected:
    // gtest runs TearDown even after a failed assertion, so the next test always starts direct,
    // with no http_proxy set.
    void TearDown() override
    {
        WriteInternetOptions({});
        ::SetEnvironmentVariableA("http_proxy", nullptr);
    }

    // A single-stream download of a fresh package; the events and whether
    // the package arrived intact.
    std::vector<Event> SingleStream(const std::string& name, const std::wstring& url = L"")
    {
        // Publishing gives the package's MD5, which the arrived file is checked against.
        const DlServer::Package package = DlServer::Publish(name, kMiB + 100);
        Owner owner;
        const std::wstring target = folder_.File(Utils::ToWide(name, Utils::kAnsiCodePage) + L".exe");
        // An empty url means the published product's own URL; a test passes another one to aim
        // somewhere else.
        CCurlDownloader downloader(owner.Callback(), url.empty() ? DlServer::ProductUrl(name) : url, target);
        owner.Attach(&downloader);
        downloader.Start();
        std::vector<Event> events = owner.WaitFinal();
        // The MD5 is compared only after success, so a failed run is judged by its events alone.
        if (!events.empty() && events.back().code == DL_CODE_SUCCESS) {
            EXPECT_EQ(Utils::FileMd5Hex(target), package.md5) << name;
        }
        return events;
    }

    // Like SingleStream but with the multi-part downloader, and without the MD5 check.
    std::vector<Event> MultiPart(const std::string& name, const std::wstring& url = L"")
    {
        DlServer::Publish(name, kMiB + 100);
        Owner owner;
        CMTCurlDownloader downloader(owner.Callback(), url.empty() ? DlServer::ProductUrl(name) : url,
                                     folder_.File(Utils::ToWide(name, Utils::kAnsiCodePage) + L".exe"));
        owner.Attach(&downloader);
        downloader.Start();
        return owner.WaitFinal();
    }

    TempFolder folder_;
};

// Events shared by the expectations: the start, and success as the libcurl downloaders report it.
const Event kStart{DL_CODE_START, 1.0, L""};
const Event kSuccess{DL_CODE_SUCCESS, 0.0, L"LibCurl"};

TEST(ProxySettings, FixedProxyEntriesAndBypassLists)
{
    struct FixedCase {
        const char* setting;
        const char* scheme;
        const char* proxy;
    };
    // A proxy without a port gains 80, a per-scheme list picks the scheme's own entry, a socks
    // entry serves a scheme that has no entry of its own as socks4, a trailing slash is dropped,
    // and an empty result means no proxy.
    const FixedCase fixed[] = {
        {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
        {"proxy.corp", "http", "http://proxy.corp:80"},
        {"http=a:1;https=b:2", "https", "http://b:2"},
        {"http=a:1;https=b:2", "http", "http://a:1"},
        {"http=a:1;socks=s:1080", "https", "socks4://s:1080"},
        {"http=a:1", "https", ""},
        {"http://a:3128/", "https", "http://a:3128"},
        {"", "http", ""},
    };
    for (const FixedCase& c : fixed) {
        EXPECT_EQ(Utils::FixedProxyFor(c.setting, c.scheme), c.proxy) << c.setting << " " << c.scheme;
    }

    struct BypassCase {
        const char* list;
        const char* scheme;
        const char* host;
        const char* port;
        bool direct;
    };
    // As the cases show, <local> covers hosts without a dot, a wildcard matches case-insensitively
    // and needs a label before the suffix, a scheme or port in an entry must match as well, and an
    // empty list bypasses nothing.
    const BypassCase bypass[] = {
        {"<local>", "http", "intranet", "80", true},
        {"<local>", "http", "dl.melvane.example", "80", false},
        {"*.melvane.example", "https", "DL.Melvane.example", "443", true},
        {"*.melvane.example", "https", "melvane.example", "443", false},
        {"10.*; 192.168.*", "http", "192.168.1.9", "80", true},
        {"https://dl.melvane.example", "http", "dl.melvane.example", "80", false},
        {"https://dl.melvane.example", "https", "dl.melvane.example", "443", true},
        {"dl.melvane.example:8443", "https", "dl.melvane.example", "443", false},
        {"dl.melvane.example:8443", "https", "dl.melvane.example", "8443", true},
        {"", "http", "intranet", "80", false},
    };
    for (const BypassCase& c : bypass) {
        EXPECT_EQ(Utils::BypassesProxy(c.list, c.scheme, c.host, c.port), c.direct) << c.list << " " << c.host;
    }
}

// The trimmed libcurl must keep proxies and the system's integrated
// authentication schemes.
TEST(ProxySettings, LibcurlOffersIntegratedProxyAuthentication)
{
    // The feature bits show that SSPI, SPNEGO and NTLM support are built into the linked libcurl.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    EXPECT_TRUE(info->features & CURL_VERSION_SSPI);
    EXPECT_TRUE(info->features & CURL_VERSION_SPNEGO);
    EXPECT_TRUE(info->features & CURL_VERSION_NTLM);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    EXPECT_EQ(Utils::UseSystemProxy(handle.get(), "http://127.0.0.1/"), CURLE_OK);
    // Port 1 is never contacted: options are only set on the handle and no transfer is performed.
    EXPECT_EQ(curl_easy_setopt(handle.get(), CURLOPT_PROXY, "http://127.0.0.1:1"), CURLE_OK);
}

TEST_F(SystemProxy, FixedProxyCarriesDownloadsAndPosts)
{
    // Only a fixed proxy, with no bypass list and no script.
    WriteInternetOptions({Proxies().at("open").address, "", ""});

    ExpectEvents(SingleStream("px_single"), {kStart, kSuccess});
    ExpectEvents(MultiPart("px_multi"), {kStart, kSuccess});
    const analytics_core::PostResponse post =
        analytics_core::PostClient::Send(DlServer::Base() + "/sa?project=px_post", "data_list=x&gzip=1");
    // The download server refuses a body that is no control request: its
    // answer came back through the proxy.
    EXPECT_EQ(post.status, 400);

    const std::string log = ProxyLog("open");
    for (const char* seen : {"/software/px_single", "/px_single.bin", "/software/px_multi", "/px_multi.bin",
                             "POST http://127.0.0.1", "/sa?project=px_post"}) {
        EXPECT_NE(log.find(seen), std::string::npos) << seen;
    }
}

// The system download service follows the same setting by itself.
TEST_F(SystemProxy, SystemDownloaderFollowsTheSettingItself)
{
    WriteInternetOptions({Proxies().at("open").address, "", ""});
    const DlServer::Package package = DlServer::Publish("px_system", kMiB + 100);
    Owner owner;
    const std::wstring target = folder_.File(L"px_system.exe");
    CWinDownloader downloader(owner.Callback(), DlServer::ProductUrl("px_system"), target);
    downloader.Start();

    // This downloader reports its own name, and its request must still show up in the proxy's log.
    ExpectEvents(owner.WaitFinal(), {kStart, {DL_CODE_SUCCESS, 0.0, CWinDownloader::kName}});
    EXPECT_EQ(Utils::FileMd5Hex(target), package.md5);
    EXPECT_NE(ProxyLog("open").find("/software/px_system"), std::string::npos);
}

// The fixed proxy does not listen: only a direct connection gets through.
TEST_F(SystemProxy, BypassEntrySendsTheHostDirect)
{
    // Three forms of bypass entry: the address itself, a wildcard after another entry, and an
    // entry with a scheme; each package is named by the entry's length, giving px_bypass9,
    // px_bypass19 and px_bypass16.
    for (const char* bypass : {"127.0.0.1", "localhost;127.0.0.*", "http://127.0.0.1"}) {
        WriteInternetOptions({Proxies().at("dead").address, bypass, ""});
        ExpectEvents(SingleStream(std::string("px_bypass") + std::to_string(std::strlen(bypass))), {kStart, kSuccess});
    }
}

// Proxies that want credentials the installer cannot give: Basic ones, and
// Negotiate or NTLM ones that refuse whatever the user's logon offers (or
// get nothing, where the system's security support has no credentials).
TEST_F(SystemProxy, ProxyDemandingAuthenticationIsNamedInTheFailure)
{
    for (const char* proxy : {"auth", "sspi"}) {
        SCOPED_TRACE(proxy);
        WriteInternetOptions({Proxies().at(proxy).address, "", ""});
        // The names px_auth1, px_auth3, px_sspi1 and px_sspi3 keep every download apart in the
        // logs.
        const std::string name = std::string("px_") + proxy;

        // Both downloaders fail with the same proxy-authentication text, but their second values
        // differ.
        ExpectEvents(SingleStream(name + "1"), {kStart, {DL_CODE_FAIL, -998.0, DL_TEXT_PROXY_AUTH}});
        ExpectEvents(MultiPart(name + "3"), {kStart, {DL_CODE_FAIL, 0.0, DL_TEXT_PROXY_AUTH}});
        const analytics_core::PostResponse post =
            analytics_core::PostClient::Send(DlServer::Base() + "/sa?project=pc", "data_list=x&gzip=1");
        // The post client may see the 407 itself or fail with -1, but either way its body must be
        // kProxyRefused.
        EXPECT_TRUE(post.status == 407 || post.status == -1) << post.status;
        EXPECT_EQ(post.body, analytics_core::PostClient::kProxyRefused);
        EXPECT_NE(ProxyLog(proxy).find("/software/" + name + "1"), std::string::npos);
    }
}

TEST_F(SystemProxy, StoppedProxyFailsLikeAnUnreachableServer)
{
    // A URL aimed straight at the dead proxy's port, where nothing listens, records how a direct
    // unreachable server fails.
    const std::wstring unreachable =
        Utils::ToWide("http://" + Proxies().at("dead").address + "/software/px_nowhere", Utils::kAnsiCodePage);
    const std::vector<Event> singleDirect = SingleStream("px_dead1", unreachable);
    const std::vector<Event> multiDirect = MultiPart("px_dead3", unreachable);

    // The real product URLs, sent through the dead proxy, must then give exactly the same events.
    WriteInternetOptions({Proxies().at("dead").address, "", ""});
    ExpectEvents(SingleStream("px_dead1"), singleDirect);
    ExpectEvents(MultiPart("px_dead3"), multiDirect);
    // Requiring failure keeps an equal pair of successes from passing.
    EXPECT_EQ(singleDirect.back().code, DL_CODE_FAIL);
    EXPECT_EQ(multiDirect.back().code, DL_CODE_FAIL);
}

TEST_F(SystemProxy, AutomaticConfigurationScriptChoosesTheProxy)
{
    {
        // Written under the server's root and read from Base()/melvane.pac; the inner scope closes
        // the stream, so the file is complete before any download asks for it.
        std::ofstream pac(std::filesystem::path(DlServer::Root()) / "melvane.pac", std::ios::binary);
        // Only URLs containing px_pac go through the open proxy; "px_nopac" does not contain that
        // text.
        pac << "function FindProxyForURL(url, host) {\n"
               "  if (shExpMatch(url, \"*px_pac*\")) return \"PROXY "
            << Proxies().at("open").address << "\";\n  return \"DIRECT\";\n}\n";
    }
    WriteInternetOptions({"", "", DlServer::Base() + "/melvane.pac"});
    ExpectEvents(SingleStream("px_pac"), {kStart, kSuccess});
    EXPECT_NE(ProxyLog("open").find("/software/px_pac"), std::string::npos);

    // A script that cannot be had: direct, as if none were set.
    WriteInternetOptions({"", "", DlServer::Base() + "/no-such.pac"});
    ExpectEvents(SingleStream("px_nopac"), {kStart, kSuccess});
    // Absence from the log means something only because no other test downloads a package named
    // px_nopac.
    EXPECT_EQ(ProxyLog("open").find("/software/px_nopac"), std::string::npos);
}

// An explicit environment setting keeps working as libcurl has it, before
// the system's setting.
TEST_F(SystemProxy, EnvironmentSettingComesFirst)
{
    // The registry points at the dead proxy, so success shows that http_proxy was used in its
    // place.
    WriteInternetOptions({Proxies().at("dead").address, "", ""});
    ::SetEnvironmentVariableA("http_proxy", ("http://" + Proxies().at("open").address).c_str());
    ExpectEvents(SingleStream("px_env"), {kStart, kSuccess});
    EXPECT_NE(ProxyLog("open").find("/software/px_env"), std::string::npos);
}

} // namespace
