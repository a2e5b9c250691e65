/*
 * Sends one form POST and reduces the outcome to a status and a body text. Post sets up the owned
 * handle on every call, registers CheckPeer for https URLs so the server certificate is checked
 * against host_ before the request goes out, and gathers the reply through AppendToBody. CheckPeer
 * leaves its reason in refusal_, which Post prefers over libcurl's own error text. Send makes a
 * fresh client per call and turns a std::exception into status -1.
 */
#include "analytics_core/PostClient.h"

#include "Diagnostics.h"
#include "ServerCertificate.h"

#include "Utils/CurlErrorText.h"
#include "Utils/Exception.h"
#include "Utils/SystemProxy.h"

#include <curl/curl.h>

#include <utility>

namespace analytics_core {

namespace {

size_t AppendToBody(char* data, size_t size, size_t count, void* body)
{
    // libcurl cannot carry an exception; 0 ends the transfer with a write error.
    try {
        // size * count is this chunk's byte count; returning anything else makes libcurl stop the
        // transfer.
        static_cast<std::string*>(body)->append(data, size * count);
    } catch (...) {
        return 0;
    }
    return size * count;
}

// The scheme (lower case) and host of url; empty when it does not parse.
std::pair<std::string, std::string> SchemeAndHost(const std::string& url)
{
    std::pair<std::string, std::string> parts;
    CURLU* parsed = curl_url();
    if (!parsed) return parts;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            parts.first = part;
            curl_free(part);
        }
        if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            parts.second = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    // An IPv6 address comes in brackets; certificates name it without.
    std::string& host = parts.second;
    // A size above 2 leaves something between the brackets, so "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return parts;
}

} // namespace

void PostClient::Cleanup::operator()(void* handle) const
{
    curl_easy_cleanup(handle);
}

PostClient::PostClient() : handle_(curl_easy_init())
{
    if (!handle_) throw Utils::Exception("Couldn't initialize curl handle");
}

PostResponse PostClient::Post(const std::string& url, const std::string& body)
{
    CURL* curl = handle_.get();
    PostResponse response;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only plain and TLS HTTP are allowed, so a URL naming another scheme fails in
    // curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Records carry device and user identities: the server must prove who
    // it is. Revocation is checked where the lists can be reached.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    const auto [scheme, host] = SchemeAndHost(url);
    // Plain http gets no certificate check; host_ and the callback are set here, before
    // curl_easy_perform runs it.
    if (scheme == "https") {
        host_ = host;
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &PostClient::CheckPeer);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    // The explicit size sends a body with zero bytes in it whole; body must outlive
    // curl_easy_perform, which it does as a parameter.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    Utils::UseSystemProxy(curl, url);
    const CURLcode result = curl_easy_perform(curl);
    if (Utils::ProxyRefusedAuthentication(curl, result)) {
        // A refusal that still completed the exchange reports 407; one that ended in a libcurl
        // error reports -1. Both carry kProxyRefused as body.
        response.status = result == CURLE_OK ? 407 : -1;
        response.body = kProxyRefused;
        return response;
    }
    if (result != CURLE_OK) {
        response.status = -1;
        // The certificate refusal comes first, then libcurl's detail text, then the generic text
        // for the code.
        response.body = !refusal_.empty() ? refusal_ : error[0] ? error : Utils::CurlErrorText(result);
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

int PostClient::CheckPeer(void* self, char*, char*, int, int)
{
    PostClient& client = *static_cast<PostClient*>(self);
    // libcurl cannot carry an exception: a check that could not finish refuses.
    try {
        curl_tlssessioninfo* session = nullptr;
        // The inspection needs a Schannel session with its internals; any other backend or a
        // missing session refuses the connection.
        if (curl_easy_getinfo(client.handle_.get(), CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
            session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals) {
            client.refusal_ = "TLS session of " + client.host_ + " cannot be inspected";
            return CURL_PREREQFUNC_ABORT;
        }
        client.refusal_ = CheckServerCertificate(session->internals, client.host_);
        // CheckServerCertificate returns an empty text to accept; anything else is the reason,
        // kept for Post.
        return client.refusal_.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    } catch (...) {
        // An exception aborts the connection without setting refusal_.
        return CURL_PREREQFUNC_ABORT;
    }
}

PostResponse PostClient::Send(const std::string& url, const std::string& body)
{
    try {
        // The constructor throws when no handle can be made; that lands in the handler as status
        // -1 with the message as body.
        PostClient client;
        return client.Post(url, body);
    } catch (const std::exception& e) {
        PrintError(e.what());
        return PostResponse{-1, e.what()};
    }
}

} // namespace analytics_core
