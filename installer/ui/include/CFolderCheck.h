#pragma once

#include "InstallFolderCheck.h"

#include <windows.h>

#include <string>

// The install folder's check, off the window thread: a network folder that
// does not answer holds whoever asks it for the network's time-out. Each
// check runs on a thread of its own named "FolderCheck", which nothing waits
// for (one stuck in the file system cannot be stopped), and posts its answer
// to the window, which hands it to Accept; no answer within the limit comes
// as NoAnswer instead, and the late answer is dropped.
class CFolderCheck {
public:
    // message: the window message the answers travel as.
    explicit CFolderCheck(UINT message) : message_(message) {}
    ~CFolderCheck();

    CFolderCheck(const CFolderCheck&) = delete;
    CFolderCheck& operator=(const CFolderCheck&) = delete;

    // Checks folder and posts the answer to window.
    // MELVANE_FOLDER_CHECK_DELAY_MS in the environment makes the check take
    // that long first, for tests.
    void Start(HWND window, const std::wstring& folder);
    // An answer the window received: true, with its problem, for the
    // current check's first; false for an earlier or repeated one.
    bool Accept(WPARAM number, LPARAM answer, InstallFolderCheck::Problem& problem);

    static constexpr DWORD kLimitMs = 5000;

private:
    static void CALLBACK Expired(HWND window, UINT message, UINT_PTR id, DWORD time);

    UINT message_;
    HWND window_ = nullptr;
    WPARAM number_ = 0;
    bool waiting_ = false;
};
