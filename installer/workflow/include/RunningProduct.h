#pragma once

#include <windows.h>

#include <string>

// The product of one installation while it runs: its program in the
// installation's folder, started in this session. A program of the same name
// elsewhere, or in another user's session, belongs to no update of this
// installation and is none of its business.
class RunningProduct {
public:
    // folder: the installation's folder, without a trailing backslash.
    explicit RunningProduct(const std::wstring& folder = std::wstring());

    const std::wstring& Program() const { return program_; }
    bool Runs() const;
    // Asks each of its windows to close, as their close buttons would.
    void AskToClose() const;
    // Looks every 200 ms for up to ms; true once it no longer runs.
    bool WaitForExit(DWORD ms) const;

    // How long an update waits for the product to end before it gives up:
    // 30 s, or MELVANE_PRODUCT_EXIT_LIMIT_MS for tests.
    static DWORD ExitLimit();

private:
    // Whether the process runs the program, in this session.
    bool Is(DWORD process) const;
    static BOOL CALLBACK CloseIfProduct(HWND window, LPARAM self);

    std::wstring program_;
};
