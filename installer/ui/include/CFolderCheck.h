#pragma once

#include "InstallFolderCheck.h"
#include "Utils/Thread.h"

#include <windows.h>

#include <memory>
#include <string>

// The install folder's check, off the window thread: a network folder that
// does not answer holds whoever asks it for the network's time-out. The
// answer comes to the window as a message, which the window hands to
// Accept; no answer within the limit comes as NoAnswer instead, and the
// late answer is dropped.
class CFolderCheck {
public:
    // message: the window message the answers travel as.
    explicit CFolderCheck(UINT message) : message_(message) {}
    ~CFolderCheck();

    CFolderCheck(const CFolderCheck&) = delete;
    CFolderCheck& operator=(const CFolderCheck&) = delete;

    // Checks folder on a worker and posts the answer to window.
    // MELVANE_FOLDER_CHECK_DELAY_MS in the environment makes the check take
    // that long first, for tests.
    void Start(HWND window, const std::wstring& folder);
    // An answer the window received: true, with its problem, for the
    // current check's first; false for an earlier or repeated one.
    bool Accept(WPARAM number, LPARAM answer, InstallFolderCheck::Problem& problem);

    static constexpr DWORD kLimitMs = 5000;

private:
    static void CALLBACK Expired(HWND window, UINT message, UINT_PTR id, DWORD time);
    // A worker still in the file system cannot be stopped or waited for: it
    // is left to finish on its own.
    void LetGo();

    UINT message_;
    HWND window_ = nullptr;
    WPARAM number_ = 0;
    bool waiting_ = false;
    std::unique_ptr<Utils::Thread> worker_;
};
