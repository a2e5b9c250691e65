#pragma once

#include "CDownloader.h"
#include "DownloadSettings.h"
#include "RunWorker.h"
#include "StopSignal.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Puts in front of a downloader the package the user already has: a file in
// the installer's own folder under the download's file name whose MD5 is the
// digest of the download address. The address is resolved (redirects
// followed, no body) for that name and digest; when it cannot be, the
// configured ones stand in. A matching file is copied to the package path,
// the copy checked again (digest, then signature), and the run reports
// START and SUCCESS ("Local") without a download. Anything else leaves the
// run to the downloader behind, with one trace line when a file was there
// but did not match; later Starts (the owner's RETRY) go to it directly.
class LocalPackageDownloader : public CDownloader {
public:
    struct Source {
        std::wstring folder;    // "" looks nowhere
        std::wstring fileName;  // for an address that cannot be resolved
        std::string md5;        // likewise
    };
    using Factory = std::function<std::unique_ptr<CDownloader>(DownloadEventCallback)>;

    static constexpr const wchar_t* kName = L"Local";

    LocalPackageDownloader(DownloadEventCallback callback, std::wstring url, std::wstring path, Source source,
                           DownloadSettings settings, const Factory& makeDownloader);
    // Ends the lookup, waits for the worker, then the downloader behind goes.
    ~LocalPackageDownloader() override;

    void Start() override;

    // The file name and digest a package address names: its last and
    // second-to-last "/"-separated pieces; "" for a name that is no plain
    // file name.
    static std::wstring FileNameOf(const std::string& url);

private:
    void Run();
    // The address after its redirects; "" when it could not be resolved.
    std::string Resolve();
    // Copies the file to the package path and checks the copy; false, with
    // the copy gone, when it is not the package.
    bool TakeCopy(const std::wstring& file, const std::string& md5);
    void Send(int code, double value, const wchar_t* text);
    void StartBehind();

    DownloadEventCallback callback_;
    std::wstring url_;
    std::wstring path_;
    Source source_;
    DownloadSettings settings_;
    std::unique_ptr<CDownloader> behind_;
    // Set once the local package is ruled out.
    std::atomic<bool> decided_{false};
    // This object's START went out already: the one behind is not repeated.
    std::atomic<bool> started_{false};
    StopSignal stop_;
    RunWorker worker_;
};
