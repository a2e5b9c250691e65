#pragma once

#include "SkinUI/ContainerUI.h"

namespace SkinUI {

// Shows one of its children (a page) at a time.
class CTabLayoutUI : public CContainerUI {
public:
    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;

    // The first visible page added becomes the selected one; later pages are hidden.
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    void RemoveAll() override;
    void SetRect(const RECT& rect, bool invalidate = true) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;

    int GetCurSel() const { return selected_; }
    // false for an index outside the pages. Selecting the current page does
    // nothing; otherwise, with notify, "tabselect" is sent with the new
    // index as wParam and the old one as lParam.
    bool SelectItem(int index, bool notify = true);
    bool SelectItem(CControlUI* control, bool notify = true);

private:
    int selected_ = -1;
};

} // namespace SkinUI
