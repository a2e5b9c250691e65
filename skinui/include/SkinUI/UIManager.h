#pragma once

#include "SkinUI/ControlUI.h"
#include "SkinUI/DisplayScale.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/IMessageFilterUI.h"
#include "SkinUI/INotifyUI.h"
#include "SkinUI/ITranslateAccelerator.h"
#include "SkinUI/MemoryDC.h"
#include "SkinUI/NotifyEvent.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/ScaledAttributes.h"
#include "SkinUI/WindowDC.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace SkinUI {

class CAccessibleWindow;

// The window message that delivers asynchronous notifications and deletes
// controls queued for deletion.
constexpr UINT WM_SKINUI_ASYNC = WM_APP + 1;
// Runs the default action of the control whose accessible id is WPARAM.
constexpr UINT WM_SKINUI_DEFAULT_ACTION = WM_APP + 2;

// One per skinned window: keeps the window's resources and control tree,
// lays the tree out and paints it off-screen, routes input to controls as
// ControlEvents, manages focus, tab order, control timers and tooltips,
// and delivers NotifyEvents to listeners. Used on the window's thread only.
class CUIManager {
public:
    CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;
    // Deletes the control tree and everything queued for deletion, and
    // releases the window's DC, buffers, tooltip and timers.
    ~CUIManager();

    // Binds the manager to its window (during WM_CREATE): the window's
    // tables are emptied, its DC is taken and the manager joins the list
    // of managers.
    void Init(HWND window);
    HWND GetPaintWindow() const { return window_; }
    HDC GetPaintDC() const { return paintDC_.Get(); }
    POINT GetMousePos() const { return lastMouse_; }
    SIZE GetClientSize() const;

    // Takes the tree; an earlier root is detached and deleted later.
    bool AttachRoot(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }
    // Forgets the root without deleting it (the window closes).
    CControlUI* DetachRoot();
    // Attaches a tree to this manager from control down, initialising it.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Makes the manager forget a control that is going away: focus, hover,
    // capture, name, timers, option groups, post-paint and mouse-leave entries.
    void ReapObjects(CControlUI* control);
    // The same for a control and everything inside it.
    void ReapTree(CControlUI* control);
    // Keeps the name map right after a control's name changed.
    void RenameControl(CControlUI* control, const std::wstring& oldName);

    CControlUI* FindControl(const std::wstring& name) const;
    // The top control under the point (visible, hit-testable), or nullptr.
    CControlUI* FindControl(POINT point) const;

    void SendNotify(NotifyEvent& event, bool async = false, bool allowRepeat = true);
    void SendNotify(CControlUI* sender, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool async = false, bool allowRepeat = true);
    void UsedVirtualWnd(bool used) { usedVirtualWindow_ = used; }

    CControlUI* GetFocus() const { return focus_; }
    void SetFocusControl(CControlUI* control, bool takeWindowFocus = true);
    // Moves the focus to the next (or previous) tab stop, wrapping around.
    bool SetNextTabControl(bool forward = true);
    // Moves the focus to the first tab stop when the window next paints,
    // unless a control has taken it by then.
    void SetFocusNeeded() { focusNeeded_ = true; }
    // The window or one of its native children has the keyboard focus.
    bool HasWindowFocus() const;

    // Active Accessibility. A control's id names it to assistive
    // technology for as long as it lives (1 and up; 0 is the window itself).
    LONG AccessibleId(CControlUI* control);
    // The living control of that id, or nullptr.
    CControlUI* AccessibleControl(LONG id) const;
    // The controls shown to assistive technology: visible, with a role, in
    // reading order (the order of the tree, which the layouts follow).
    std::vector<CControlUI*> AccessibleControls() const;
    // The window's text, followed by the name ("accname") of each page shown.
    std::wstring AccessibleName() const;
    // Tells assistive technology of a change of the control (nullptr: of
    // the window's client area) while the window shows.
    void NotifyAccessible(DWORD event, CControlUI* control);
    // Runs the control's default action from the window's queue, once the
    // caller (a client in another process, say) has its answer.
    bool PostDefaultAction(CControlUI* control);

    // Returns false when that timer runs already (it keeps its interval).
    bool StartTimer(CControlUI* control, UINT id, UINT elapse);
    bool StopTimer(CControlUI* control, UINT id);
    void StopAllTimers(CControlUI* control);

    bool AddNotifier(INotifyUI* listener);
    bool RemoveNotifier(INotifyUI* listener);
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);
    bool AddTranslateAccelerator(ITranslateAccelerator* translator);
    bool RemoveTranslateAccelerator(ITranslateAccelerator* translator);
    bool AddPostPaint(CControlUI* control);
    bool RemovePostPaint(CControlUI* control);
    bool AddMouseLeaveNeeded(CControlUI* control);
    bool RemoveMouseLeaveNeeded(CControlUI* control);
    // The control is deleted when the window's queue next delivers WM_SKINUI_ASYNC.
    void AddDelayedCleanup(CControlUI* control);

    bool AddOptionGroup(const std::wstring& group, CControlUI* control);
    // nullptr when the group has no members.
    const std::vector<CControlUI*>* GetOptionGroup(const std::wstring& group) const;
    void RemoveOptionGroup(const std::wstring& group, CControlUI* control);
    void RemoveAllOptionGroups();

    // Repaints the window part (clamped to non-negative coordinates).
    void Invalidate(const RECT& rect);
    // A layout pass is due before the next paint.
    void NeedUpdate() { layoutNeeded_ = true; }
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return mouseCapture_; }

    // The attributes of a skin's Window element.
    void SetWindowAttribute(const wchar_t* name, const wchar_t* value);
    SIZE GetInitSize() const { return initSize_; }
    void SetInitSize(int cx, int cy);
    SIZE GetMinInfo() const { return minInfo_; }
    SIZE GetMaxInfo() const { return maxInfo_; }
    const RECT& GetCaptionRect() const { return caption_; }
    const RECT& GetSizeBox() const { return sizeBox_; }
    SIZE GetRoundCorner() const { return roundCorner_; }
    bool IsShowDirty() const { return showDirty_; }
    bool IsNoActivate() const { return noActivate_; }
    BYTE GetOpacity() const { return opacity_; }
    bool IsLayered() const { return layered_; }
    BYTE GetLayeredOpacity() const { return layeredOpacity_; }
    const std::wstring& GetLayeredImage() const { return layeredImage_; }

    CResourceTables& Resources() { return resources_; }
    const CDisplayScale& GetScale() const { return resources_.Scale(); }
    // Sets the scale before the skin is built.
    void SetScalePercent(int percent) { resources_.SetScale(CDisplayScale(percent)); }
    // Moves a built window to another scale: fonts are made anew, the
    // window's and every control's skin sizes applied again and the
    // layout redone; images follow on their next paint.
    void ChangeScale(int percent);
    // Starts decoding, off the window thread, the images the visible
    // controls show now, so that the first paint finds them decoded; other
    // states' images are decoded when first drawn.
    void PrefetchImages();

    // Sees every message to the window before the window base's defaults;
    // false when the message is left for default processing.
    bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The key handling that runs before a queued message is dispatched.
    bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Offers a queued message to the managers of the window it targets;
    // true when it was consumed.
    static bool PreTranslate(MSG* message);

private:
    struct WindowDestroyer {
        void operator()(HWND window) const { ::DestroyWindow(window); }
    };
    // Cuts the object off from its clients, then lets go of it.
    struct AccessibleRelease {
        void operator()(CAccessibleWindow* accessible) const;
    };

    struct TimerRecord {
        CControlUI* control;
        UINT id;          // the control's own id
        UINT_PTR native;  // the window timer's id
        bool stopped;
    };

    bool TranslateAccelerators(MSG* message);
    void Paint();
    void Layout();
    void DeliverAsync();
    void PostAsync();
    ControlEvent MakeEvent(int type, CControlUI* control, WPARAM wParam, LPARAM lParam) const;
    void SendEvent(CControlUI* control, int type, WPARAM wParam = 0, LPARAM lParam = 0);
    void ShowToolTip(CControlUI* control);
    void HideToolTip();
    void TakeWindowFocus();
    void OnMouseMove(LPARAM lParam);
    void OnMouseLeave();
    bool OnSysChar(WPARAM key);
    bool OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Shows and hides for assistive technology the controls that came and
    // went since the last layout, and the page's name.
    void AnnounceChanges();
    // The focused control's mark shows after keyboard use, until the mouse
    // is used.
    void SetKeyboardCues(bool shown);
    // The ring around the control that the focus mark takes.
    RECT FocusMarkRect(const CControlUI* control) const;
    bool FocusMarkShown() const;
    void InvalidateFocusMark();
    void PaintFocusMark(HDC dc);

    HWND window_ = nullptr;
    CWindowDC paintDC_;
    CControlUI* root_ = nullptr;
    CControlUI* focus_ = nullptr;
    CControlUI* hover_ = nullptr;
    CControlUI* click_ = nullptr;
    CControlUI* keyControl_ = nullptr;
    POINT lastMouse_{-1, -1};

    SIZE initSize_{};
    SIZE minInfo_{};
    SIZE maxInfo_{};
    RECT caption_{};
    RECT sizeBox_{};
    SIZE roundCorner_{};
    bool showDirty_ = false;
    bool noActivate_ = false;
    BYTE opacity_ = 255;
    bool layered_ = false;
    BYTE layeredOpacity_ = 255;
    std::wstring layeredImage_;

    bool firstLayout_ = true;
    bool layoutNeeded_ = false;
    bool focusNeeded_ = false;
    bool mouseTracking_ = false;
    bool mouseCapture_ = false;
    bool asyncPosted_ = false;
    bool usedVirtualWindow_ = false;
    bool keyboardCues_ = false;
    DWORD focusMarkColor_ = 0xFF000000;

    // The bitmap outlives the DC it is selected into.
    GdiHandle<HBITMAP> offscreenBitmap_;
    std::unique_ptr<MemoryDC> offscreenDC_;

    std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> tooltip_;
    std::wstring tooltipText_;
    DWORD hoverTime_ = 1000;

    UINT timerCounter_ = 4096;
    std::vector<TimerRecord> timers_;

    std::vector<INotifyUI*> notifiers_;
    std::vector<IMessageFilterUI*> preFilters_;
    std::vector<IMessageFilterUI*> filters_;
    std::vector<ITranslateAccelerator*> translators_;
    std::vector<CControlUI*> postPaint_;
    std::vector<CControlUI*> delayedCleanup_;
    std::vector<NotifyEvent> asyncNotify_;
    std::vector<CControlUI*> mouseLeaveNeeded_;

    std::map<std::wstring, CControlUI*> names_;
    std::map<std::wstring, std::vector<CControlUI*>> optionGroups_;
    CResourceTables resources_;
    ScaledAttributes scaledWindowAttributes_;   // of the skin's Window element, for ChangeScale

    // Index + 1 is the control's accessible id; a control gone leaves nullptr.
    std::vector<CControlUI*> accessibleIds_;
    std::vector<CControlUI*> announced_;
    std::wstring announcedName_;
    bool announcing_ = false;
    std::unique_ptr<CAccessibleWindow, AccessibleRelease> accessible_;
};

} // namespace SkinUI
