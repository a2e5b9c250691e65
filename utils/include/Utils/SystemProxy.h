#pragma once

#include <curl/curl.h>

#include <string>

// The proxy of the current user's Internet Options for libcurl requests: a
// fixed proxy with its bypass list, or automatic configuration (a PAC
// address or auto-detection) resolved through WinHTTP. An http_proxy,
// https_proxy or all_proxy environment variable takes precedence, and
// libcurl then reads it (with no_proxy) itself, as it always does.
namespace Utils {

struct ProxyChoice {
    bool fromEnvironment = false;  // libcurl's own environment variables decide
    std::string proxy;             // "" for a direct connection, else "http://host:port" or "socks4://host:port"
};

// For a UTF-8 address; anything but http and https goes direct. A failing
// automatic lookup falls back to the fixed proxy, else to a direct
// connection, with one trace line.
ProxyChoice SystemProxyFor(const std::string& url);

// Sets handle's proxy for a request to url. Through a system proxy the
// user's own Windows credentials are offered (Negotiate, NTLM), as browsers
// do. Returns the OR of the option codes.
int UseSystemProxy(CURL* handle, const std::string& url);

// The last request of handle, which ended with result, was answered 407, or
// its proxy authentication could not even be attempted (the system's
// security support had no credentials to offer): a proxy wanted credentials
// it did not get.
bool ProxyRefusedAuthentication(CURL* handle, int result);

// Whether host matches an Internet Options bypass list (entries separated by
// ";", "*" wildcards, "<local>" for names without a dot, optional scheme and
// port), for a request of scheme to port.
bool BypassesProxy(const std::string& bypassList, const std::string& scheme, const std::string& host,
                   const std::string& port);

// The proxy of a fixed Internet Options setting ("host:port" for every
// scheme, or "http=...;https=...;socks=...") for scheme; "" when none.
std::string FixedProxyFor(const std::string& setting, const std::string& scheme);

} // namespace Utils
