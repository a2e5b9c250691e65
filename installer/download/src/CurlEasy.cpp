#include "CurlEasy.h"

#include "Utils/SystemProxy.h"
#include "Utils/Text.h"

#include <cstring>

namespace CurlEasy {

namespace {
int AbortCallback(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return *static_cast<const std::atomic<bool>*>(abort) ? 1 : 0;
}

Slist CommonHeaders()
{
    Slist list(curl_slist_append(nullptr, "Connection: keep-alive"));
    if (list) curl_slist_append(list.get(), "Accept-Encoding: identity");
    return list;
}

// Built once and never changed, so every thread may hand it to libcurl.
const curl_slist* RequestHeaders()
{
    static const Slist headers = CommonHeaders();
    return headers.get();
}

// The value of a header line "<name>: <value>", without the spaces around
// it; null when line is not of that header.
const char* HeaderValue(std::string& line, const char* name)
{
    const size_t length = std::strlen(name);
    if (line.size() <= length || _strnicmp(line.c_str(), name, length) != 0) return nullptr;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
    const size_t start = line.find_first_not_of(' ', length);
    return start == std::string::npos ? "" : line.c_str() + start;
}

size_t KeepValidator(char* data, size_t size, size_t count, void* out)
{
    const size_t bytes = size * count;
    auto& validator = *static_cast<std::string*>(out);
    // libcurl cannot carry an exception; a validator missed costs only the
    // resume.
    try {
        std::string line(data, bytes);
        if (line.compare(0, 5, "HTTP/") == 0) {
            // The answer after a redirect stands alone.
            validator.clear();
        } else if (const char* etag = HeaderValue(line, "ETag:")) {
            if (*etag == '"') validator = etag;
        } else if (const char* date = HeaderValue(line, "Last-Modified:")) {
            if (validator.empty() || validator[0] != '"') validator = date;
        }
        if (validator.size() > kMaxValidator) validator.clear();
    } catch (...) {
        validator.clear();
    }
    return bytes;
}
} // namespace

std::string TransferUrl(const std::wstring& url)
{
    const bool fileUrl = url.compare(0, 8, L"file:///") == 0;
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
    code |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    code |= Utils::UseSystemProxy(handle, url);
    return code;
}

int SetLookupOptions(CURL* handle, const std::string& url, const std::atomic<bool>& abort, long stallSeconds)
{
    int code = SetCommonOptions(handle, url, stallSeconds);
    code |= curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    code |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
    code |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    code |= curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    code |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortCallback);
    code |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort));
    return code;
}

int CollectValidator(CURL* handle, std::string& validator)
{
    validator.clear();
    int code = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &KeepValidator);
    code |= curl_easy_setopt(handle, CURLOPT_HEADERDATA, &validator);
    return code;
}

int SetIfRange(CURL* handle, Slist& headers, const std::string& validator)
{
    headers = CommonHeaders();
    if (headers) curl_slist_append(headers.get(), ("If-Range: " + validator).c_str());
    return curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
}

std::string EffectiveUrl(CURL* handle)
{
    char* url = nullptr;
    if (!handle || curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
    return url;
}

Response ReadResponse(CURL* handle)
{
    Response response{-1, CURLE_OK, 0};
    curl_off_t length = -1;
    response.lengthCode = curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (response.lengthCode == CURLE_OK && length >= 0) response.length = length;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) response.status = 0;
    return response;
}

} // namespace CurlEasy
