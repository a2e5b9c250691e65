/*
 * Marks a stop with a flag and a manual-reset event that wakes waiters. Set and Send share one
 * recursive mutex, so no callback begins once Set returns, and a callback may itself call Send.
 */
#include "StopSignal.h"

StopSignal::StopSignal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

void StopSignal::Set()
{
    {
        std::lock_guard<std::recursive_mutex> lock(sending_);
        set_ = true;
    }
    if (event_) ::SetEvent(event_.Get());
}

// Waits up to milliseconds, or less if stopped meanwhile; false means stopped.
bool StopSignal::Pause(DWORD milliseconds) const
{
    if (set_) return false;
    if (event_) {
        ::WaitForSingleObject(event_.Get(), milliseconds);
    } else {
        ::Sleep(milliseconds);
    }
    return !set_;
}

void StopSignal::Send(const DownloadEventCallback& callback, int code, double value, const wchar_t* text) const
{
    std::lock_guard<std::recursive_mutex> lock(sending_);
    if (!set_ && callback) callback(code, value, text);
}
