#pragma once

#include "DownloadEventCallback.h"

#include "Utils/UniqueHandle.h"

#include <atomic>
#include <mutex>

// Set once, by the destructor of a downloader or runner: ends every pause
// between attempts at once, tells the owner's threads to stop, and lets no
// event through any more.
class StopSignal {
public:
    StopSignal();

    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Once Set has returned no event leaves: it waits for one being
    // delivered on another thread.
    void Set();
    bool IsSet() const { return set_; }
    // For libcurl abort callbacks.
    const std::atomic<bool>& Flag() const { return set_; }

    // Waits for milliseconds; false, at once, when the signal is or gets set.
    bool Pause(DWORD milliseconds) const;

    // Delivers the event unless the signal is set. An event handler may send
    // again on the same thread.
    void Send(const DownloadEventCallback& callback, int code, double value, const wchar_t* text) const;

private:
    std::atomic<bool> set_{false};
    Utils::UniqueHandle event_;
    mutable std::recursive_mutex sending_;
};
