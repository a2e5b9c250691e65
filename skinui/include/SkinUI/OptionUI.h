#pragma once

#include "SkinUI/ButtonUI.h"

#include <string>
#include <vector>

namespace SkinUI {

// A button that stays selected: in a group (radio buttons) selecting one
// deselects the others; without a group a click toggles it.
class COptionUI : public CButtonUI {
public:
    COptionUI() = default;
    ~COptionUI() override;

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    void Attach(CUIManager* manager, CControlUI* parent, bool initialize) override;
    // Sends "click", then selects (a grouped option) or toggles.
    bool CanActivate() override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void ListImages(std::vector<ImageDrawSpec*>& shown) override;
    void PaintStateImages(HDC dc) override;
    void PaintTextContent(HDC dc) override;
    // Checked while selected.
    LONG GetAccessibleState() const override;

    bool IsSelected() const { return selected_; }
    // Sends "selectchanged" when notify is set and the selection changed
    // (in a group only for the option that became selected).
    void Selected(bool selected, bool notify = true);
    const std::wstring& GetGroup() const { return group_; }
    void SetGroup(const std::wstring& group);

protected:
    // A radio button in a group, a check box without one.
    LONG AccessibleRole() const override;

private:
    bool selected_ = false;
    std::wstring group_;
    ImageDrawSpec selectedImage_;
    ImageDrawSpec selectedHotImage_;
    ImageDrawSpec optionForeImage_;
    DWORD selectedBkColor_ = 0;
    DWORD selectedTextColor_ = 0;
};

} // namespace SkinUI
