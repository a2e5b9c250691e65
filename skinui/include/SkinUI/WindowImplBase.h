#pragma once

#include "SkinUI/IDialogBuilderCallback.h"
#include "SkinUI/IMessageFilterUI.h"
#include "SkinUI/INotifyUI.h"
#include "SkinUI/NotifyPump.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/UIManager.h"
#include "SkinUI/WindowWnd.h"

#include <string>

namespace SkinUI {

// A skinned window: builds its control tree from its skin file when it is
// created, makes the caption strip a drag area, gives resize borders and
// rounded corners, dispatches notifications by message maps and turns
// clicks on controls named closebtn, minbtn, maxbtn and restorebtn into
// window commands.
class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    CUIManager& GetManager() { return manager_; }

    void Notify(NotifyEvent& event) override;
    // Calls DefaultKeyResponse for Enter and Escape and leaves them unhandled.
    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // None: a window class makes its own controls here.
    CControlUI* CreateControl(const wchar_t* className) override;

protected:
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND window) override;

    // Runs after the skin is built.
    virtual void InitWindow();
    virtual void OnClick(NotifyEvent& event);
    virtual std::wstring SkinFolder() const = 0;
    // A skin file name, or for a Resource skin the decimal id of its "xml" resource.
    virtual std::wstring SkinFile() const = 0;
    // Escape closes with result 1; other keys are left alone (false).
    virtual bool DefaultKeyResponse(WPARAM key);
    virtual SkinSource ResourceType() const;
    virtual std::wstring ArchiveFileName() const;
    // The id of the "ZIPRES" resource of a ZipResource skin.
    virtual const wchar_t* ResourceId() const;

    virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcPaint(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnGetMinMaxInfo(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnChar(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // The window went to a monitor of another scale: the skin is laid out
    // at the new scale in the rectangle the system suggests.
    virtual LRESULT OnDpiChanged(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // After the window's scale changed, for what the window adds to its skin.
    virtual void OnScaleChanged();
    // Runs once, right after the window's first frame has been painted (or
    // when the window is minimized before it has one): for what the window
    // need not have before it is first seen.
    virtual void OnFirstFrame();
    virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // The current style without WS_CAPTION.
    virtual LONG GetStyle() const;

    CUIManager manager_;

private:
    // Stops the program when the skin cannot be built.
    [[noreturn]] static void FailToLoad(HWND window);
    void FirstFrameDone();

    bool firstFrameDone_ = false;
};

} // namespace SkinUI
