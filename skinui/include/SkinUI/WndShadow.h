#pragma once

#include "SkinUI/ImageEntry.h"
#include "SkinUI/ShadowLook.h"

#include <windows.h>

#include <memory>
#include <string>

namespace SkinUI {

// The soft drop shadow of a borderless window (the parent): a transparent
// layered popup of the class "SkinShadowWnd", owned by the parent, a little
// larger than it, filled with a shadow computed from the parent's window
// region or drawn from an image. It follows the parent by watching the
// parent's messages. A shadow made while its parent is hidden first shows
// right after the parent's first painted frame, so that drawing it never
// holds that frame up. User-interface thread only.
class CWndShadow {
public:
    static constexpr const wchar_t* kClassName = L"SkinShadowWnd";

    CWndShadow() = default;
    virtual ~CWndShadow();
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;

    // Once per process, before any Create. false where the system has no
    // layered windows: no shadow is made then and windows work unchanged.
    static bool Initialize(HINSTANCE instance);

    // Makes the shadow of parent and starts following it. false before a
    // successful Initialize, for a second call, or when parent already has
    // a shadow.
    bool Create(HWND parent);

    // Each refuses a value outside its range (false, nothing changes) and
    // redraws a shown shadow after a change.
    bool SetSize(int size);            // -20..20
    bool SetSharpness(int sharpness);  // 0..20
    bool SetDarkness(int darkness);    // 0..255
    bool SetPosition(int x, int y);    // -20..20 each
    bool SetColor(COLORREF color);     // any value; the top byte is not used
    // Draws the image around the parent instead of a computed shadow: the
    // parent's rectangle grown by offsets on each side, as a nine-part grid
    // with these corners and without its centre. false when the image
    // cannot be loaded.
    bool SetImage(const std::wstring& name, const RECT& offsets, const RECT& corners);

    HWND GetHWND() const { return window_; }
    const ShadowLook& Look() const { return look_; }

private:
    enum State : unsigned { kEnabled = 1, kShown = 2, kParentVisible = 4, kBeforeFirstFrame = 8 };
    // Posted to the shadow window by the parent's first paint.
    static constexpr UINT kFirstFrameMessage = WM_APP + 1;

    static LRESULT CALLBACK ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WatchParent(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    void OnParentMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnParentGone();
    void ShowAfterFirstFrame();
    // Redraws when shown; the end of every accepted setting.
    bool Changed();
    POINT Origin(const RECT& parentRect) const;
    void Update();

    HWND window_ = nullptr;
    HWND parent_ = nullptr;
    unsigned state_ = 0;
    ShadowLook look_;
    DWORD lastParentSize_ = 0;  // width in the low word, height in the high word
    bool updatePending_ = false;
    std::shared_ptr<ImageEntry> image_;
    RECT imageOffsets_ = {};
    RECT imageCorners_ = {};
};

} // namespace SkinUI
