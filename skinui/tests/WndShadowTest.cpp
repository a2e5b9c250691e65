#include "Fixtures.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/Dib.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/MemoryDC.h"
#include "SkinUI/ShadowLook.h"
#include "SkinUI/WndShadow.h"

#include "Utils/FileSystem.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using SkinUI::CWndShadow;
using SkinUI::ShadowLook;

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kCorner = 16;  // ellipse of the rounded corners
constexpr POINT kAt = {100, 100};

// The installer's shadow: size 6, sharpness 10, darkness 20, position 1,1,
// colour "#26003B76" taken as a COLORREF (red 0x76, green 0x3B, blue 0).
void ApplyInstallerLook(CWndShadow& shadow)
{
    ASSERT_TRUE(shadow.SetSize(6));
    ASSERT_TRUE(shadow.SetSharpness(10));
    ASSERT_TRUE(shadow.SetDarkness(20));
    ASSERT_TRUE(shadow.SetPosition(1, 1));
    ASSERT_TRUE(shadow.SetColor(SkinUI::ParseColor(L"#26003B76")));
}

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A borderless window that, like the toolkit's window base, gives itself
// rounded corners through its window region whenever its size changes.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            ::SetWindowRgn(window, ::CreateRoundRectRgn(0, 0, LOWORD(lParam) + 1, HIWORD(lParam) + 1, kCorner, kCorner),
                           TRUE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        const HDC dc = ::BeginPaint(window, &ps);
        RECT client;
        ::GetClientRect(window, &client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::EndPaint(window, &ps);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

class ParentWindow {
public:
    ParentWindow()
    {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = ParentProc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"ShadowTestParent";
            return ::RegisterClassExW(&wc);
        }();
        EXPECT_NE(atom, 0);
        window_ = ::CreateWindowExW(0, L"ShadowTestParent", L"parent", WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                    kAt.x, kAt.y, kWidth, kHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                    nullptr);
        EXPECT_NE(window_, nullptr);
    }
    ~ParentWindow()
    {
        if (::IsWindow(window_)) ::DestroyWindow(window_);
        Pump();
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    HWND Get() const { return window_; }
    void Show()
    {
        ::ShowWindow(window_, SW_SHOWNORMAL);
        ::UpdateWindow(window_);
        Pump();
    }

private:
    HWND window_ = nullptr;
};

class WndShadowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CWndShadow::Initialize(::GetModuleHandleW(nullptr))); }
};

RECT WindowRect(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

void ExpectRectIs(const RECT& actual, int left, int top, int width, int height)
{
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right - actual.left, width);
    EXPECT_EQ(actual.bottom - actual.top, height);
}

// Reports failures at the line that checks.
#define EXPECT_RECT(actual, left, top, width, height)   \
    do {                                                \
        SCOPED_TRACE("window rectangle");               \
        ExpectRectIs(actual, left, top, width, height); \
    } while (0)

// The pixels the shadow's look gives for the parent's current window region.
std::vector<std::uint32_t> RenderFor(HWND parent, const ShadowLook& look)
{
    const RECT rect = WindowRect(parent);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const SIZE size = look.BitmapSize(width, height);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy, 0xDEADBEEF);
    const SkinUI::GdiHandle<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    EXPECT_NE(::GetWindowRgn(parent, region.Get()), ERROR);
    look.Render(region.Get(), width, height, pixels.data());
    return pixels;
}

// A 32-bit picture to read pixels from and to keep as a PNG artifact.
class Picture {
public:
    Picture(int width, int height, COLORREF background) : width_(width), height_(height)
    {
        void* bits = nullptr;
        bitmap_ = SkinUI::CreateDib32(width, height, &bits);
        pixels_ = static_cast<std::uint32_t*>(bits);
        dc_ = std::make_unique<SkinUI::MemoryDC>(nullptr, bitmap_.Get());
        const SkinUI::GdiHandle<HBRUSH> brush(::CreateSolidBrush(background));
        const RECT all = {0, 0, width, height};
        ::FillRect(dc_->Get(), &all, brush.Get());
    }

    // What the screen shows in rect.
    static Picture OfScreen(const RECT& rect)
    {
        Picture picture(rect.right - rect.left, rect.bottom - rect.top, 0);
        const HDC screen = ::GetDC(nullptr);
        ::BitBlt(picture.Dc(), 0, 0, picture.width_, picture.height_, screen, rect.left, rect.top, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
        return picture;
    }

    HDC Dc() const { return dc_->Get(); }

    COLORREF At(int x, int y) const
    {
        ::GdiFlush();
        const std::uint32_t v = pixels_[static_cast<size_t>(y) * width_ + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }

    // Into the folder "artifacts" beside the test.
    void Save(const std::wstring& name) const
    {
        ::GdiFlush();
        std::vector<std::uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
        for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) {
            rgb[i * 3] = static_cast<std::uint8_t>(pixels_[i] >> 16);
            rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels_[i] >> 8);
            rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels_[i]);
        }
        const std::wstring folder = Utils::ModuleFolder() + L"\\artifacts";
        Utils::CreateDirectories(folder);
        char path[MAX_PATH];
        ::WideCharToMultiByte(CP_ACP, 0, (folder + L"\\" + name).c_str(), -1, path, MAX_PATH, nullptr, nullptr);
        EXPECT_NE(stbi_write_png(path, width_, height_, 3, rgb.data(), width_ * 3), 0);
    }

private:
    int width_;
    int height_;
    SkinUI::GdiHandle<HBITMAP> bitmap_;
    std::uint32_t* pixels_ = nullptr;
    std::unique_ptr<SkinUI::MemoryDC> dc_;
};

TEST_F(WndShadowTest, ShadowWindowOfARoundedWindow)
{
    ParentWindow parent;
    parent.Show();
    CWndShadow shadow;
    ASSERT_TRUE(shadow.Create(parent.Get()));
    ApplyInstallerLook(shadow);
    Pump();

    const HWND window = shadow.GetHWND();
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"SkinShadowWnd");
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED | WS_EX_TRANSPARENT);
    EXPECT_EQ(::GetWindow(window, GW_OWNER), parent.Get());
    EXPECT_TRUE(::IsWindowVisible(window));
    // 612 x 412, moved by the position minus the size.
    EXPECT_RECT(WindowRect(window), kAt.x - 5, kAt.y - 5, kWidth + 12, kHeight + 12);
    EXPECT_EQ(::SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent.Get()), 0), MA_NOACTIVATE);

    // On a white backdrop, above the windows of tests running meanwhile.
    RECT around = WindowRect(window);
    ::InflateRect(&around, 20, 20);
    const HWND backdrop = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", nullptr, WS_POPUP | WS_VISIBLE | SS_WHITERECT,
                                            around.left, around.top, around.right - around.left,
                                            around.bottom - around.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(backdrop, nullptr);
    ::SetWindowPos(parent.Get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Pump();
    // The window stays as it is drawn; the shadow shows to its right and
    // below it (position 1,1) but not beyond its own bitmap, whose rounded
    // corners are clear.
    const int right = 20 + 5 + kWidth;  // first column right of the window
    const int bottom = 20 + 5 + kHeight;
    const int middleX = 20 + 5 + kWidth / 2;
    const int middleY = 20 + 5 + kHeight / 2;
    // The display draws on its own time: wait, bounded, until it shows both.
    auto shown = [&] {
        const Picture now = Picture::OfScreen(around);
        return now.At(middleX, middleY) == RGB(255, 255, 255) && now.At(right, middleY) != now.At(2, 2);
    };
    for (int i = 0; i < 50 && !shown(); ++i) {
        ::Sleep(100);
        Pump();
    }
    const Picture screen = Picture::OfScreen(around);
    screen.Save(L"shadow-window-screen.png");
    const COLORREF backdropColor = screen.At(2, 2);
    EXPECT_EQ(screen.At(middleX, middleY), RGB(255, 255, 255));
    EXPECT_NE(screen.At(right, middleY), backdropColor);
    EXPECT_NE(screen.At(middleX, bottom), backdropColor);
    EXPECT_EQ(screen.At(right + 8, middleY), backdropColor);
    EXPECT_EQ(screen.At(20, 20), backdropColor);
    ::DestroyWindow(backdrop);
}

TEST_F(WndShadowTest, ShadowPixelsOfTheInstallerLook)
{
    ParentWindow parent;
    parent.Show();
    CWndShadow shadow;
    ASSERT_TRUE(shadow.Create(parent.Get()));
    ApplyInstallerLook(shadow);
    const ShadowLook& look = shadow.Look();
    const std::vector<std::uint32_t> pixels = RenderFor(parent.Get(), look);
    const int w = kWidth + 12;
    const int h = kHeight + 12;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; };
    auto alpha = [&](int x, int y) { return static_cast<int>(at(x, y) >> 24); };

    // Transparent wherever the window itself is: it sits at (5, 5) of the bitmap.
    const SkinUI::GdiHandle<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(::GetWindowRgn(parent.Get(), region.Get()), ERROR);
    int covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!::PtInRegion(region.Get(), x, y)) continue;
            ++covered;
            ASSERT_EQ(at(x + 5, y + 5), 0u) << x << "," << y;
        }
    }
    EXPECT_GT(covered, kWidth * kHeight * 99 / 100);

    // Every pixel is the colour premultiplied by its own alpha, never darker
    // than the darkness.
    int maxAlpha = 0;
    for (const std::uint32_t p : pixels) {
        const unsigned a = p >> 24;
        maxAlpha = std::max(maxAlpha, static_cast<int>(a));
        ASSERT_EQ(p, a << 24 | (0x76 * a / 255) << 16 | (0x3B * a / 255) << 8) << std::hex << p;
    }
    EXPECT_LE(maxAlpha, 20);

    // Darkest at the window's edge, fading out over the kernel: the shrunk
    // shape's edge lies at 10 and 601 (x), 10 and 401 (y); alpha is
    // (1 - d / 11) x 20 at distance d. The offset 1,1 shows more shadow to
    // the right and below.
    const struct {
        int distance;
        int alpha;
    } fade[] = {{4, 12}, {5, 10}, {6, 9}, {7, 7}, {8, 5}, {9, 3}, {10, 1}};
    for (const auto& f : fade) {
        EXPECT_EQ(alpha(601 + f.distance, h / 2), f.alpha) << "right " << f.distance;
        EXPECT_EQ(alpha(w / 2, 401 + f.distance), f.alpha) << "below " << f.distance;
        if (f.distance >= 6) {
            EXPECT_EQ(alpha(10 - f.distance, h / 2), f.alpha) << "left " << f.distance;
            EXPECT_EQ(alpha(w / 2, 10 - f.distance), f.alpha) << "above " << f.distance;
        }
    }
    EXPECT_EQ(alpha(605, h / 2), maxAlpha);

    // How the shadow looks once blended as a system with a compositor
    // shows it: over a light backdrop, around the white window.
    Picture composed(w + 40, h + 40, RGB(236, 238, 242));
    ::OffsetRgn(region.Get(), 25, 25);
    ::FillRgn(composed.Dc(), region.Get(), static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    void* bits = nullptr;
    const SkinUI::GdiHandle<HBITMAP> shadowBitmap = SkinUI::CreateDib32(w, h, &bits);
    ASSERT_TRUE(shadowBitmap);
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    {
        const SkinUI::MemoryDC source(nullptr, shadowBitmap.Get());
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(composed.Dc(), 20, 20, w, h, source.Get(), 0, 0, w, h, blend);
    }
    composed.Save(L"shadow-window-composited.png");

    // Nothing beyond the kernel's reach of the shape: the bitmap's corners,
    // further than 10 from the shape's corners, stay empty.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (std::hypot(10 - x, 10 - y) <= 10.0) continue;
            EXPECT_EQ(at(x, y), 0u) << x << "," << y;
            EXPECT_EQ(at(w - 1 - x, y), 0u) << x << "," << y;
            EXPECT_EQ(at(x, h - 1 - y), 0u) << x << "," << y;
            EXPECT_EQ(at(w - 1 - x, h - 1 - y), 0u) << x << "," << y;
        }
    }
}

TEST_F(WndShadowTest, LookCases)
{
    constexpr int w = 40;
    constexpr int h = 30;
    const SkinUI::GdiHandle<HRGN> rect(::CreateRectRgn(0, 0, w, h));
    auto render = [&](const ShadowLook& look, HRGN region) {
        const SIZE size = look.BitmapSize(w, h);
        std::vector<std::uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy, 0xDEADBEEF);
        look.Render(region, w, h, pixels.data());
        return pixels;
    };
    ShadowLook look;
    look.size = 6;
    look.sharpness = 10;
    look.darkness = 20;
    look.xOffset = 1;
    look.yOffset = 1;
    look.color = 0x00003B76;

    // The top byte of the colour is not used.
    ShadowLook withTopByte = look;
    withTopByte.color = 0x26003B76;
    EXPECT_EQ(render(look, rect.Get()), render(withTopByte, rect.Get()));

    // Without a window region there is no shape and so no shadow at all.
    for (const std::uint32_t p : render(look, nullptr)) ASSERT_EQ(p, 0u);

    // A size above the sharpness keeps a band of full darkness; a negative
    // size gives a bitmap smaller than the window; both stay inside it.
    ShadowLook hard = look;
    hard.size = 8;
    hard.sharpness = 2;
    hard.xOffset = hard.yOffset = 0;
    std::vector<std::uint32_t> pixels = render(hard, rect.Get());
    const int hw = w + 16;
    EXPECT_EQ(pixels[static_cast<size_t>(15) * hw + 2] >> 24, 20u);  // 6 left of the window: inside the band
    EXPECT_EQ(pixels[static_cast<size_t>(15) * hw + 0] >> 24, 6u);   // 8 left: (1 - 2/3) x 20
    EXPECT_EQ(pixels[static_cast<size_t>(15) * hw + 20], 0u);        // under the window

    ShadowLook inner = look;
    inner.size = -4;
    inner.xOffset = 10;
    inner.yOffset = 10;
    EXPECT_EQ(render(inner, rect.Get()).size(), static_cast<size_t>((w - 8) * (h - 8)));
}

TEST_F(WndShadowTest, SettersRefuseValuesOutOfRange)
{
    CWndShadow shadow;
    const ShadowLook defaults;
    // shadowsize="25" from a skin is refused and the default size 0 stays.
    EXPECT_FALSE(shadow.SetSize(25));
    EXPECT_EQ(shadow.Look().size, 0);

    const struct {
        const char* what;
        bool (*set)(CWndShadow&);
        bool accepted;
    } cases[] = {
        {"size -21", [](CWndShadow& s) { return s.SetSize(-21); }, false},
        {"size 21", [](CWndShadow& s) { return s.SetSize(21); }, false},
        {"sharpness -1", [](CWndShadow& s) { return s.SetSharpness(-1); }, false},
        {"sharpness 21", [](CWndShadow& s) { return s.SetSharpness(21); }, false},
        {"darkness -1", [](CWndShadow& s) { return s.SetDarkness(-1); }, false},
        {"darkness 256", [](CWndShadow& s) { return s.SetDarkness(256); }, false},
        {"position 21,0", [](CWndShadow& s) { return s.SetPosition(21, 0); }, false},
        {"position 0,-21", [](CWndShadow& s) { return s.SetPosition(0, -21); }, false},
        {"image missing", [](CWndShadow& s) { return s.SetImage(L"no-such-shadow.png", {}, {}); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set(shadow), c.accepted) << c.what;
        EXPECT_EQ(shadow.Look().size, defaults.size) << c.what;
        EXPECT_EQ(shadow.Look().sharpness, defaults.sharpness) << c.what;
        EXPECT_EQ(shadow.Look().darkness, defaults.darkness) << c.what;
        EXPECT_EQ(shadow.Look().xOffset, defaults.xOffset) << c.what;
        EXPECT_EQ(shadow.Look().yOffset, defaults.yOffset) << c.what;
    }

    // The ends of each range are accepted.
    EXPECT_TRUE(shadow.SetSize(-20));
    EXPECT_TRUE(shadow.SetSize(20));
    EXPECT_TRUE(shadow.SetSharpness(0));
    EXPECT_TRUE(shadow.SetSharpness(20));
    EXPECT_TRUE(shadow.SetDarkness(0));
    EXPECT_TRUE(shadow.SetDarkness(255));
    EXPECT_TRUE(shadow.SetPosition(-20, 20));
    EXPECT_EQ(shadow.Look().size, 20);
    EXPECT_EQ(shadow.Look().xOffset, -20);
}

TEST_F(WndShadowTest, FollowsTheParent)
{
    ParentWindow parent;
    parent.Show();
    CWndShadow shadow;
    ASSERT_TRUE(shadow.Create(parent.Get()));
    ApplyInstallerLook(shadow);
    const HWND window = shadow.GetHWND();

    // Moving.
    ::SetWindowPos(parent.Get(), nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_RECT(WindowRect(window), 145, 115, kWidth + 12, kHeight + 12);

    // Growing waits for the parent's next paint, when its new region is
    // there; shrinking redraws at once.
    ::SetWindowPos(parent.Get(), nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_RECT(WindowRect(window), 145, 115, kWidth + 12, kHeight + 12);
    ::UpdateWindow(parent.Get());
    EXPECT_RECT(WindowRect(window), 145, 115, 712, 462);
    ::SetWindowPos(parent.Get(), nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_RECT(WindowRect(window), 145, 115, kWidth + 12, kHeight + 12);

    // Maximised: hidden; a change made meanwhile is drawn on restoring.
    ::ShowWindow(parent.Get(), SW_MAXIMIZE);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(window));
    ASSERT_TRUE(shadow.SetSize(3));

    // Restored: shown again and drawn with the new size.
    ::ShowWindow(parent.Get(), SW_RESTORE);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_RECT(WindowRect(window), 148, 118, kWidth + 6, kHeight + 6);

    // Minimised and restored likewise.
    ::ShowWindow(parent.Get(), SW_MINIMIZE);
    Pump();
    EXPECT_FALSE(::IsWindowVisible(window));
    ::ShowWindow(parent.Get(), SW_RESTORE);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window));

    // Hidden and shown with the parent.
    ::ShowWindow(parent.Get(), SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(window));
    ::ShowWindow(parent.Get(), SW_SHOWNA);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window));

    // The shadow dies with its parent.
    ::DestroyWindow(parent.Get());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(shadow.GetHWND(), nullptr);
}

TEST_F(WndShadowTest, StartsHiddenWithAHiddenParentAndGivesBackTheParentProcedure)
{
    ParentWindow parent;
    const LONG_PTR own = ::GetWindowLongPtrW(parent.Get(), GWLP_WNDPROC);
    HWND window = nullptr;
    {
        CWndShadow shadow;
        ASSERT_TRUE(shadow.Create(parent.Get()));
        EXPECT_FALSE(shadow.Create(parent.Get()));
        CWndShadow second;
        EXPECT_FALSE(second.Create(parent.Get()));
        EXPECT_FALSE(::IsWindowVisible(shadow.GetHWND()));
        EXPECT_NE(::GetWindowLongPtrW(parent.Get(), GWLP_WNDPROC), own);

        parent.Show();
        EXPECT_TRUE(::IsWindowVisible(shadow.GetHWND()));
        // The defaults: size 0, position 5,5.
        EXPECT_RECT(WindowRect(shadow.GetHWND()), kAt.x + 5, kAt.y + 5, kWidth, kHeight);
        window = shadow.GetHWND();
    }
    // The shadow object is gone before its parent: the parent runs its own
    // procedure again and the shadow window closes.
    EXPECT_EQ(::GetWindowLongPtrW(parent.Get(), GWLP_WNDPROC), own);
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    ::SetWindowPos(parent.Get(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
}

// Drawing the shadow never holds up its window's first frame: made while the
// window is hidden, it shows only once that frame has been painted.
TEST_F(WndShadowTest, ShowsAfterTheFirstFrameOfAHiddenParent)
{
    ParentWindow parent;
    CWndShadow shadow;
    ASSERT_TRUE(shadow.Create(parent.Get()));
    ApplyInstallerLook(shadow);
    const HWND window = shadow.GetHWND();

    ::ShowWindow(parent.Get(), SW_SHOWNORMAL);
    EXPECT_FALSE(::IsWindowVisible(window)) << "shown before the parent painted";
    ::UpdateWindow(parent.Get());
    EXPECT_FALSE(::IsWindowVisible(window)) << "shown while the parent painted";
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_RECT(WindowRect(window), kAt.x - 5, kAt.y - 5, kWidth + 12, kHeight + 12);

    // From then on it follows the parent at once.
    ::SetWindowPos(parent.Get(), nullptr, 0, 0, kWidth - 100, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_RECT(WindowRect(window), kAt.x - 5, kAt.y - 5, kWidth - 100 + 12, kHeight + 12);
}

TEST_F(WndShadowTest, ImageShadow)
{
    ParentWindow parent;
    parent.Show();
    CWndShadow shadow;
    ASSERT_TRUE(shadow.Create(parent.Get()));
    ASSERT_TRUE(shadow.SetImage(SkinUITest::SkinFolder() + L"grid.png", {8, 6, 10, 12}, {2, 2, 2, 2}));
    EXPECT_RECT(WindowRect(shadow.GetHWND()), kAt.x - 8, kAt.y - 6, kWidth + 18, kHeight + 18);
    ::SetWindowPos(parent.Get(), nullptr, 130, 140, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_RECT(WindowRect(shadow.GetHWND()), 122, 134, kWidth + 18, kHeight + 18);
}

} // namespace
