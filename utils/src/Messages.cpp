#include "Utils/Messages.h"

#include <mmsystem.h>

namespace Utils {

bool PumpMessages(HWND window)
{
    constexpr DWORD kPumpMs = 100;
    const DWORD begin = ::timeGetTime();
    MSG msg{};
    for (;;) {
        // Dispatch what is queued, then wait only for the time left: a
        // thread that receives no message returns after about 100 ms too.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (window != nullptr && !::IsWindow(window)) return false;
        const DWORD elapsed = ::timeGetTime() - begin;
        if (elapsed >= kPumpMs) return true;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, kPumpMs - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

} // namespace Utils
