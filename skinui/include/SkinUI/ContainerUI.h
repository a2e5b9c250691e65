#pragma once

#include "SkinUI/ControlUI.h"
#include "SkinUI/IContainerUI.h"

#include <vector>

namespace SkinUI {

// A control that owns child controls, paints them clipped to itself and
// searches them for hit tests. The plain container gives every child its
// whole inner rectangle; the layouts derived from it arrange them.
class CContainerUI : public CControlUI, public IContainerUI {
public:
    enum HorizontalAlign { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum VerticalAlign { AlignTop = 0, AlignVCenter = 4, AlignBottom = 8 };

    CContainerUI();
    ~CContainerUI() override;

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    void Attach(CUIManager* manager, CControlUI* parent, bool initialize) override;
    void SetVisible(bool visible = true) override;
    void SetParentVisible(bool visible) override;
    void SetRect(const RECT& rect, bool invalidate = true) override;
    CControlUI* Find(FindVisitor visitor, void* data, UINT flags) override;
    bool PaintSelf(HDC dc, CControlUI* stop) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;

    // Places a float child by its fixed values and ratios inside this container.
    virtual void SetFloatPos(int index);
    const RECT& GetInset() const { return inset_; }
    virtual void SetInset(const RECT& inset);
    int GetChildPadding() const { return childPadding_; }
    virtual void SetChildPadding(int padding);
    int GetChildAlign() const { return childAlign_; }
    virtual void SetChildAlign(int align);
    int GetChildVAlign() const { return childVAlign_; }
    virtual void SetChildVAlign(int align);
    bool IsAutoDestroy() const { return autoDestroy_; }
    virtual void SetAutoDestroy(bool on);
    bool IsDelayedDestroy() const { return delayedDestroy_; }
    virtual void SetDelayedDestroy(bool on);
    bool IsMouseChildEnabled() const { return mouseChildEnabled_; }
    virtual void SetMouseChildEnabled(bool enabled = true);

protected:
    // The item rectangle less the inset.
    RECT InnerRect() const;
    // The fixed size where there is one, else the maximum.
    static SIZE WantedSize(const CControlUI& child);
    // Places a child that floats; true for the float ones.
    bool PlaceIfFloat(CControlUI* child, int index);
    // Takes a child out of the list and disposes of it as auto and delayed
    // destroy say.
    void Dispose(CControlUI* child);

    std::vector<CControlUI*> items_;   // owned while auto destroy is on
    RECT inset_{};
    int childPadding_ = 0;
    int childAlign_ = AlignLeft;
    int childVAlign_ = AlignTop;
    bool autoDestroy_ = true;
    bool delayedDestroy_ = true;
    bool mouseChildEnabled_ = true;
};

} // namespace SkinUI
