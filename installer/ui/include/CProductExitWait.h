#pragma once

#include "RunningProduct.h"

#include <windows.h>

#include <string>

// An update's wait, on the window thread, for the product of the
// installation it replaces to end. It looks a few times a second; when the
// product still runs after a few seconds, a dialog over the window names it
// and offers to close it and go on, or to cancel. After "关闭并继续" the
// product's windows are asked to close; one that has not ended within the
// limit is given up with a message. The outcome is posted to the window.
class CProductExitWait {
public:
    // message: posted to the window once the wait is over, WPARAM 1 when
    // the product has ended, 0 when the user cancelled or the wait gave up.
    explicit CProductExitWait(UINT message) : message_(message) {}
    ~CProductExitWait();

    CProductExitWait(const CProductExitWait&) = delete;
    CProductExitWait& operator=(const CProductExitWait&) = delete;

    // Waits over owner for the product in folder (none when folder is
    // empty); false, with nothing started, when it does not run.
    bool Start(HWND owner, const std::wstring& folder);

    static constexpr DWORD kAskAfterMs = 3000;

private:
    enum class State { Idle, Watching, Asking, Closing };

    static void CALLBACK Tick(HWND window, UINT message, UINT_PTR id, DWORD time);
    void OnTick();
    void Ask();
    void Finish(bool ended);

    UINT message_;
    RunningProduct product_;
    HWND owner_ = nullptr;
    State state_ = State::Idle;
    DWORD since_ = 0;
    bool endedWhileAsking_ = false;
};
