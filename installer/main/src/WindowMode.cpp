#include "WindowMode.h"

#include "CFirstFrameSignal.h"
#include "CMainWnd.h"

#include "Utils/ComApartment.h"

int RunWindowMode(HINSTANCE, std::function<void()> afterFirstFrame)
{
    // The window thread is a single-threaded apartment: the folder browser
    // (and the shell behind ShellExecute) need one on Windows.
    const Utils::ComApartment com;
    // The window's own skin gives it its real styles and size.
    CMainWnd window;
    if (!window.Create(nullptr, L"Melvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)) return 1;
    CFirstFrameSignal firstFrame(window.GetManager(), std::move(afterFirstFrame));
    window.CenterWindow();
    window.ShowModal();
    return 0;
}
