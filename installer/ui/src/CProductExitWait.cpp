/*
 * Waits for a running program, found from a folder, to end before an update goes on, driven by a
 * timer on the owner window. The timer id is the object's own address, so the static Tick can
 * reach OnTick, and the object must outlive the timer. The state moves from Watching, to Asking
 * after kAskAfterMs with a modal question, to Closing until ExitLimit runs out. Every end goes
 * through Finish, which posts message_ to the owner with wParam 1 if the program ended and 0 if
 * not.
 */
#include "CProductExitWait.h"

#include "CMessageBoxWnd.h"
#include "Utils/Trace.h"

namespace {
// The question's dialog: its skin, and the window class named after it.
constexpr const wchar_t* kAskSkin = L"InstalledPathTipWnd.xml";
constexpr const wchar_t* kAskClass = L"InstalledPathTipWnd";
constexpr UINT kLookEveryMs = 200;
} // namespace

CProductExitWait::~CProductExitWait()
{
    if (state_ != State::Idle) ::KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
}

bool CProductExitWait::Start(HWND owner, const std::wstring& folder)
{
    // An empty folder is refused, and so is a second start while a wait runs.
    if (folder.empty() || state_ != State::Idle) return false;
    product_ = RunningProduct(folder);
    // When nothing is running, the call returns false with no timer and no message.
    if (!product_.Runs()) return false;
    TRACE(L"waiting for %ls to end\r\n", product_.Program().c_str());
    owner_ = owner;
    state_ = State::Watching;
    since_ = ::GetTickCount();
    ::SetTimer(owner_, reinterpret_cast<UINT_PTR>(this), kLookEveryMs, &Tick);
    return true;
}

void CALLBACK CProductExitWait::Tick(HWND, UINT, UINT_PTR id, DWORD)
{
    // The id is this, as Start set it.
    reinterpret_cast<CProductExitWait*>(id)->OnTick();
}

void CProductExitWait::OnTick()
{
    const bool runs = product_.Runs();
    // The unsigned subtraction stays right across the GetTickCount wrap.
    const DWORD waited = ::GetTickCount() - since_;
    // Ticks can arrive while Ask's modal dialog is up. They only note that the program ended and
    // close the dialog, leaving Finish to Ask.
    if (state_ == State::Asking) {
        // The question is moot: the dialog goes and the update goes on.
        if (!runs) {
            endedWhileAsking_ = true;
            // The dialog is found by kAskClass, the class InstallerRecord derives from kAskSkin,
            // and it is closed only if owner_ owns it.
            const HWND dialog = ::FindWindowExW(nullptr, nullptr, kAskClass, nullptr);
            if (dialog && ::GetWindow(dialog, GW_OWNER) == owner_) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    } else if (!runs) {
        Finish(true);
    } else if (state_ == State::Watching && waited >= kAskAfterMs) {
        Ask();
    } else if (state_ == State::Closing && waited >= RunningProduct::ExitLimit()) {
        ::KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
        TRACE(L"%ls has not ended: the update is given up\r\n", product_.Program().c_str());
        CMessageBoxWnd::ShowDialog(owner_, CSkinFrame::InstallerRecord(L"MessageBox1Wnd.xml"),
                                   L"Melvane没有响应，未能关闭。\r\n请退出程序后再安装", L"温馨提示");
        Finish(false);
    }
}

void CProductExitWait::Ask()
{
    // This is set before the dialog shows, so ticks during it take the Asking branch.
    state_ = State::Asking;
    endedWhileAsking_ = false;
    const std::wstring text = L"Melvane正在运行，关闭后才能继续更新：\r\n" + product_.Program();
    const int answer = CMessageBoxWnd::ShowDialog(owner_, CSkinFrame::InstallerRecord(kAskSkin), text.c_str(),
                                                  L"温馨提示", L"关闭并继续", L"取消");
    // A program that ended during the question wins over any answer.
    if (endedWhileAsking_ || !product_.Runs()) {
        Finish(true);
    } else if (answer == CMessageBoxWnd::kOk) {
        TRACE(L"asking %ls to close\r\n", product_.Program().c_str());
        product_.AskToClose();
        state_ = State::Closing;
        // The clock restarts, so ExitLimit counts from the request to close.
        since_ = ::GetTickCount();
    } else {
        TRACE(L"the update was cancelled while %ls runs\r\n", product_.Program().c_str());
        Finish(false);
    }
}

void CProductExitWait::Finish(bool ended)
{
    ::KillTimer(owner_, reinterpret_cast<UINT_PTR>(this));
    // Idle lets Start run again and keeps the destructor from killing the timer twice.
    state_ = State::Idle;
    ::PostMessageW(owner_, message_, ended ? 1 : 0, 0);
}
