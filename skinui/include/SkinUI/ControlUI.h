#pragma once

#include "SkinUI/ControlEvent.h"
#include "SkinUI/DisplayScale.h"
#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/NotifyEvent.h"
#include "SkinUI/ScaledAttributes.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SkinUI {

class CUIManager;

// Flags of CControlUI::Find.
enum FindFlags : UINT {
    FindVisible = 0x00000001,
    FindEnabled = 0x00000002,
    FindHitTest = 0x00000004,       // data is a POINT; only mouse-enabled controls are offered
    FindUpdateTest = 0x00000008,    // the visitor is asked first; an answer skips the control
    FindTopFirst = 0x00000010,      // containers search their children from the last
    FindMeFirst = 0x80000000,
};

// Bits of CControlUI::GetControlFlags.
enum ControlFlags : UINT {
    ControlFlagTabStop = 1,
    ControlFlagSetCursor = 2,
};

// Offered controls by Find; a non-null answer ends the search.
using FindVisitor = CControlUI* (*)(CControlUI* control, void* data);

// The base of every windowless control: a rectangle of a skinned window with
// size rules, colours, border and background image, visibility and enabled
// state, painted into the window's off-screen buffer and fed input events by
// the window's manager. A container owns its children; a manager owns its
// root.
class CControlUI {
public:
    // Proportional anchors of a float control.
    struct FloatRatios {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    // Hooks run at the named moments. An event or paint listener returning
    // false stops the default handling.
    std::vector<std::function<void(CControlUI*)>> initListeners;
    std::vector<std::function<void(CControlUI*)>> destroyListeners;
    std::vector<std::function<void(CControlUI*)>> sizeListeners;
    std::vector<std::function<bool(ControlEvent&)>> eventListeners;
    std::vector<std::function<void(NotifyEvent&)>> notifyListeners;
    std::vector<std::function<bool(CControlUI*, HDC)>> paintListeners;
    std::vector<std::function<void(CControlUI*, HDC)>> postPaintListeners;

    CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;
    // Runs the destroy listeners, releases the cover and makes the manager
    // forget the control.
    virtual ~CControlUI();

    const std::wstring& GetName() const { return name_; }
    virtual void SetName(const std::wstring& name);
    virtual const wchar_t* ClassName() const;
    // The control as the named interface ("Control", "IContainer", ...), or nullptr.
    virtual void* CastTo(const wchar_t* name);
    virtual UINT GetControlFlags() const;
    virtual HWND GetNativeWindow() const;
    virtual bool CanActivate();

    CUIManager* GetManager() const { return manager_; }
    // Attaches the cover too; runs Initialize when asked and a parent is given.
    virtual void Attach(CUIManager* manager, CControlUI* parent, bool initialize);
    CControlUI* GetParent() const { return parent_; }
    CControlUI* GetCover() const { return cover_.get(); }
    // Takes the cover, destroying the previous one.
    virtual void SetCover(std::unique_ptr<CControlUI> cover);

    const std::wstring& GetText() const { return text_; }
    virtual void SetText(const std::wstring& text);

    const RECT& GetRect() const { return rect_; }
    RECT GetRelativeRect() const;
    virtual RECT GetClientArea() const;
    virtual void SetRect(const RECT& rect, bool invalidate = true);
    virtual void Offset(int dx, int dy, bool invalidate = true);
    int GetWidth() const { return rect_.right - rect_.left; }
    int GetHeight() const { return rect_.bottom - rect_.top; }
    int GetX() const { return rect_.left; }
    int GetY() const { return rect_.top; }

    const RECT& GetPadding() const { return padding_; }
    virtual void SetPadding(const RECT& padding);
    POINT GetFixedOrigin() const { return fixedOrigin_; }
    virtual void SetFixedOrigin(POINT origin);
    const FloatRatios& GetFloatRatios() const { return floatRatios_; }
    virtual void SetFloatRatios(const FloatRatios& ratios);
    int GetFixedWidth() const { return fixedWidth_; }
    virtual void SetFixedWidth(int width);
    int GetFixedHeight() const { return fixedHeight_; }
    virtual void SetFixedHeight(int height);
    int GetMinWidth() const { return minWidth_; }
    virtual void SetMinWidth(int width);
    // Never below the minimum width.
    int GetMaxWidth() const;
    virtual void SetMaxWidth(int width);
    int GetMinHeight() const { return minHeight_; }
    virtual void SetMinHeight(int height);
    int GetMaxHeight() const;
    virtual void SetMaxHeight(int height);
    // A width or height limited to the control's minimum and maximum.
    int LimitWidth(int width) const;
    int LimitHeight(int height) const;

    const std::wstring& GetToolTip() const { return tooltip_; }
    // "<n>" in the text becomes a line break.
    virtual void SetToolTip(const std::wstring& text);
    int GetToolTipWidth() const { return tooltipWidth_; }
    virtual void SetToolTipWidth(int width);
    wchar_t GetShortcut() const { return shortcut_; }
    virtual void SetShortcut(wchar_t key);
    bool IsMenuEnabled() const { return menuEnabled_; }
    virtual void SetMenuEnabled(bool enabled);
    const std::wstring& GetUserData() const { return userData_; }
    virtual void SetUserData(const std::wstring& data);
    UINT_PTR GetTag() const { return tag_; }
    virtual void SetTag(UINT_PTR tag);

    // Visible itself and inside visible ancestors.
    virtual bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    virtual void SetParentVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return mouseEnabled_; }
    virtual void SetMouseEnabled(bool enabled = true);
    bool IsKeyboardEnabled() const { return keyboardEnabled_; }
    virtual void SetKeyboardEnabled(bool enabled = true);
    bool IsFocused() const { return focused_; }
    // Asks the manager to move the focus here.
    virtual void Focus();
    bool IsFloat() const { return float_; }
    virtual void SetFloat(bool isFloat = true);

    virtual CControlUI* Find(FindVisitor visitor, void* data, UINT flags);
    // Where the float rule puts this control inside a parent of that size,
    // relative to the parent's top-left corner.
    RECT GetFloatRect(int parentWidth, int parentHeight) const;

    // Runs DoInit, then the init listeners.
    virtual void Initialize();
    virtual void DoInit();
    virtual void DispatchEvent(ControlEvent& event);
    virtual void HandleEvent(ControlEvent& event);

    virtual std::wstring GetAttribute(const wchar_t* name) const;
    // Names are compared case-sensitively; unknown names become custom attributes.
    virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
    virtual std::wstring GetAttributeList() const;
    // Applies name="value" pairs separated by single spaces.
    virtual void ApplyAttributes(const wchar_t* list);

    virtual SIZE Measure(SIZE available);

    // Applies again every attribute whose value is in skin pixels, as last
    // set, at the window's current scale.
    virtual void Rescale();

    // Adds the image attributes the control's present state draws; the
    // window decodes them ahead of its first paint.
    virtual void ListImages(std::vector<ImageDrawSpec*>& shown);

    // What assistive technology is told of the control (Active
    // Accessibility). The role is a ROLE_SYSTEM_ value, 0 for a control it
    // is not shown (layouts, decoration); the skin attribute "accrole"
    // ("pushbutton", "link", "graphic", "none" ...) overrides the class's.
    LONG GetAccessibleRole() const;
    // The text, else the tooltip, else the skin attribute "accname".
    virtual std::wstring GetAccessibleName() const;
    virtual std::wstring GetAccessibleValue() const;
    // STATE_SYSTEM_ bits.
    virtual LONG GetAccessibleState() const;
    // The default action in words; empty when the role has none.
    std::wstring GetDefaultAction() const;
    // The default action is a click, with everything a click goes through;
    // false when the control has none or cannot take it now.
    bool DoDefaultAction();

    // Paints the part paint of the control; false when the stop control
    // was reached and painting must end.
    virtual bool Paint(HDC dc, const RECT& paint, CControlUI* stop);
    // Paints the control itself over the paint rectangle; containers paint
    // their children here too, down to the stop control.
    virtual bool PaintSelf(HDC dc, CControlUI* stop);
    virtual void PaintBackColor(HDC dc);
    virtual void PaintBackImage(HDC dc);
    virtual void PaintStateImages(HDC dc);
    virtual void PaintTextContent(HDC dc);
    virtual void PaintBorderLines(HDC dc);
    virtual void PaintAfter(HDC dc);

    // Repaints the control where its ancestors leave it visible.
    void Invalidate();
    bool IsLayoutNeeded() const { return layoutNeeded_; }
    void RequestLayout();
    void RequestParentLayout();

    DWORD GetBkColor() const { return bkColor_; }
    void SetBkColor(DWORD color);
    DWORD GetBkColor2() const { return bkColor2_; }
    void SetBkColor2(DWORD color);
    DWORD GetBkColor3() const { return bkColor3_; }
    void SetBkColor3(DWORD color);
    const std::wstring& GetBkImage() const { return bkImage_.attribute; }
    void SetBkImage(const std::wstring& image);
    DWORD GetBorderColor() const { return borderColor_; }
    void SetBorderColor(DWORD color);
    DWORD GetFocusBorderColor() const { return focusBorderColor_; }
    void SetFocusBorderColor(DWORD color);
    bool IsColorHsl() const { return colorHsl_; }
    void SetColorHsl(bool on);
    const RECT& GetBorderSize() const { return borderSize_; }
    void SetBorderSize(const RECT& size);
    int GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int style);
    SIZE GetBorderRound() const { return borderRound_; }
    void SetBorderRound(SIZE round);

    const std::wstring& GetVirtualWindow() const { return virtualWindow_; }
    void SetVirtualWindow(const std::wstring& name);

    void AddCustomAttribute(const std::wstring& name, const std::wstring& value);
    // nullptr when there is none.
    const std::wstring* GetCustomAttribute(const std::wstring& name) const;
    bool RemoveCustomAttribute(const std::wstring& name);
    void RemoveAllCustomAttributes();

    // The part of the control being painted now.
    const RECT& GetPaintRect() const { return paintRect_; }

protected:
    // The role of the class when the skin names none.
    virtual LONG AccessibleRole() const;
    // Tells assistive technology that the control changed.
    void NotifyAccessible(DWORD event);
    // Sends a notification from this control through its manager.
    void Notify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);
    // The scale that skin sizes of this control's window go through.
    const CDisplayScale& Scale() const;
    // Keeps an attribute in skin pixels for Rescale.
    void RememberScaled(const wchar_t* name, const wchar_t* value);
    // Draws one of the control's images into rect (the item rectangle by
    // default), within the part being painted. false when nothing was drawn.
    bool DrawImage(HDC dc, ImageDrawSpec& image, const RECT* rect = nullptr);
    // Cuts r by the rectangle of every ancestor; false when nothing is left.
    bool CutByAncestors(RECT& r) const;
    // Places the cover inside the item rectangle.
    void PlaceCover();

    CUIManager* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    std::unique_ptr<CControlUI> cover_;
    std::wstring virtualWindow_;
    std::wstring name_;
    bool layoutNeeded_ = true;
    bool menuEnabled_ = false;
    RECT rect_{};
    RECT padding_{};
    POINT fixedOrigin_{};
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    int minWidth_ = 0;
    int minHeight_ = 0;
    int maxWidth_ = 9999;
    int maxHeight_ = 9999;
    bool visible_ = true;
    bool parentVisible_ = true;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool keyboardEnabled_ = true;
    bool focused_ = false;
    bool float_ = false;
    FloatRatios floatRatios_;
    bool inResize_ = false;
    std::wstring text_;
    std::wstring tooltip_;
    wchar_t shortcut_ = 0;
    std::wstring userData_;
    UINT_PTR tag_ = 0;
    DWORD bkColor_ = 0;
    DWORD bkColor2_ = 0;
    DWORD bkColor3_ = 0;
    ImageDrawSpec bkImage_;
    DWORD borderColor_ = 0;
    DWORD focusBorderColor_ = 0;
    bool colorHsl_ = false;
    int borderStyle_ = PS_SOLID;
    int tooltipWidth_ = 300;
    SIZE borderRound_{};
    RECT borderSize_{};
    std::map<std::wstring, std::wstring> customAttributes_;
    ScaledAttributes scaledAttributes_;
    RECT paintRect_{};
};

} // namespace SkinUI
