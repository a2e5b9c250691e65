/*
 * Checks an install folder on a worker thread and posts the answer to the window, numbered so that
 * only the latest Start's answer counts. Start also arms a timer keyed by this object; if it fires
 * first, Expired posts NoAnswer under the same number. Accept takes the first matching post, stops
 * the timer and ends the wait, so a later post for that check is refused.
 */
#include "CFolderCheck.h"

#include "Utils/SystemInfo.h"
#include "Utils/Thread.h"
#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <process.h>

#include <memory>

namespace {

// One check's work, owned by its thread.
struct Job {
    HWND window;
    UINT message;
    WPARAM number;
    DWORD delay;
    std::wstring folder;
};

unsigned __stdcall RunJob(void* argument)
{
    // The thread owns the job from here and frees it when it returns.
    const std::unique_ptr<Job> job(static_cast<Job*>(argument));
    if (job->delay != 0) ::Sleep(job->delay);
    ::PostMessageW(job->window, job->message, job->number,
                   static_cast<LPARAM>(InstallFolderCheck::Check(job->folder)));
    return 0;
}

} // namespace

CFolderCheck::~CFolderCheck()
{
    if (waiting_) ::KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
}

void CFolderCheck::Start(HWND window, const std::wstring& folder)
{
    window_ = window;
    waiting_ = true;
    // Each Start takes a fresh number: after a third Start, a late answer numbered 2 fails
    // Accept's comparison.
    auto* job = new Job{window, message_, ++number_,
                        Utils::EnvironmentMilliseconds(L"MELVANE_FOLDER_CHECK_DELAY_MS"), folder};
    ::SetTimer(window, reinterpret_cast<UINT_PTR>(this), kLimitMs, &Expired);
    unsigned id = 0;
    const Utils::UniqueHandle thread(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &RunJob, job, CREATE_SUSPENDED, &id)));
    if (!thread) {
        // No thread, no answer: the limit's comes.
        delete job;
        return;
    }
    Utils::Thread::SetDebuggerName(id, "FolderCheck");
    ::ResumeThread(thread.Get());
}

void CALLBACK CFolderCheck::Expired(HWND window, UINT, UINT_PTR id, DWORD)
{
    auto* self = reinterpret_cast<CFolderCheck*>(id);
    ::KillTimer(window, id);
    TRACE(L"the folder check has not answered within %lu ms\r\n", kLimitMs);
    ::PostMessageW(window, self->message_, self->number_,
                   static_cast<LPARAM>(InstallFolderCheck::Problem::NoAnswer));
}

bool CFolderCheck::Accept(WPARAM number, LPARAM answer, InstallFolderCheck::Problem& problem)
{
    if (!waiting_ || number != number_) return false;
    waiting_ = false;
    ::KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
    problem = static_cast<InstallFolderCheck::Problem>(answer);
    return true;
}
