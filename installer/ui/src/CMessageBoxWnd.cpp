/*
 * Shows a skinned modal message box and reports which button ended it. ShowDialog builds the
 * window from a skin record. After Create, the text, caption and two button controls that
 * InitWindow looked up by name are filled in, where found. ShowText wraps long text inside its
 * label and grows the window by no more than the room RoomToGrow finds on the monitor. OnClick
 * stores the result that ShowDialog returns once ShowModal is done.
 */
#include "CMessageBoxWnd.h"

#include "SkinUI/LabelUI.h"
#include "Utils/Trace.h"

#include <algorithm>
#include <utility>

int CMessageBoxWnd::ShowDialog(HWND owner, const CSkinFrame::Record& record, const wchar_t* text,
                               const wchar_t* caption, const wchar_t* okText, const wchar_t* cancelText)
{
    // The dialog lives in this frame, so its result must be read before ShowDialog returns.
    CMessageBoxWnd dialog(record);
    // The skin gives the real size.
    if (dialog.Create(owner, L"消息框", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0) == nullptr)
        return kCancel;
    // A null argument keeps the skin's own text, and a control the skin lacks is skipped.
    if (text != nullptr && dialog.textLabel_ != nullptr)
        dialog.ShowText(text);
    if (caption != nullptr && dialog.captionLabel_ != nullptr)
        dialog.captionLabel_->SetText(caption);
    if (okText != nullptr && dialog.okButton_ != nullptr)
        dialog.okButton_->SetText(okText);
    if (cancelText != nullptr && dialog.cancelButton_ != nullptr)
        dialog.cancelButton_->SetText(cancelText);
    // Centring comes after ShowText because the window may have grown taller.
    dialog.CenterWindow();
    dialog.ShowModal();
    // This is the value OnClick last stored in result_.
    return dialog.GetResult();
}

CMessageBoxWnd::CMessageBoxWnd(Record record) : CSkinFrame(std::move(record)) {}

void CMessageBoxWnd::InitWindow()
{
    CSkinFrame::InitWindow();
    // Any of the four is null when the skin has no control of that name, and ShowDialog checks
    // each one before use.
    okButton_ = manager_.FindControl(L"okBtn");
    cancelButton_ = manager_.FindControl(L"cancelBtn");
    textLabel_ = manager_.FindControl(L"textLbl");
    captionLabel_ = manager_.FindControl(L"captionLbl");
}

void CMessageBoxWnd::ShowText(const std::wstring& text)
{
    // A control that is not a Label, or a single-line one, just takes the text unwrapped.
    auto* label = static_cast<SkinUI::CLabelUI*>(textLabel_->CastTo(L"Label"));
    if (label == nullptr || (label->GetTextStyle() & DT_SINGLELINE) != 0) {
        textLabel_->SetText(text);
        return;
    }
    // A word longer than the line (a path) breaks between characters
    // rather than running past the edge, and no line shows half.
    label->SetTextStyle(label->GetTextStyle() | DT_EDITCONTROL);
    // Laid out at the skin's size first: the text's room is the label's.
    RECT client{};
    ::GetClientRect(window_, &client);
    // The tree is laid out at the client size first, so the label has its real width when the text
    // is measured.
    manager_.GetRoot()->SetRect(client, true);
    // SetTextWithin fits the text into the label plus at most RoomToGrow pixels. It returns the
    // extra height used, and text that still does not fit comes back shortened, which the trace
    // records.
    const int grow = label->SetTextWithin(text, RoomToGrow());
    if (label->GetText() != text) TRACE(L"the dialog shows the text shortened; in full: %ls\r\n", text.c_str());
    if (grow == 0) return;
    // The label's row, when the skin fixes its height, grows with it.
    SkinUI::CControlUI* row = textLabel_->GetParent();
    // Only a row with a fixed height is raised, so the taller label is not clipped by it.
    if (row != nullptr && row->GetFixedHeight() > 0) row->SetFixedHeight(row->GetFixedHeight() + grow);
    RECT box{};
    ::GetWindowRect(window_, &box);
    ::SetWindowPos(window_, nullptr, 0, 0, box.right - box.left, box.bottom - box.top + grow,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns how many pixels taller the window may get: the work-area height, capped by the skin's
// maximum height when one is set, minus the current height, and never below zero. For example, a
// 1040 work area, a skin maximum of 600 and a window 200 high give 400.
int CMessageBoxWnd::RoomToGrow() const
{
    RECT box{};
    ::GetWindowRect(window_, &box);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // This is the fallback height when GetMonitorInfoW fails.
    int most = ::GetSystemMetrics(SM_CYFULLSCREEN);
    if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
        most = monitor.rcWork.bottom - monitor.rcWork.top;
    const int skinMost = manager_.GetMaxInfo().cy;
    if (skinMost > 0) most = std::min(most, skinMost);
    return std::max(0, most - static_cast<int>(box.bottom - box.top));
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
        // Other clicks go to the base frame, and result_ becomes kOther after that handler has
        // run.
        CSkinFrame::OnClick(event);
        result_ = kOther;
    }
}
