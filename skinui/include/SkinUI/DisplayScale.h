#pragma once

#include <windows.h>

namespace SkinUI {

// The one place where skin pixel sizes meet the display's scale factor:
// every size a skin writes (positions, paddings, borders, fixed sizes) is
// passed through here before controls use it. 100 percent leaves values
// unchanged.
class CDisplayScale {
public:
    explicit CDisplayScale(int percent = 100) : percent_(percent > 0 ? percent : 100) {}

    int GetPercent() const { return percent_; }

    int Apply(int value) const;
    SIZE Apply(SIZE value) const;
    POINT Apply(POINT value) const;
    RECT Apply(const RECT& value) const;

    // The scale of a window that has none of its own.
    static const CDisplayScale& Identity();
    // The scale for a display of dpi dots per inch (96 is 100 percent).
    static int PercentOfDpi(int dpi);
    // The scale of the monitor the window is on, as the system reports it
    // to a per-monitor aware program; the system's scale on systems
    // without per-monitor scaling.
    static int PercentOfWindow(HWND window);

private:
    int percent_;
};

} // namespace SkinUI
