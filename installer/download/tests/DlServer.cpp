/*
 * Drives the external download server used by the tests. The server's port file and package root
 * are found under the state folder that DLSERVER_STATE names. Each request is a JSON body that
 * libcurl posts to /_ctl/<request>, and helpers built on that create packages, map product ids to
 * files, script answers and read back the request log, pulling fields out of the replies with
 * regular expressions. Any control call that does not get HTTP 200 is recorded as a gtest failure.
 */
#include "DlServer.h"

#include "CurlClient.h"
#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace DlServer {

namespace {

// The fixture's state folder as a Windows path (Z: maps the Unix root).
std::wstring StateFolder()
{
    // An unset variable gives an empty string, so the paths built on it start at the backslash.
    const char* folder = std::getenv("DLSERVER_STATE");
    return folder ? Utils::ToWide(folder, Utils::kAnsiCodePage) : std::wstring();
}

// libcurl write callback: appends each piece to the string given as WRITEDATA, and returning
// size*count tells libcurl that every byte was taken.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string Control(const std::string& request, const std::string& json)
{
    // Posts json to /_ctl/<request> and returns the reply body, even when the call failed.
    EasyHandle handle(curl_easy_init());
    std::string body;
    const std::string url = Base() + "/_ctl/" + request;
    long status = 0;
    if (handle) {
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
        // Setting POSTFIELDS makes libcurl send a POST with json as its body.
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(handle.get()) == CURLE_OK) {
            curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        }
    }
    // status stays 0 if the handle could not be made or the transfer failed, so such a failure,
    // like a non-200 answer, becomes a test failure that shows the request and the reply.
    EXPECT_EQ(status, 200) << request << " " << json << " -> " << body;
    return body;
}

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

std::string Base()
{
    // The port is read from the state folder on each call. A missing file leaves port 0 and fails
    // the expectation below.
    std::ifstream file(std::filesystem::path(StateFolder() + L"\\dlserver.port"));
    int port = 0;
    file >> port;
    EXPECT_GT(port, 0) << "the download server's port file is missing";
    return "http://127.0.0.1:" + std::to_string(port);
}

std::wstring Root()
{
    return StateFolder() + L"\\root";
}

std::string CreatePackage(const std::string& name, long long size, bool sparse)
{
    const std::string reply = Control("file", "{\"name\": " + Quote(name) + ", \"size\": " + std::to_string(size) +
                                                  ", \"sparse\": " + (sparse ? "true" : "false") + "}");
    std::smatch match;
    // The reply carries the package's md5 as 32 lowercase hex digits, and no match gives an empty
    // string.
    return std::regex_search(reply, match, std::regex("\"md5\": \"([0-9a-f]{32})\"")) ? match[1].str() : "";
}

void SetProduct(const std::string& id, const std::string& file, const std::string& digest)
{
    Control("product", "{\"id\": " + Quote(id) + ", \"file\": " + Quote(file) + ", \"digest\": " + Quote(digest) + "}");
}

Package Publish(const std::string& name, long long size, const std::string& digest)
{
    const std::string file = name + ".bin";
    const std::string md5 = CreatePackage(file, size);
    SetProduct(name, file, digest);
    // "lower" puts the md5 in the path, "upper" the same in capitals, "none" no digest segment,
    // and any other value that string itself: Publish("x", n, "none") gives /x.bin.
    std::string segment = digest == "lower" ? md5 : digest == "none" ? "" : digest;
    if (digest == "upper") {
        segment = md5;
        for (char& c : segment) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return {(segment.empty() ? "" : "/" + segment) + "/" + file, md5};
}

std::wstring ProductUrl(const std::string& name)
{
    return Utils::ToWide(Base() + "/software/" + name, Utils::kAnsiCodePage);
}

void Script(const std::string& path, const std::string& answers, const std::string& thenAnswer,
            const std::string& method, long long from)
{
    // answers goes into the body as a JSON array just as given, and thenAnswer as a JSON value
    // just as given.
    Control("script", "{\"path\": " + Quote(path) + ", \"method\": " + Quote(method) + ", \"from\": " +
                          std::to_string(from) + ", \"answers\": " + answers + ", \"then\": " + thenAnswer + "}");
}

void SetValidators(const std::string& file, const std::string& json)
{
    // Drops json's text up to and including its first brace and puts the name in front, so
    // {"etag": "v"} becomes {"name": "f", "etag": "v"}. If json has no brace, find gives npos,
    // npos + 1 wraps to 0, and all of json follows the name.
    Control("validator", "{\"name\": " + Quote(file) + ", " + json.substr(json.find('{') + 1));
}

std::vector<Request> Requests(const std::string& path)
{
    const std::string reply = Control("log", "{\"path\": " + Quote(path) + "}");
    std::vector<Request> requests;
    // Matches log entries whose keys come in exactly this order and spacing. The logged path is
    // matched but not kept, and if_range may hold backslash escapes.
    const std::regex entry("\"method\": \"([A-Z]+)\", \"path\": \"[^\"]*\", \"range\": \"([^\"]*)\", "
                           "\"if_range\": \"((?:[^\"\\\\]|\\\\.)*)\", \"sent\": (\\d+)");
    for (std::sregex_iterator it(reply.begin(), reply.end(), entry), end; it != end; ++it) {
        // ETags are quoted: JSON escapes their quotes.
        const std::string ifRange = std::regex_replace((*it)[3].str(), std::regex("\\\\(.)"), "$1");
        // Fields go in as method, range, unescaped If-Range and bytes sent.
        requests.push_back({(*it)[1].str(), (*it)[2].str(), ifRange, std::stoll((*it)[4].str())});
    }
    return requests;
}

int Count(const std::vector<Request>& requests, const std::string& method)
{
    int count = 0;
    // Counts the entries whose method equals the given one exactly, for example "GET".
    for (const Request& request : requests) count += request.method == method ? 1 : 0;
    return count;
}

} // namespace DlServer
