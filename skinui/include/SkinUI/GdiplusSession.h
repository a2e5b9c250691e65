#pragma once

namespace SkinUI {

// Keeps GDI+ started while any session lives: the first session starts it,
// the last one shuts it down. User-interface thread only.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    // false when GDI+ could not be started.
    static bool IsStarted();
};

} // namespace SkinUI
