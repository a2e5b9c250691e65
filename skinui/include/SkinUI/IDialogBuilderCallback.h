#pragma once

namespace SkinUI {

class CControlUI;

// Makes the controls of classes a skin names that the builder's own table
// does not know.
class IDialogBuilderCallback {
public:
    // className as written in the XML; nullptr when the class is not known.
    virtual CControlUI* CreateControl(const wchar_t* className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

} // namespace SkinUI
