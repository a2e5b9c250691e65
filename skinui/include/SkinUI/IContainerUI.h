#pragma once

namespace SkinUI {

class CControlUI;

// The child list of a container, reached with CastTo(L"IContainer").
class IContainerUI {
public:
    // nullptr for an index out of range.
    virtual CControlUI* GetItemAt(int index) const = 0;
    // -1 when the control is not a child.
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int index) = 0;
    virtual int GetCount() const = 0;
    // The container takes the control; false (control not taken) for none.
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    // Removes the child; it is deleted when the container auto-destroys.
    virtual bool Remove(CControlUI* control) = 0;
    virtual bool RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;

protected:
    ~IContainerUI() = default;
};

} // namespace SkinUI
