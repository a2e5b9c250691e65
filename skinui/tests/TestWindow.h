#pragma once

#include "SkinUI/UIManager.h"

#include <windows.h>

#include <functional>
#include <string>

namespace SkinUITest {

// Keeps a window's client area as a BMP file beside the test program
// (screenshots\<name>.bmp).
void SaveScreenshot(HWND window, const std::wstring& name);

// A plain top-level window whose messages go to a CUIManager, for trees
// built in code.
class TestWindow {
public:
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return window_; }
    SkinUI::CUIManager& Manager() { return manager_; }

    // Dispatches queued messages (through CUIManager::PreTranslate, as a
    // modal loop does) until done returns true or the bound passes; the
    // result of done at the end.
    static bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 3000);
    // Dispatches queued messages for a while.
    static void Pump(DWORD ms);
    // Paints what is due and reads a pixel of the window's client area.
    COLORREF PixelAt(int x, int y);
    void SaveScreenshot(const std::wstring& name) { SkinUITest::SaveScreenshot(window_, name); }
    // Client point -> LPARAM of a mouse message.
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    SkinUI::CUIManager manager_;
};

} // namespace SkinUITest
