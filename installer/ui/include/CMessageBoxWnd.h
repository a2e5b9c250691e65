#pragma once

#include "CSkinFrame.h"

#include "SkinUI/ControlUI.h"
#include "SkinUI/NotifyEvent.h"

#include <string>

// The installer's dialogs: one skinned window class shown modally with one
// of the dialog skins, answering with one of three results.
class CMessageBoxWnd : public CSkinFrame {
public:
    enum Result : int {
        kOk = 0,       // okBtn was clicked
        kCancel = 1,   // cancelBtn was clicked, or the dialog closed without a click
        kOther = 2,    // another control's click closed it (closebtn)
    };

    // Shows the dialog of that skin over owner until it closes. A text or
    // caption, when given (even empty), replaces the skin's own in textLbl
    // or captionLbl; button texts replace those of okBtn and cancelBtn.
    static int ShowDialog(HWND owner, const CSkinFrame::Record& record, const wchar_t* text, const wchar_t* caption,
                          const wchar_t* okText = nullptr, const wchar_t* cancelText = nullptr);

    explicit CMessageBoxWnd(Record record);

    int GetResult() const { return result_; }

protected:
    void InitWindow() override;
    void OnClick(SkinUI::NotifyEvent& event) override;

private:
    // Shows text in textLbl whole, the dialog growing as far as its maximum
    // height (the skin's maxinfo, at most the screen's work area) allows;
    // beyond that the text ends with an ellipsis and is traced in full.
    void ShowText(const std::wstring& text);
    // How many pixels the dialog may grow downwards.
    int RoomToGrow() const;

    int result_ = kCancel;
    SkinUI::CControlUI* okButton_ = nullptr;
    SkinUI::CControlUI* cancelButton_ = nullptr;
    SkinUI::CControlUI* textLabel_ = nullptr;
    SkinUI::CControlUI* captionLabel_ = nullptr;
};
