#include "WindowMode.h"

#include "CFirstFrameSignal.h"
#include "CMainWnd.h"

int RunWindowMode(HINSTANCE)
{
    // The window's own skin gives it its real styles and size.
    CMainWnd window;
    if (!window.Create(nullptr, L"Melvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)) return 1;
    CFirstFrameSignal firstFrame(window.GetManager());
    window.CenterWindow();
    window.ShowModal();
    return 0;
}
