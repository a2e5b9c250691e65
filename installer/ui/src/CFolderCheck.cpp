#include "CFolderCheck.h"

#include "Utils/SystemInfo.h"
#include "Utils/Trace.h"

CFolderCheck::~CFolderCheck()
{
    if (waiting_) ::KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
    LetGo();
}

void CFolderCheck::LetGo()
{
    if (worker_ && !worker_->Wait(0)) {
        // Its object must outlive it, and so is never freed.
        static_cast<void>(worker_.release());
    }
    worker_.reset();
}

void CFolderCheck::Start(HWND window, const std::wstring& folder)
{
    LetGo();
    window_ = window;
    waiting_ = true;
    const WPARAM number = ++number_;
    const UINT message = message_;
    const DWORD delay = Utils::EnvironmentMilliseconds(L"MELVANE_FOLDER_CHECK_DELAY_MS");
    worker_ = std::make_unique<Utils::Thread>(nullptr, L"FolderCheck", [window, message, number, folder, delay](void*) {
        if (delay != 0) ::Sleep(delay);
        ::PostMessageW(window, message, number, static_cast<LPARAM>(InstallFolderCheck::Check(folder)));
    });
    ::SetTimer(window, reinterpret_cast<UINT_PTR>(this), kLimitMs, &Expired);
    if (!worker_->Resume()) Expired(window, WM_TIMER, reinterpret_cast<UINT_PTR>(this), 0);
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
