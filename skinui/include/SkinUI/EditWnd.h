#pragma once

#include "SkinUI/GdiHandle.h"

#include <windows.h>

#include <string>

namespace SkinUI {

class CEditUI;

// The native EDIT child window that lies over a CEditUI while it is being
// edited. Reports Enter, text changes and the loss of focus to its owner.
class CEditWnd {
public:
    // Creates, fills and shows the window and gives it the focus; IsValid
    // is false when it could not be created.
    CEditWnd(CEditUI& owner, HWND parent);
    ~CEditWnd();
    CEditWnd(const CEditWnd&) = delete;
    CEditWnd& operator=(const CEditWnd&) = delete;

    bool IsValid() const { return window_ != nullptr; }
    HWND GetWindow() const { return window_; }
    std::wstring GetText() const;
    void SetText(const std::wstring& text);
    // Moves the window over the control again, in the control's font.
    void Place();

private:
    static constexpr UINT kFocusLost = WM_APP + 0x120;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HBRUSH Background(HDC dc);
    // A brush of the window's picture behind the field, for a background
    // colour that is partly transparent.
    void MakeBackdropBrush();

    CEditUI& owner_;
    HWND parent_;
    HWND window_ = nullptr;
    WNDPROC original_ = nullptr;
    GdiHandle<HBRUSH> brush_;
    bool settingText_ = false;
};

} // namespace SkinUI
