#pragma once

#include <windows.h>

namespace SkinUI {

// A window's device context taken with GetDC and released once.
class CWindowDC {
public:
    CWindowDC() = default;
    ~CWindowDC() { Reset(); }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    HDC Get() const { return dc_; }

    void Reset(HWND window = nullptr)
    {
        if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
        window_ = window;
        dc_ = window != nullptr ? ::GetDC(window) : nullptr;
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

} // namespace SkinUI
