/*
 * Hosts a CUIManager in a plain popup window. The class is registered once, the window is created
 * with the default procedure, and then it is switched to Procedure, which finds the object through
 * GWLP_USERDATA and offers each message to the manager first. Static pumps dispatch messages with
 * a time bound, the way a modal loop does. PixelAt and SaveScreenshot read back what was painted,
 * the latter writing the client area as a 24-bit BMP.
 */
#include "TestWindow.h"

#include "Utils/FileSystem.h"

#include <cstdio>
#include <vector>

namespace SkinUITest {

namespace {

constexpr const wchar_t* kClassName = L"SkinUITestWindow";

void RegisterClassOnce()
{
    // The static local runs the lambda once per process. Its result is ignored, so a failed
    // registration shows up only as a failed CreateWindowExW.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_DBLCLKS;
        // Messages sent during CreateWindowExW reach this default procedure, because Procedure is
        // installed only after creation.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

TestWindow::TestWindow(int width, int height)
{
    RegisterClassOnce();
    // GWLP_USERDATA is set before the procedure is swapped, so the first message Procedure sees
    // already finds this object.
    window_ = ::CreateWindowExW(0, kClassName, L"SkinUI test", WS_POPUP | WS_CLIPCHILDREN, 40, 40, width, height,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindow::Procedure));
    // The manager is initialised before the window is shown, so the show and paint messages reach
    // an initialised manager.
    manager_.Init(window_);
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::UpdateWindow(window_);
}

TestWindow::~TestWindow()
{
    if (::IsWindow(window_)) ::DestroyWindow(window_);
}

LRESULT CALLBACK TestWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    // Before USERDATA is set, self is null and everything goes to DefWindowProcW.
    if (self != nullptr && self->manager_.MessageHandler(message, wParam, lParam, result)) return result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool TestWindow::PumpUntil(const std::function<bool()>& done, DWORD boundMs)
{
    // Unsigned subtraction of tick counts keeps the elapsed time right across the counter's wrap.
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // Checks done once more at the bound, so a condition met at the last moment still counts.
        if (::GetTickCount() - start > boundMs) return done();
        MSG message;
        // With an empty queue, waits up to 10 ms or until input arrives, instead of spinning.
        if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        // Messages the manager consumes here are neither translated nor dispatched.
        if (SkinUI::CUIManager::PreTranslate(&message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

void TestWindow::Pump(DWORD ms)
{
    // done is never true, so this always runs the full ms.
    PumpUntil([] { return false; }, ms);
}

COLORREF TestWindow::PixelAt(int x, int y)
{
    ::UpdateWindow(window_);
    // UpdateWindow has flushed any pending paint, so the pixel read reflects the current state.
    const HDC dc = ::GetDC(window_);
    const COLORREF color = ::GetPixel(dc, x, y);
    ::ReleaseDC(window_, dc);
    return color;
}

void SaveScreenshot(HWND window, const std::wstring& name)
{
    ::UpdateWindow(window);
    RECT client{};
    ::GetClientRect(window, &client);
    // GetClientRect's left and top are 0, so right and bottom are the width and height.
    const int width = client.right;
    const int height = client.bottom;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height makes GetDIBits store rows bottom-up, which is the order a BMP file
    // expects, so the bytes are written unchanged.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to 4 bytes: width 101 gives 303, which rounds up to 304. Width 300 gives
    // 900, which is already aligned.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height);
    const HDC dc = ::GetDC(window);
    const HDC memory = ::CreateCompatibleDC(dc);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
    // The bitmap is selected back out after the copy, because GetDIBits needs it not to be
    // selected into a DC.
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, dc);

    const std::wstring folder = Utils::ModuleFolder() + L"\\screenshots";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // CreateDirectoryW's failure (for example, the folder already exists) is ignored. If the file
    // cannot be opened, nothing is written.
    FILE* file = _wfopen((folder + L"\\" + name + L".bmp").c_str(), L"wb");
    if (file == nullptr) return;
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;
    // Pixels start after the 14-byte file header and the 40-byte info header. For 300x200 that is
    // 54 + 180000 = 180054 bytes in all.
    fileHeader.bfOffBits = sizeof(fileHeader) + sizeof(header);
    fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(pixels.size());
    std::fwrite(&fileHeader, sizeof(fileHeader), 1, file);
    std::fwrite(&header, sizeof(header), 1, file);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
}

} // namespace SkinUITest
