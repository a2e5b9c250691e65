// Holds the desktop of the Wine session a test run uses.
//
// Wine starts its desktop process from the first program that needs the
// desktop, which hands the process its standard error, and ends it a second
// after the desktop's last program has gone. A test that happens to start it
// seems to run on until every later window test has ended: the test runner
// waits for the end of its output, which the desktop process holds open.
// Started before the tests, with its output going nowhere, this program keeps
// one desktop for the whole session; the session's end stops it. It writes
// "ready" to standard output once it is on the desktop.
#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // A message-only window shows nothing, yet its thread is on the desktop.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window || !::GetDesktopWindow()) return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
