/*
 * A button that keeps a selected state, acting as a check box when it has no group and as a radio
 * option when it has one. Group membership is recorded with the window's manager and kept in step
 * when the group changes, when the control is attached to another manager, and when it is
 * destroyed. Selecting a grouped option clears the other members without notifying them, then
 * sends "selectchanged". Painting, text colour and accessibility state all read the same selected
 * flag.
 */
#include "SkinUI/OptionUI.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/UIManager.h"

#include <oleacc.h>

#include <cwchar>

namespace SkinUI {

COptionUI::~COptionUI()
{
    if (CUIManager* manager = GetManager(); manager != nullptr && !group_.empty()) {
        manager->RemoveOptionGroup(group_, this);
    }
}

const wchar_t* COptionUI::ClassName() const
{
    return L"Option";
}

void* COptionUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"Option") == 0) return this;
    return CButtonUI::CastTo(name);
}

void COptionUI::Attach(CUIManager* manager, CControlUI* parent, bool initialize)
{
    CUIManager* old = GetManager();
    // Membership moves only when the manager changes, so reattaching to the same manager does not
    // register the option twice.
    if (old != manager && !group_.empty()) {
        if (old != nullptr) old->RemoveOptionGroup(group_, this);
        if (manager != nullptr) manager->AddOptionGroup(group_, this);
    }
    CButtonUI::Attach(manager, parent, initialize);
}

void COptionUI::SetGroup(const std::wstring& group)
{
    if (group == group_) return;
    // Leaves the old group before joining the new one; an empty name means no group, which turns
    // the option into a check box.
    CUIManager* manager = GetManager();
    if (manager != nullptr && !group_.empty()) manager->RemoveOptionGroup(group_, this);
    group_ = group;
    if (manager != nullptr && !group_.empty()) manager->AddOptionGroup(group_, this);
}

bool COptionUI::CanActivate()
{
    // When the button itself cannot activate, the selection is left as it is.
    if (!CButtonUI::CanActivate()) return false;
    // A selected radio option stays selected when clicked again.
    Selected(group_.empty() ? !selected_ : true);
    return true;
}

void COptionUI::Selected(bool selected, bool notify)
{
    // A call with the current value does nothing; this also ends the nested calls made while
    // clearing group members.
    if (selected_ == selected) return;
    selected_ = selected;
    state_ = selected ? state_ | kSelected : state_ & ~kSelected;
    CUIManager* manager = GetManager();
    // Without a manager only the state, repaint and accessibility event change; no group is
    // cleared and nothing is notified.
    if (manager != nullptr) {
        if (!group_.empty()) {
            if (selected_) {
                if (const auto* members = manager->GetOptionGroup(group_)) {
                    // Copied: deselecting changes no membership, but a listener might.
                    const auto others = *members;
                    for (CControlUI* member : others) {
                        auto* option = static_cast<COptionUI*>(member);
                        // Members are cleared with notify false, so only the newly selected option
                        // sends selectchanged; clearing a grouped option sends nothing.
                        if (option != this) option->Selected(false, false);
                    }
                }
                if (notify) Notify(L"selectchanged");
            }
        } else if (notify) {
            Notify(L"selectchanged");
        }
    }
    Invalidate();
    NotifyAccessible(EVENT_OBJECT_STATECHANGE);
}

LONG COptionUI::AccessibleRole() const
{
    return group_.empty() ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_RADIOBUTTON;
}

LONG COptionUI::GetAccessibleState() const
{
    return CButtonUI::GetAccessibleState() | (selected_ ? STATE_SYSTEM_CHECKED : 0);
}

void COptionUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring_view key(name);
    if (key == L"group") {
        SetGroup(value);
    } else if (key == L"selected") {
        Selected(ParseBool(value));
    } else if (key == L"selectedimage") {
        SetImage(selectedImage_, value);
    } else if (key == L"selectedhotimage") {
        SetImage(selectedHotImage_, value);
    } else if (key == L"foreimage") {
        SetImage(optionForeImage_, value);
    } else if (key == L"selectedbkcolor") {
        selectedBkColor_ = ParseColor(value);
    } else if (key == L"selectedtextcolor") {
        selectedTextColor_ = ParseColor(value);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

void COptionUI::ListImages(std::vector<ImageDrawSpec*>& shown)
{
    if (selected_) shown.push_back(&selectedImage_);
    shown.push_back(&optionForeImage_);
    CButtonUI::ListImages(shown);
}

// The selected look is tried in order: the hot selected image while hovered, the selected image,
// then a fill with selectedBkColor_, where 0 counts as unset. If none of these draws, the plain
// button states are painted instead, and the fore image is drawn last over either.
void COptionUI::PaintStateImages(HDC dc)
{
    bool drawn = false;
    if (selected_) {
        if ((state_ & kHot) != 0 && DrawStateImage(dc, selectedHotImage_)) {
            drawn = true;
        } else if (DrawStateImage(dc, selectedImage_)) {
            drawn = true;
        } else if (selectedBkColor_ != 0) {
            FillStateColor(dc, selectedBkColor_);
            drawn = true;
        }
    }
    if (!drawn) {
        // Options show no pushed look.
        const UINT pushed = state_ & kPushed;
        // kPushed is cleared only for the base paint and restored afterwards, so the control's
        // state ends unchanged.
        state_ &= ~kPushed;
        CButtonUI::PaintStateImages(dc);
        state_ |= pushed;
    }
    DrawStateImage(dc, optionForeImage_);
}

void COptionUI::PaintTextContent(HDC dc)
{
    // A selected text colour of 0 counts as unset, so the normal colour is used.
    if (!selected_ || selectedTextColor_ == 0) {
        CButtonUI::PaintTextContent(dc);
        return;
    }
    // textColor_ is swapped for one base paint and put back, leaving the stored colour unchanged.
    const DWORD textColor = textColor_;
    textColor_ = selectedTextColor_;
    CButtonUI::PaintTextContent(dc);
    textColor_ = textColor;
}

} // namespace SkinUI
