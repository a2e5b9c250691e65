#include "CMessageBoxWnd.h"

#include <utility>

int CMessageBoxWnd::ShowDialog(HWND owner, const CSkinFrame::Record& record, const wchar_t* text,
                               const wchar_t* caption)
{
    CMessageBoxWnd dialog(record);
    // The skin gives the real size.
    if (dialog.Create(owner, L"消息框", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0) == nullptr)
        return kCancel;
    if (text != nullptr && dialog.textLabel_ != nullptr)
        dialog.textLabel_->SetText(text);
    if (caption != nullptr && dialog.captionLabel_ != nullptr)
        dialog.captionLabel_->SetText(caption);
    dialog.CenterWindow();
    dialog.ShowModal();
    return dialog.GetResult();
}

CMessageBoxWnd::CMessageBoxWnd(Record record) : CSkinFrame(std::move(record)) {}

void CMessageBoxWnd::InitWindow()
{
    CSkinFrame::InitWindow();
    ChangeStyle(WS_BORDER | WS_DLGFRAME | WS_MAXIMIZEBOX, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ::SetWindowLongPtrW(window_, GWL_EXSTYLE, ::GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~WS_EX_TOPMOST);
    okButton_ = manager_.FindControl(L"okBtn");
    cancelButton_ = manager_.FindControl(L"cancelBtn");
    textLabel_ = manager_.FindControl(L"textLbl");
    captionLabel_ = manager_.FindControl(L"captionLbl");
}

void CMessageBoxWnd::OnClick(SkinUI::NotifyEvent& event)
{
    if (okButton_ != nullptr && event.sender == okButton_) {
        result_ = kOk;
        Close(kOk);
    } else if (cancelButton_ != nullptr && event.sender == cancelButton_) {
        result_ = kCancel;
        Close(kCancel);
    } else {
        CSkinFrame::OnClick(event);
        result_ = kOther;
    }
}
