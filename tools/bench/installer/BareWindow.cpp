// The reference of the installer's start-up benchmark: a bare Win32 window
// program of the installer's size, measured the same way. When the
// environment variable MELVANE_FIRST_FRAME_EVENT names an event, it sets
// that event once its first frame has been painted.

#include "Utils/UniqueHandle.h"

#include <windows.h>

namespace {

// The first-frame event (owned by wWinMain) until it has been set.
HANDLE g_firstFrame = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        const HDC dc = ::BeginPaint(window, &ps);
        ::FillRect(dc, &ps.rcPaint, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        ::EndPaint(window, &ps);
        if (g_firstFrame != nullptr) {
            ::SetEvent(g_firstFrame);
            g_firstFrame = nullptr;
        }
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"MELVANE_FIRST_FRAME_EVENT", name, MAX_PATH);
    const Utils::UniqueHandle firstFrame(length > 0 && length < MAX_PATH ? ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name)
                                                                         : nullptr);
    g_firstFrame = firstFrame.Get();

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"MelvaneBareWindow";
    if (!::RegisterClassExW(&windowClass)) return 1;

    RECT frame{0, 0, 600, 400};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Bare window", WS_OVERLAPPEDWINDOW,
                                          CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                          frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    ::ShowWindow(window, show);

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
