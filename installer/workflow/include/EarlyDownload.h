#pragma once

#include "CDownloader.h"
#include "DownloadEventCallback.h"
#include "Utils/Thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The package fetched while the user is still on the first pages, before the
// install folder is known: into a folder of this object's own in the
// package cache, by the downloader the factory makes. Its events are kept
// until the install takes the run over; from then on they go to the install.
// Destroying it stops the download and deletes its folder with whatever is
// in it.
class EarlyDownload {
public:
    using Factory = std::function<std::unique_ptr<CDownloader>(DownloadEventCallback, const std::wstring& path)>;

    EarlyDownload(std::wstring url, std::wstring fileName, Factory makeDownloader);
    ~EarlyDownload();

    EarlyDownload(const EarlyDownload&) = delete;
    EarlyDownload& operator=(const EarlyDownload&) = delete;

    // Makes the folder (a new one, so nothing left there is taken for a
    // download) and starts; false when no folder could be made under
    // parentFolder.
    bool Start(const std::wstring& parentFolder);

    const std::wstring& Url() const { return url_; }
    const std::wstring& PackagePath() const { return packagePath_; }
    // The downloader's account of the finished package (see CDownloader),
    // read on the thread of its SUCCESS.
    const CDownloader* Downloader() const { return downloader_.get(); }

    // Gives the run to forward, unless it has failed already (false:
    // nothing is forwarded then). On a thread of this object, forward gets
    // START, the progress so far and, when the run has ended meanwhile, its
    // report and last event; then every further event, as they come.
    bool HandOver(DownloadEventCallback forward);
    // A new run of the downloader, for the install's RETRY.
    void Restart();
    // System tick count of the download's first START; 0 before it.
    uint32_t StartTick() const;
    // Deletes the folder and what is in it; the package has been taken.
    void RemoveFolder();

private:
    enum class State { Waiting, Running, Complete, Failed };

    void OnEvent(int code, double value, const wchar_t* text);
    void Replay(const DownloadEventCallback& forward);

    std::wstring url_;
    std::wstring fileName_;
    Factory makeDownloader_;
    std::wstring folder_;
    std::wstring packagePath_;

    // Held while an event goes to forward_ and while the hand-over replays:
    // the install sees the events in their order.
    std::recursive_mutex delivery_;
    mutable std::mutex stateMutex_;
    State state_ = State::Waiting;
    bool sawStart_ = false;
    bool replayedStart_ = false;
    uint32_t startTick_ = 0;
    double progress_ = 0.0;
    std::wstring report_;
    int lastCode_ = 0;
    double lastValue_ = 0.0;
    std::wstring lastText_;
    DownloadEventCallback forward_;

    std::unique_ptr<CDownloader> downloader_;
    std::unique_ptr<Utils::Thread> handOver_;
};
