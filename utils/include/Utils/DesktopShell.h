#pragma once

#include <windows.h>

#include <string>

namespace Utils {

// Opens programs and addresses as the signed-in user. The installer runs as
// administrator; what it starts through ShellExecute inherits that token
// (no drag-and-drop from Explorer, files and settings made as
// administrator, web pages in an elevated browser). The desktop shell runs
// with the user's own token, so what it opens does too.
class DesktopShell {
public:
    // file: a program, document or address; folder may be empty. Through the
    // desktop shell where one answers; otherwise (no shell of the signed-in
    // user, as when an administrator's account elevated the installer) with
    // this program's rights cut down: never with its full administrator
    // token. One trace line says which way it went. False when nothing was
    // opened. MELVANE_DESKTOP_SHELL=none in the environment skips the shell,
    // for tests.
    static bool Open(const std::wstring& file, const std::wstring& folder, int show);

    // Opens file through the shell's own opening (which follows programs,
    // documents and addresses alike) in a helper process whose token is
    // this program's with the Administrators group made deny-only, every
    // privilege but change notification removed and medium integrity; what
    // it starts inherits that token.
    static bool OpenWithFewerRights(const std::wstring& file, const std::wstring& folder, int show);

private:
    static bool OpenThroughDesktop(const std::wstring& file, const std::wstring& folder, int show);
};

} // namespace Utils
