/*
 * Collects the events a runner reports through a callback and lets tests read them afterwards. The
 * callback appends under a mutex, and every reader works on a copy taken under that same mutex, so
 * reading never blocks a sender for long. WaitUntil polls those copies every 20 ms.
 */
#pragma once

#include "DownloadEventCallback.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct Event {
    int code;
    double value;
    std::wstring text;

    bool operator==(const Event& other) const
    {
        // Values are compared exactly, as doubles, with no tolerance.
        return code == other.code && value == other.value && text == other.text;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Event& event)
{
    out << "{" << event.code << ", " << event.value << ", \"";
    for (wchar_t c : event.text) {
        if (c >= 0x20 && c < 0x7F) {
            out << static_cast<char>(c);
        } else {
            out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
        }
    }
    return out << "\"}";
}

// Records every event a runner sends, from whatever thread sends it.
class EventLog {
public:
    DownloadEventCallback Callback()
    {
        // The lambda captures this: the log must outlive every copy of the callback.
        return [this](int code, double value, const wchar_t* text) {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back({code, value, text ? text : L""});
        };
    }

    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    std::vector<Event> WithCode(int code) const
    {
        std::vector<Event> found;
        for (const Event& event : Events()) {
            if (event.code == code) found.push_back(event);
        }
        return found;
    }

    // Waits, at most ms, until an event for which ends is true has come; all
    // events so far.
    std::vector<Event> WaitUntil(bool (*ends)(const Event&), DWORD ms = 60000) const
    {
        const DWORD begin = ::GetTickCount();
        for (;;) {
            std::vector<Event> events = Events();
            // The unsigned tick difference stays right across a GetTickCount wrap. On timeout the
            // events come back without a match, so the caller has to check them.
            if (std::any_of(events.begin(), events.end(), ends) || ::GetTickCount() - begin > ms) return events;
            ::Sleep(20);
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};
