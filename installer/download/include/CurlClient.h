#pragma once

#include "CurlEasy.h"
#include "DownloadSettings.h"
#include "ResumeData.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

class HashingWriter;

// Downloads one URL to one file through the sibling working file
// "<path>.part", which survives a failed attempt so that the next Start
// resumes it. The effective URL and the size are looked up once and kept.
// With a cache folder in the settings and a digest in the effective URL, the
// working file is the cache's instead (ResumeData): it outlives the client,
// and a later client continues it. A resumed request carries If-Range with
// the server's validator; an answer with the whole package instead (the
// server's copy changed) starts the working file over within the same Start.
// Used by one thread at a time; Abort may be called from any thread.
class CurlClient {
public:
    // sink(owner, bytesPerSecond, 0.0, percent), at most once per second.
    using ProgressSink = void (*)(void* owner, double bytesPerSecond, double unused, double percent);

    // Own results of Start besides libcurl's codes.
    static constexpr int kChanged = -994;       // the server's copy is not the one the kept bytes came from
    static constexpr int kRenameFailed = -995;  // the finished working file could not become the target
    static constexpr int kOpenFailed = -996;    // the working file could not be opened
    static constexpr int kNoHandle = -997;      // no easy handle
    static constexpr int kTooSmall = -998;      // size unknown or below kMinimumLength
    static constexpr double kMinimumLength = 1048576.0;

    CurlClient(std::wstring url, std::wstring path, void* owner, ProgressSink sink, DownloadSettings settings = {});
    // Deletes the working file unless the cache keeps it. The owner must
    // have ended any Start under way first (Abort, then wait for its thread).
    ~CurlClient();

    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // The target path, or the client's own working file "<path>.part".
    std::wstring GetPath(bool part) const;

    // One attempt, synchronous: 0 when the target file is complete, otherwise
    // a libcurl code or one of the own negative codes above.
    int Start();

    // Makes the transfer or lookup under way end (libcurl code 42) and every
    // later one end at once.
    void Abort() { abort_ = true; }

    // MD5 of the target file as the last successful Start left it,
    // computed beside the transfer while the bytes were written (and, on a
    // resume, over the bytes kept from earlier attempts first); "" when it
    // does not stand for the file, which must then be read instead.
    const std::string& StreamedMd5() const { return streamedMd5_; }

    const std::string& RealUrl() const { return realUrl_; }
    double FileLength() const { return fileLength_; }
    const std::wstring& ErrorText() const { return errorText_; }
    // A proxy answered a request of the last Start with 407: it wants
    // credentials the user's logon could not give.
    bool ProxyRefused() const { return proxyRefused_; }

    // HEAD request following redirects; the handle is returned performed or
    // not, none when no handle could be made.
    EasyHandle Head(const std::string& url);
    static std::string GetRealUrl(CURL* handle);
    // Content length of a finished HEAD request; -1.0 when unknown or when
    // the status is outside 200..399 (which is reported).
    double GetDownloadFileLength(CURL* handle);
    // Content length by a HEAD request of url itself, redirects not followed.
    double GetDownloadFileLength_Str(const std::string& url);
    // Effective URL after redirects; url itself when none was obtained.
    std::string GetRealUrl_Str(const std::string& url);

    static int ProgressCallback(void* client, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);

private:
    int Lookup(const std::string& transferUrl);
    // Lookup and transfer, started over once when the server's copy changed.
    int Fetch();
    int Transfer();
    int Finish();
    // What a finished lookup learned; a status outside 200..399 (0 when
    // unreadable) is reported.
    CurlEasy::Response ReadLength(CURL* handle);
    void NoteAnswer(CURL* handle, int result);
    static size_t WriteToFile(char* data, size_t size, size_t count, void* client);

    std::wstring url_;
    std::wstring path_;
    void* owner_;
    CURL* handle_ = nullptr;
    ProgressSink progressSink_;
    double fileLength_ = -1.0;
    int64_t resumeOffset_ = -1;
    int64_t lastReportSecond_ = 0;
    std::atomic<bool> abort_{false};
    std::wstring errorText_;
    std::string realUrl_;
    DownloadSettings settings_;
    ResumeData resume_;
    // The working file in use: the cache's once a lookup found the package's
    // digest there, else GetPath(true).
    std::wstring workPath_;
    // Of the last lookup's answer.
    CurlEasy::Validator validator_;
    bool proxyRefused_ = false;
    // Writes the working file during a transfer and hashes it.
    HashingWriter* writer_ = nullptr;
    std::string streamedMd5_;
};
