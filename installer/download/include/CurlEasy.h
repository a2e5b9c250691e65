#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// libcurl set-up shared by the downloaders.

struct EasyHandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

namespace CurlEasy {

constexpr long kConnectTimeoutSeconds = 60;
// libcurl follows redirects without limit unless told otherwise; a redirect
// loop would then never end.
constexpr long kMaxRedirects = 30;
// The receive buffer of every transfer. Under Wine every receive is a trip
// through its server, so fewer, larger receives are faster: 1 MiB makes a
// transfer on loopback about a fifth faster than 512 KiB; larger ones gained
// nothing measurable and cost their size in memory on fast links.
constexpr long kReceiveBufferBytes = 1024 * 1024;

// The URL as libcurl takes it: UTF-8, or the ANSI code page for "file:///".
std::string TransferUrl(const std::wstring& url);

// Write function that accepts and drops every byte.
size_t Discard(char* data, size_t size, size_t count, void* unused);

// Options every request of the downloaders shares: the address, a kept-alive
// connection, the body as the server stores it (a compressed answer would be
// stored compressed and fail the digest check), the stall limit (fewer than
// 1 byte per second for stallSeconds ends the request with libcurl code 28)
// and the system's proxy for url. Returns the OR of the option codes.
int SetCommonOptions(CURL* handle, const std::string& url, long stallSeconds);

// Options of a body-less lookup of url: the common ones, connect timeout and
// redirect limit; once abort is set the request ends with libcurl code 42.
// Redirects are followed only when the caller adds CURLOPT_FOLLOWLOCATION.
// Returns the OR of the option codes.
int SetLookupOptions(CURL* handle, const std::string& url, const std::atomic<bool>& abort, long stallSeconds);

// What a server names the copy of a file by that it answered with: its
// strong ETag, else its Last-Modified date; "" when it gave neither (or a
// value too long for one). Plain text, which libcurl's header function fills
// without allocating.
struct Validator {
    char text[256] = {};
    bool Empty() const { return text[0] == 0; }
};

// Makes the handle's request collect the validator of its last answer (after
// redirects). A weak ETag is not taken: it never matches an If-Range.
int CollectValidator(CURL* handle, Validator& validator);
// A resumed request's headers: "If-Range: <validator>" in front of the common
// ones, without allocating. It must outlive the request.
struct IfRange {
    char line[sizeof(Validator::text) + 16];
    curl_slist node;
};
int SetIfRange(CURL* handle, IfRange& header, const Validator& validator);

// The handle's effective URL; "" when libcurl has none.
std::string EffectiveUrl(CURL* handle);

struct Response {
    int64_t length;       // content length; -1 when unknown
    CURLcode lengthCode;  // code of the length query
    long status;          // HTTP status; 0 when unreadable
    bool Good() const { return status >= 200 && status <= 399; }
};
// What a finished request learned about the remote file.
Response ReadResponse(CURL* handle);

} // namespace CurlEasy
