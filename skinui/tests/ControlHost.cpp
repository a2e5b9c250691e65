/*
 * Implements ControlHost. The constructor registers the host as a notifier of the window's manager
 * and the destructor removes it, so every notification in between is recorded. Input helpers send
 * real messages and then call Paint, which pumps pending messages and forces painting, so reads
 * after a call see the new frame. Capture copies the window's on-screen pixels into a 32-bit DIB,
 * and Pixel picks one of them.
 */
#include "ControlHost.h"

#include "SkinUI/Dib.h"
#include "SkinUI/MemoryDC.h"
#include "SkinUI/WindowDC.h"

namespace SkinUITest {

ControlHost::ControlHost(int width, int height) : window_(width, height)
{
    // The real pointer stays off the window: only the test's messages move it.
    ::SetCursorPos(0, 0);
    Manager().AddNotifier(this);
}

ControlHost::~ControlHost()
{
    Manager().RemoveNotifier(this);
}

void ControlHost::Attach(SkinUI::CControlUI* root)
{
    Manager().AttachRoot(root);
    // The first paint focuses a tab stop, so focus is cleared only after it and then painted again
    // to show the cleared state.
    Paint();
    // The first paint focuses the first tab stop; tests start from no focus.
    Manager().SetFocusControl(nullptr, false);
    Paint();
    // Forgets what attaching and the focus change sent, so tests see only their own notifications.
    notifications_.clear();
}

void ControlHost::Paint()
{
    // Pump(0) delivers queued messages without waiting, UpdateWindow then paints at once, and
    // GdiFlush drains batched GDI calls before any read.
    TestWindow::Pump(0);
    ::UpdateWindow(Window());
    ::GdiFlush();
}

LRESULT ControlHost::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = ::SendMessageW(Window(), message, wParam, lParam);
    Paint();
    return result;
}

void ControlHost::MouseMove(int x, int y)
{
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void ControlHost::Press(int x, int y)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

void ControlHost::Release(int x, int y)
{
    Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void ControlHost::Click(int x, int y)
{
    MouseMove(x, y);
    Press(x, y);
    Release(x, y);
}

std::vector<DWORD> ControlHost::Capture(int& width, int& height)
{
    Paint();
    RECT client{};
    ::GetClientRect(Window(), &client);
    width = client.right;
    height = client.bottom;
    void* bits = nullptr;
    const SkinUI::GdiHandle<HBITMAP> bitmap = SkinUI::CreateDib32(width, height, &bits);
    SkinUI::CWindowDC windowDC;
    windowDC.Reset(Window());
    const SkinUI::MemoryDC memoryDC(windowDC.Get(), bitmap.Get());
    ::BitBlt(memoryDC.Get(), 0, 0, width, height, windowDC.Get(), 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* source = static_cast<const DWORD*>(bits);
    std::vector<DWORD> pixels(source, source + static_cast<std::size_t>(width) * height);
    // The top byte of a DIB pixel is not colour; masking it off lets pixels compare equal to
    // 0x00RRGGBB constants.
    for (DWORD& p : pixels) p &= 0x00FFFFFF;
    return pixels;
}

COLORREF ControlHost::Pixel(int x, int y)
{
    int width = 0;
    int height = 0;
    const std::vector<DWORD> pixels = Capture(width, height);
    // Coordinates outside the client area give CLR_INVALID rather than an index past the buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    const DWORD p = pixels[static_cast<std::size_t>(y) * width + x];
    // Turns 0x00RRGGBB into a COLORREF, whose byte order is the reverse.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::vector<std::wstring> ControlHost::TypesFrom(SkinUI::CControlUI* sender, bool withTimers) const
{
    std::vector<std::wstring> types;
    for (const Notification& n : notifications_) {
        // Timer notifications are skipped unless withTimers is set.
        if (n.sender == sender && (withTimers || n.type != L"timer")) types.push_back(n.type);
    }
    return types;
}

void ControlHost::Notify(SkinUI::NotifyEvent& event)
{
    notifications_.push_back(Notification{event.type, event.sender, event.wParam});
}

} // namespace SkinUITest
