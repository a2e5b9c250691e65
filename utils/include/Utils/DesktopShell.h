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
    // desktop shell where one answers; otherwise (no shell, as under Wine)
    // through ShellExecute with this program's rights, with one trace line.
    // False when nothing was opened.
    static bool Open(HWND owner, const std::wstring& file, const std::wstring& folder, int show);

private:
    static bool OpenThroughDesktop(const std::wstring& file, const std::wstring& folder, int show);
};

} // namespace Utils
