#include "WindowMode.h"

#include "CConsole.h"
#include "Utils/Trace.h"

int RunWindowMode(HINSTANCE)
{
    // This build has no main window yet; say so instead of ending unseen.
    constexpr const wchar_t* kMessage = L"Melvane_Setup: this build has no installer window; run it with -silent";
    TRACE(L"%ls\r\n", kMessage);
    CConsole().Error(kMessage);
    return 1;
}
