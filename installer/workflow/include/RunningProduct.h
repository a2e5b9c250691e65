#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The product of one installation while it runs: its program in the
// installation's folder, started in this session. A program of the same name
// elsewhere, or in another user's session, belongs to no update of this
// installation and is none of its business.
class RunningProduct {
public:
    // folder: the installation's folder, without a trailing backslash.
    explicit RunningProduct(const std::wstring& folder);

    const std::wstring& Program() const { return program_; }
    // The ids of its processes running now.
    std::vector<DWORD> Processes() const;
    bool Runs() const { return !Processes().empty(); }
    // Asks each of its windows to close, as their close buttons would.
    void AskToClose() const;
    // Looks every 200 ms for up to ms; true once it no longer runs.
    bool WaitForExit(DWORD ms) const;

    // How long an update waits for the product to end before it gives up:
    // 30 s, or MELVANE_PRODUCT_EXIT_LIMIT_MS for tests.
    static DWORD ExitLimit();

private:
    std::wstring program_;
};
