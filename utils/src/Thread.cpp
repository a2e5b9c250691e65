/*
 * Thread starts a thread suspended in its constructor and names it for debuggers; the function
 * runs with argument only after Resume. The destructor resumes a thread that never started with
 * cancelled_ set, so CallBack skips the function, and then joins, so the object outlives the
 * thread that reads its fields. Usual order: construct, Resume, then Wait or Join.
 */
#include "Utils/Thread.h"

#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <process.h>

namespace Utils {

namespace {
constexpr DWORD kSetThreadNameException = 0x406D1388;

#pragma pack(push, 8)
struct ThreadNameInfo {
    DWORD type;       // 0x1000
    LPCSTR name;
    DWORD threadId;
    DWORD flags;
};
#pragma pack(pop)

// Continues execution only for the naming exception and passes every other exception on.
LONG CALLBACK IgnoreThreadNameException(EXCEPTION_POINTERS* info)
{
    return info->ExceptionRecord->ExceptionCode == kSetThreadNameException ? EXCEPTION_CONTINUE_EXECUTION
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

void Thread::SetDebuggerName(DWORD threadId, const std::string& name)
{
    ThreadNameInfo info{0x1000, name.c_str(), threadId, 0};
    // GCC has no __try; a vectored handler swallows the exception when no
    // debugger took it first.
    PVOID handler = ::AddVectoredExceptionHandler(1, IgnoreThreadNameException);
    // Nothing is raised unless the handler is in place to continue past it; it is removed right
    // after, so it sees only this exception.
    if (!handler) return;
    ::RaiseException(kSetThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                     reinterpret_cast<const ULONG_PTR*>(&info));
    ::RemoveVectoredExceptionHandler(handler);
}

Thread::Thread(void* argument, std::wstring name, Function function)
    : function_(std::move(function)), argument_(argument), name_(std::move(name))
{
    unsigned id = 0;
    // Created suspended, so the fields set before and below are in place before CallBack can read
    // them. On failure handle_ stays empty: Resume returns false, Wait returns true and Join does
    // nothing.
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &Thread::CallBack, this, CREATE_SUSPENDED, &id);
    if (handle == 0) return;
    handle_.Reset(reinterpret_cast<HANDLE>(handle));
    threadId_ = id;
    const std::string debuggerName = name_.empty() ? "t" + std::to_string(id) : ToNarrow(name_, kAnsiCodePage);
    SetDebuggerName(id, debuggerName);
}

Thread::~Thread()
{
    if (handle_ && !resumed_) {
        cancelled_ = true;
        Resume();
    }
    Join();
}

bool Thread::Resume()
{
    if (!handle_ || resumed_) return false;
    resumed_ = ::ResumeThread(handle_.Get()) != static_cast<DWORD>(-1);
    return resumed_;
}

void Thread::Join()
{
    if (!handle_) return;
    // A thread joining itself skips the wait, which could never end, but still drops the handle.
    if (::GetCurrentThreadId() != threadId_) ::WaitForSingleObject(handle_.Get(), INFINITE);
    handle_.Reset();
    threadId_ = static_cast<DWORD>(-1);
}

bool Thread::Wait(DWORD ms) const
{
    // A thread that was never resumed counts as finished.
    return !handle_ || !resumed_ || ::WaitForSingleObject(handle_.Get(), ms) == WAIT_OBJECT_0;
}

unsigned __stdcall Thread::CallBack(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    TRACE(L"THREAD BEGIN\r\n");
    if (!thread->cancelled_ && thread->function_) thread->function_(thread->argument_);
    TRACE(L"THREAD END\r\n");
    ::_endthreadex(0);
    return 0;
}

} // namespace Utils
