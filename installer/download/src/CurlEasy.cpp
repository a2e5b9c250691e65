/*
 * Shared libcurl setup for the downloaders: common request options, lookups that discard the body
 * and can be aborted, capture of a resume validator from response headers, and an If-Range header
 * built on the shared header list. A lookup handle gets SetLookupOptions and optionally
 * CollectValidator before curl_easy_perform. ReadResponse and EffectiveUrl then read what it
 * learnt. The validator filled in during a lookup is later handed to SetIfRange, so a resumed
 * transfer continues only from the same copy.
 */
#include "CurlEasy.h"

#include "Utils/SystemProxy.h"
#include "Utils/Text.h"

#include <cstdio>
#include <cstring>

namespace CurlEasy {

namespace {
int AbortCallback(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Any non-zero return makes libcurl abort the transfer, so setting the flag from another
    // thread stops a lookup at its next progress call.
    return *static_cast<const std::atomic<bool>*>(abort) ? 1 : 0;
}

// Built once and never changed, so every thread may hand it to libcurl.
const curl_slist* RequestHeaders()
{
    static const Slist headers = [] {
        Slist list(curl_slist_append(nullptr, "Connection: keep-alive"));
        // Asking for identity encoding keeps the received bytes equal to the stored bytes, which
        // content length and resume offsets rely on.
        if (list) curl_slist_append(list.get(), "Accept-Encoding: identity");
        return list;
    }();
    return headers.get();
}

size_t KeepValidator(char* data, size_t size, size_t count, void* out)
{
    const size_t bytes = size * count;
    char* text = static_cast<Validator*>(out)->text;
    size_t end = bytes;
    while (end > 0 && static_cast<unsigned char>(data[end - 1]) <= ' ') --end;
    size_t start = 0;
    bool etag = false;
    if (end >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        // The answer after a redirect stands alone.
        text[0] = 0;
    } else if (end > 5 && _strnicmp(data, "ETag:", 5) == 0) {
        start = 5;
        etag = true;
    } else if (end > 14 && _strnicmp(data, "Last-Modified:", 14) == 0 && text[0] != '"') {
        start = 14;
    }
    if (start == 0) return bytes;
    while (start < end && data[start] == ' ') ++start;
    const size_t length = end - start;
    // An empty value, one that cannot fit with its terminator, or an ETag not starting with a
    // quote, such as a weak W/ tag, leaves the held text unchanged.
    if (length == 0 || length >= sizeof(Validator::text) || (etag && data[start] != '"')) return bytes;
    // It goes back into a request header.
    for (size_t i = start; i < end; ++i) {
        if (static_cast<unsigned char>(data[i]) < ' ') return bytes;
    }
    std::memcpy(text, data + start, length);
    text[length] = 0;
    return bytes;
}
} // namespace

std::string TransferUrl(const std::wstring& url)
{
    const bool fileUrl = url.compare(0, 8, L"file:///") == 0;
    // file URLs are converted in the ANSI code page, all others in UTF-8.
    return Utils::ToNarrow(url, fileUrl ? Utils::kAnsiCodePage : Utils::kUtf8CodePage);
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

int SetCommonOptions(CURL* handle, const std::string& url, long stallSeconds)
{
    int code = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    code |= curl_easy_setopt(handle, CURLOPT_HTTPHEADER, RequestHeaders());
    // Less than 1 byte per second for stallSeconds fails the transfer.
    code |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    code |= Utils::UseSystemProxy(handle, url);
    return code;
}

int SetLookupOptions(CURL* handle, const std::string& url, const std::atomic<bool>& abort, long stallSeconds)
{
    int code = SetCommonOptions(handle, url, stallSeconds);
    // For HTTP this makes the request a HEAD, so only headers and length come back.
    code |= curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
    code |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    code |= curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    code |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortCallback);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort));
    return code;
}

int CollectValidator(CURL* handle, Validator& validator)
{
    validator.text[0] = 0;
    int code = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &KeepValidator);
    code |= curl_easy_setopt(handle, CURLOPT_HEADERDATA, &validator);
    return code;
}

int SetIfRange(CURL* handle, IfRange& header, const Validator& validator)
{
    std::snprintf(header.line, sizeof(header.line), "If-Range: %s", validator.text);
    // The If-Range node is put in front of the shared list and points into it. header must
    // therefore outlive the transfer, and the shared list is never changed.
    header.node = {header.line, const_cast<curl_slist*>(RequestHeaders())};
    return curl_easy_setopt(handle, CURLOPT_HTTPHEADER, &header.node);
}

std::string EffectiveUrl(CURL* handle)
{
    char* url = nullptr;
    if (!handle || curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
    return url;
}

Response ReadResponse(CURL* handle)
{
    // length -1 means unknown, and status 0 means no status could be read.
    Response response{-1, CURLE_OK, 0};
    curl_off_t length = -1;
    response.lengthCode = curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (response.lengthCode == CURLE_OK && length >= 0) response.length = length;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) response.status = 0;
    return response;
}

} // namespace CurlEasy
