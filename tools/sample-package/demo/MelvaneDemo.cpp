// The demo product that sample-package installs as Melvane.exe: one window
// titled "Melvane" that the user can close. Started with -ignoreclose it
// plays a product that does not answer: its window stays when asked to close.

#include <windows.h>

#include <cwchar>

namespace {

// Set once from the command line before the window exists and read only when WM_CLOSE arrives.
bool g_ignoreClose = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT client;
        ::GetClientRect(window, &client);
        ::DrawTextW(dc, L"Melvane is installed.", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // Returning 0 without passing WM_CLOSE on to DefWindowProcW means DestroyWindow is never
        // called, so the window stays open and no WM_DESTROY follows.
        if (g_ignoreClose) return 0;
        return ::DefWindowProcW(window, message, wParam, lParam);
    // Posting WM_QUIT here makes GetMessageW return 0 and ends the loop in wWinMain once the
    // window is gone.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show)
{
    // A plain substring search, so the switch is found anywhere in the command line, including
    // inside a longer word.
    g_ignoreClose = std::wcsstr(commandLine, L"-ignoreclose") != nullptr;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Window background brushes for system colours are given as the colour index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"MelvaneDemoWindow";
    if (!::RegisterClassW(&windowClass)) return 1;

    HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Melvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, show);
    ::UpdateWindow(window);

    MSG message;
    // GetMessageW returns -1 on error, so testing for a positive result ends the loop both on
    // WM_QUIT and on failure.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // After WM_QUIT, wParam holds the code passed to PostQuitMessage, which is 0 here.
    return static_cast<int>(message.wParam);
}
