#pragma once

#include <windows.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

// One control as a screen reader reads it.
struct AccessibleItem {
    LONG id = 0;
    std::wstring name;
    LONG role = 0;
    LONG state = 0;
    std::wstring value;
};

// A window as a screen reader sees it: its client object from
// AccessibleObjectFromWindow (through the window's WM_GETOBJECT, across
// processes) and the children that AccessibleChildren lists. The calling
// thread needs COM.
class AccessibleView {
public:
    explicit AccessibleView(HWND window);

    bool Valid() const { return object_ != nullptr; }
    AccessibleItem Self() const;
    std::vector<AccessibleItem> Children() const;
    AccessibleItem Item(LONG id) const;
    // The focused child; id 0 when nothing in the window has the focus.
    AccessibleItem Focus() const;
    // The first child with that name, id 0 when there is none.
    AccessibleItem Find(const std::wstring& name) const;
    // Where the child is, in client pixels of the window.
    RECT Location(LONG id) const;
    HRESULT DoDefaultAction(LONG id) const;

    // "name role" lines, in UTF-8, for comparing with a table.
    static std::vector<std::string> Lines(const std::vector<AccessibleItem>& items);

private:
    struct Release {
        void operator()(IAccessible* object) const { object->Release(); }
    };

    HWND window_;
    std::unique_ptr<IAccessible, Release> object_;
};
