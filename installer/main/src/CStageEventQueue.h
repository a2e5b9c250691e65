#pragma once

#include "StageEvent.h"

#include <condition_variable>
#include <deque>
#include <mutex>

// Carries workflow events from the workers' threads to the thread that
// handles them, in order; Push never blocks a worker for longer than a lock.
class CStageEventQueue {
public:
    void Push(int code, double value, const wchar_t* text);
    // Waits for the next event.
    StageEvent Pop();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<StageEvent> events_;
};
