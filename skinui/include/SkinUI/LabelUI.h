#pragma once

#include "SkinUI/ControlUI.h"
#include "SkinUI/GdiplusSession.h"
#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/TextEffects.h"

#include <windows.h>

#include <string>

namespace SkinUI {

// A control that shows text: aligned by DrawText style bits, single- or
// multi-line, with optional GDI+ effects; it measures itself from its text.
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;

    void SetText(const std::wstring& text) override;
    // Sets text as a block of lines in the laid-out text width. When its
    // lines would need more than `extra` pixels beyond the text area's height,
    // only its longest beginning followed by "…" is set. Answers how many of
    // those extra pixels the set text needs (0 when it fits as it is).
    int SetTextWithin(const std::wstring& text, int extra);
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    SIZE Measure(SIZE available) override;
    void PaintTextContent(HDC dc) override;

    UINT GetTextStyle() const { return textStyle_; }
    void SetTextStyle(UINT style);
    DWORD GetTextColor() const { return textColor_; }
    void SetTextColor(DWORD color);
    DWORD GetDisabledTextColor() const { return disabledTextColor_; }
    void SetDisabledTextColor(DWORD color);
    int GetFont() const { return font_; }
    void SetFont(int id);
    RECT GetTextPadding() const { return textPadding_; }
    void SetTextPadding(const RECT& padding);
    bool IsShowHtml() const { return showHtml_; }
    void SetShowHtml(bool show);

protected:
    // Static text when it has text; a picture only when the skin names it.
    LONG AccessibleRole() const override;

    // The colour the text is drawn in: the one set, else the window's.
    DWORD EnabledTextColor() const;
    DWORD DisabledTextColor() const;
    // The item rectangle less the text padding.
    RECT TextRect() const;
    // Draws text into rect in color with the given style, through the
    // effects, the markup renderer or plain text drawing.
    void DrawTextContent(HDC dc, const RECT& rect, const std::wstring& text, DWORD color, UINT style);
    HFONT Font() const;
    // The height of one line of the control's font with room around it.
    int LineHeight() const;
    // One line high unless a height is fixed: how buttons and edits measure.
    SIZE MeasureOneLine(SIZE available);
    // While the mouse is disabled, mouse events go to the parent: true
    // when the event was passed on.
    bool PassMouseToParent(ControlEvent& event);
    // Draws spec into the item rectangle; false when it has no image.
    bool DrawStateImage(HDC dc, ImageDrawSpec& spec);
    bool HasImage(ImageDrawSpec& spec);
    // A colour over the part being painted (the whole item when blended).
    void FillStateColor(HDC dc, DWORD color);
    // Takes an image attribute: a new string drops the parsed drawing description and repaints.
    void SetImage(ImageDrawSpec& spec, const std::wstring& value);

    DWORD textColor_ = 0;
    DWORD disabledTextColor_ = 0;
    int font_ = -1;
    UINT textStyle_ = DT_VCENTER | DT_SINGLELINE;
    RECT textPadding_{};
    bool showHtml_ = false;

private:
    bool measureNeeded_ = true;
    SIZE lastAvailable_{};
    SIZE measured_{};
    TextEffects effects_;
    GdiplusSession gdiplus_;
};

} // namespace SkinUI
