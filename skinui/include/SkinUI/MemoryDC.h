#pragma once

#include <windows.h>

namespace SkinUI {

// A memory DC compatible with target (the screen when none) with a bitmap
// selected for its lifetime; the bitmap is deselected before the DC goes.
class MemoryDC {
public:
    MemoryDC(HDC target, HBITMAP bitmap) : dc_(::CreateCompatibleDC(target))
    {
        if (dc_ != nullptr) old_ = ::SelectObject(dc_, bitmap);
    }
    ~MemoryDC()
    {
        if (dc_ == nullptr) return;
        ::SelectObject(dc_, old_);
        ::DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

} // namespace SkinUI
