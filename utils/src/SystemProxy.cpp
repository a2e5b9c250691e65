/*
 * Chooses the proxy a libcurl transfer to an http or https address should use, following the
 * current user's Windows Internet Options. SystemProxyFor parses the address and defers to proxy
 * environment variables when any applies. Otherwise it reads the user's setting; with
 * auto-detection or a configuration script it asks WinHTTP through AutomaticProxy and caches each
 * answer in g_automatic under g_cacheMutex. BypassesProxy checks the resulting list against the
 * bypass list, and FixedProxyFor reduces it to one proxy URL. UseSystemProxy applies that choice
 * to a handle, and ProxyRefusedAuthentication tells afterwards whether the proxy turned the logon
 * down.
 */
#include "Utils/SystemProxy.h"

#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <windows.h>
#include <winhttp.h>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Utils {

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values.
std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;
    std::string port;    // the explicit or the scheme's default port
};

bool ParseUrl(const std::string& url, UrlParts& parts)
{
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    const std::pair<CURLUPart, std::string*> wanted[] = {
        {CURLUPART_SCHEME, &parts.scheme}, {CURLUPART_HOST, &parts.host}, {CURLUPART_PORT, &parts.port}};
    for (const auto& [part, text] : wanted) {
        char* value = nullptr;
        ok = ok && curl_url_get(parsed, part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK;
        if (ok) *text = value;
        curl_free(value);
    }
    curl_url_cleanup(parsed);
    parts.scheme = Lower(parts.scheme);
    return ok;
}

// Entries of an Internet Options list: separated by ";" (or blanks, as
// automatic configuration gives them), empty ones dropped.
std::vector<std::string> Entries(const std::string& list)
{
    std::vector<std::string> entries;
    std::string entry;
    // The appended ";" flushes the last entry: "a; b;;c" gives "a", "b" and "c", and an empty list
    // gives none.
    for (const char c : list + ";") {
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

// "*" stands for any run of characters; letter case does not matter.
bool WildcardMatch(const char* pattern, const char* text)
{
    // A '*' first tries matching nothing, then swallows one text character and tries again, so
    // "*.corp" matches "a.b.corp" but not "corp".
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return WildcardMatch(pattern + 1, text) || (*text && WildcardMatch(pattern, text + 1));
    return *text && std::tolower(static_cast<unsigned char>(*pattern)) ==
                        std::tolower(static_cast<unsigned char>(*text)) &&
           WildcardMatch(pattern + 1, text + 1);
}

// "host:port" as Internet Options writes it, with an optional scheme, as a
// libcurl proxy; a missing port is 80 there, not libcurl's 1080.
std::string ProxyUrl(std::string value, const char* kind)
{
    const size_t scheme = value.find("://");
    if (scheme != std::string::npos) value = value.substr(scheme + 3);
    while (!value.empty() && value.back() == '/') value.pop_back();
    if (value.empty()) return {};
    const size_t colon = value.rfind(':');
    const size_t bracket = value.rfind(']');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) value += ":80";
    return std::string(kind) + "://" + value;
}

// Holds a string WinHTTP allocated and frees it with GlobalFree when it leaves scope, early
// returns included.
struct GlobalText {
    LPWSTR text = nullptr;
    ~GlobalText()
    {
        if (text) ::GlobalFree(text);
    }
    std::string Utf8() const { return text ? ToNarrow(text, kUtf8CodePage) : std::string(); }
};

struct SessionCloser {
    void operator()(void* session) const { ::WinHttpCloseHandle(session); }
};

// The proxy automatic configuration names for url; false when the lookup
// failed (error tells why).
bool AutomaticProxy(const std::string& url, const std::string& configUrl, bool detect, std::string& list,
                    std::string& bypass, DWORD& error)
{
    std::unique_ptr<void, SessionCloser> session(
        ::WinHttpOpen(L"Melvane Setup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        error = ::GetLastError();
        return false;
    }
    // Fetching the PAC script must not hold a download up for long.
    ::WinHttpSetTimeouts(session.get(), 10000, 10000, 10000, 10000);
    // Kept in a named variable because options points into it until WinHttpGetProxyForUrl returns.
    const std::wstring wideConfigUrl = ToWide(configUrl, kUtf8CodePage);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // Auto-detection and a configuration address can both be set; the only caller asks only when
    // at least one is.
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!configUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = wideConfigUrl.c_str();
    }
    // A PAC address behind integrated authentication gets the user's logon.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetProxyForUrl(session.get(), ToWide(url, kUtf8CodePage).c_str(), &options, &info)) {
        error = ::GetLastError();
        return false;
    }
    // Both strings are freed whatever the access type; with any type but a named proxy the lookup
    // still succeeds and leaves list and bypass as they were, which the caller starts empty,
    // meaning direct.
    const GlobalText proxy{info.lpszProxy};
    const GlobalText proxyBypass{info.lpszProxyBypass};
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        list = proxy.Utf8();
        bypass = proxyBypass.Utf8();
    }
    return true;
}

// Automatic lookups can take seconds (a PAC download, auto-detection that
// finds nothing): each address and setting is looked up once per process.
std::mutex g_cacheMutex;
// Maps the key built in SystemProxyFor to the proxy list and bypass list it produced; failures are
// stored too, with the fixed setting, so a failed lookup is not retried in this process.
std::map<std::string, std::pair<std::string, std::string>> g_automatic;

// Pairs of scheme and variable name; an empty scheme makes the variable count for both http and
// https.
const char* const kEnvironment[][2] = {
    {"http", "http_proxy"}, {"https", "https_proxy"}, {"https", "HTTPS_PROXY"}, {"", "all_proxy"}, {"", "ALL_PROXY"}};

// True when any variable that applies to scheme is set and non-empty; the small buffer is enough
// because only a return above zero matters, and the call gives one also when the value does not
// fit.
bool EnvironmentDecides(const std::string& scheme)
{
    for (const auto& [forScheme, name] : kEnvironment) {
        if (*forScheme && scheme != forScheme) continue;
        char value[8];
        if (::GetEnvironmentVariableA(name, value, sizeof(value)) > 0) return true;
    }
    return false;
}

} // namespace

std::string FixedProxyFor(const std::string& setting, const std::string& scheme)
{
    std::string socks;
    for (const std::string& entry : Entries(setting)) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) return ProxyUrl(entry, "http");
        const std::string kind = Lower(entry.substr(0, equals));
        if (kind == scheme) return ProxyUrl(entry.substr(equals + 1), "http");
        if (kind == "socks") socks = ProxyUrl(entry.substr(equals + 1), "socks4");
    }
    return socks;
}

bool BypassesProxy(const std::string& bypassList, const std::string& scheme, const std::string& host,
                   const std::string& port)
{
    for (std::string entry : Entries(bypassList)) {
        if (Lower(entry) == "<local>") {
            if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
            continue;
        }
        const size_t schemeEnd = entry.find("://");
        if (schemeEnd != std::string::npos) {
            if (Lower(entry.substr(0, schemeEnd)) != scheme) continue;
            entry = entry.substr(schemeEnd + 3);
        }
        // A colon after the last ']' starts a port; one inside brackets belongs to an IPv6
        // address, so "[::1]" keeps its colons.
        const size_t colon = entry.rfind(':');
        const size_t bracket = entry.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            if (entry.substr(colon + 1) != port) continue;
            entry = entry.substr(0, colon);
        }
        if (WildcardMatch(entry.c_str(), host.c_str())) return true;
    }
    return false;
}

ProxyChoice SystemProxyFor(const std::string& url)
{
    ProxyChoice choice;
    UrlParts parts;
    // Unparsable addresses and schemes other than http and https return choice as constructed,
    // with no proxy set.
    if (!ParseUrl(url, parts) || (parts.scheme != "http" && parts.scheme != "https")) return choice;
    // Set proxy variables take precedence over Internet Options; the caller then leaves the
    // decision to them.
    if (EnvironmentDecides(parts.scheme)) {
        choice.fromEnvironment = true;
        return choice;
    }

    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        TRACE(L"no proxy setting readable (%lu): direct\r\n", ::GetLastError());
        return choice;
    }
    const GlobalText configUrl{config.lpszAutoConfigUrl};
    const GlobalText fixed{config.lpszProxy};
    const GlobalText fixedBypass{config.lpszProxyBypass};

    std::string list = fixed.Utf8();
    std::string bypass = fixedBypass.Utf8();
    // The fixed list stays in force unless automatic configuration is on; then a successful lookup
    // replaces it, even with an empty list meaning direct.
    if (config.fAutoDetect || configUrl.text) {
        const std::string key = configUrl.Utf8() + (config.fAutoDetect ? "|detect|" : "||") + parts.scheme + "://" +
                                parts.host + ":" + parts.port;
        // The lock is held through the lookup, so concurrent callers wait for it rather than start
        // their own, even for different keys.
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        auto found = g_automatic.find(key);
        if (found == g_automatic.end()) {
            std::string automaticList;
            std::string automaticBypass;
            DWORD error = 0;
            if (AutomaticProxy(url, configUrl.Utf8(), config.fAutoDetect != FALSE, automaticList, automaticBypass,
                               error)) {
                found = g_automatic.emplace(key, std::make_pair(automaticList, automaticBypass)).first;
            } else {
                TRACE(L"automatic proxy configuration failed (%lu) for %hs: %ls\r\n", error, parts.host.c_str(),
                      list.empty() ? L"direct" : L"the fixed proxy");
                // On failure the fixed setting is cached under the key, so later calls fall back
                // to it without waiting again.
                found = g_automatic.emplace(key, std::make_pair(list, bypass)).first;
            }
        }
        list = found->second.first;
        bypass = found->second.second;
    }
    // The bypass list that applies, fixed or automatic, is checked; a match or an empty list means
    // direct.
    if (list.empty() || BypassesProxy(bypass, parts.scheme, parts.host, parts.port)) return choice;
    choice.proxy = FixedProxyFor(list, parts.scheme);
    return choice;
}

// Leaves the handle alone when the environment decides; otherwise sets CURLOPT_PROXY in every
// case, so a direct choice replaces any proxy set before. The result is CURLE_OK only when every
// option was set.
int UseSystemProxy(CURL* handle, const std::string& url)
{
    const ProxyChoice choice = SystemProxyFor(url);
    if (choice.fromEnvironment) return CURLE_OK;
    // An empty proxy is libcurl's explicit direct connection.
    int code = curl_easy_setopt(handle, CURLOPT_PROXY, choice.proxy.c_str());
    if (!choice.proxy.empty()) {
        // A lone colon: the logged-on user's own credentials, through SSPI.
        code |= curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
        code |= curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
    }
    return code;
}

// True for libcurl's authentication error or a 407, either on the CONNECT of a tunnel or on a
// plain response through the proxy; a failed getinfo counts as no 407.
bool ProxyRefusedAuthentication(CURL* handle, int result)
{
    // Only proxy authentication is ever asked of libcurl here.
    if (result == CURLE_AUTH_ERROR) return true;
    long connectCode = 0;
    long status = 0;
    return (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK && connectCode == 407) ||
           (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 407);
}

} // namespace Utils
