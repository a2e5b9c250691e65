/*
 * Push appends under the lock, turning a null text into an empty one, and wakes one waiter. Pop
 * blocks until an event is queued and takes the oldest.
 */
#include "CStageEventQueue.h"

void CStageEventQueue::Push(int code, double value, const wchar_t* text)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(StageEvent{code, value, text ? text : L""});
    }
    ready_.notify_one();
}

StageEvent CStageEventQueue::Pop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !events_.empty(); });
    StageEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}
