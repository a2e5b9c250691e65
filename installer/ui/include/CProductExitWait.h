#pragma once

#include "RunningProduct.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

// An update's wait, on the window thread, for the product of the
// installation it replaces to end. It looks a few times a second; when the
// product still runs after a few seconds, a dialog over the window names it
// and offers to close it and go on, or to cancel. After "关闭并继续" the
// product's windows are asked to close; one that has not ended within the
// limit is given up with a message.
class CProductExitWait {
public:
    // done(true) once the product has ended, done(false) when the user
    // cancelled or the wait gave up; called on the window thread.
    explicit CProductExitWait(std::function<void(bool ended)> done) : done_(std::move(done)) {}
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

    std::function<void(bool)> done_;
    std::unique_ptr<RunningProduct> product_;
    HWND owner_ = nullptr;
    State state_ = State::Idle;
    DWORD since_ = 0;
    bool endedWhileAsking_ = false;
};
