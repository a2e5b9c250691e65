/*
 * Coordinates flushes of queued analytics records between the tracker's calls and the
 * analytics_core SDK. A State shared by the scheduler and any detached worker threads holds the
 * count of pending records, the count of running threads, and the lock and condition variable that
 * signal when that count reaches zero. RequestFlush flushes on the caller's thread while the last
 * send succeeded, and otherwise on a detached thread. Every flush, from any scheduler instance,
 * runs under one process-wide mutex. FinalFlush and the destructor first wait until no worker
 * thread of this scheduler is left.
 */
#include "tracker/FlushScheduler.h"

#include "analytics_core/BatchPoster.h"
#include "analytics_core/Sdk.h"

#include <windows.h>

#include <chrono>
#include <exception>
#include <thread>

namespace tavik::tracking {

namespace {

// A function-local static, so every scheduler in the process shares one mutex, and it is
// constructed on first use.
std::mutex& ProcessFlushLock()
{
    static std::mutex lock;
    return lock;
}

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

FlushScheduler::FlushScheduler() : state_(std::make_shared<State>())
{
}

FlushScheduler::~FlushScheduler()
{
    WaitForThreads();
}

// Snapshots the pending count before flushing and subtracts only that snapshot, so records raised
// during the flush stay pending: pending 3, one raised meanwhile, success leaves 1. Without an SDK
// instance, or when FlushUntilEmpty fails, the count is left unchanged.
bool FlushScheduler::FlushPending(State& state)
{
    const int seen = state.pending.load();
    if (!analytics_core::Sdk::Instance() || !analytics_core::FlushUntilEmpty()) return false;
    state.pending.fetch_sub(seen);
    return true;
}

void FlushScheduler::FlushWorker(State& state, bool now)
{
    std::lock_guard<std::mutex> flushing(ProcessFlushLock());
    // A deferred request does not flush; after the pause it adds one to pending and leaves the
    // records for a later immediate flush.
    if (!now) {
        Pause();
        state.pending.fetch_add(1);
        return;
    }
    // Stops at the first successful flush, when nothing is pending, or after kAttempts tries, with
    // 1 ms between tries.
    for (int attempt = 0; attempt < kAttempts && state.pending.load() > 0; ++attempt) {
        if (FlushPending(state)) return;
        Pause();
    }
}

void FlushScheduler::RequestFlush(bool now)
{
    if (analytics_core::LastSendSucceeded()) {
        FlushWorker(*state_, now);
        return;
    }
    ::OutputDebugStringA("[Tracker] Sending messages asynchronously");
    {
        // Counted before the thread starts, so WaitForThreads cannot see zero while a request is
        // still on its way to a thread.
        std::lock_guard<std::mutex> lock(state_->lock);
        ++state_->running;
    }
    try {
        // The lambda holds its own shared_ptr copy, so State outlives the scheduler for as long as
        // the detached thread runs.
        std::thread([state = state_, now] {
            try {
                FlushWorker(*state, now);
            } catch (...) {
                // A failed flush leaves the records pending for the next one.
            }
            std::lock_guard<std::mutex> lock(state->lock);
            --state->running;
            state->idle.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // No thread could be started (std::system_error, or the shipped
        // program's Utils::Exception: utils/src/LibraryThrows.cpp).
        {
            // Undoes the count when no thread could be started, then flushes on the caller's
            // thread instead.
            std::lock_guard<std::mutex> lock(state_->lock);
            --state_->running;
        }
        FlushWorker(*state_, now);
    }
}

void FlushScheduler::WaitForThreads()
{
    std::unique_lock<std::mutex> lock(state_->lock);
    // The predicate re-checks the count after every wake-up, so spurious wake-ups cannot end the
    // wait early.
    state_->idle.wait(lock, [this] { return state_->running == 0; });
}

void FlushScheduler::FinalFlush()
{
    WaitForThreads();
    // Waiting first means this scheduler's workers are done. Unlike FlushWorker, the retries here
    // do not pause between attempts.
    std::lock_guard<std::mutex> flushing(ProcessFlushLock());
    for (int attempt = 0; attempt < kAttempts && state_->pending.load() > 0; ++attempt) {
        if (FlushPending(*state_)) return;
    }
}

} // namespace tavik::tracking
