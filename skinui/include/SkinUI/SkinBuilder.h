#pragma once

#include "SkinUI/XmlDoc.h"

#include <windows.h>

#include <string>

namespace SkinUI {

class CControlUI;
class CUIManager;
class IDialogBuilderCallback;

// Turns one skin XML document into a tree of controls: registers the
// document's fonts, images, default attribute lists and language strings
// with the window's manager, hands the Window element's attributes to the
// manager, and makes one control per element. One builder builds one
// document.
class CSkinBuilder {
public:
    // xml: a resource id (MAKEINTRESOURCEW) of type resourceType in the
    // resource instance, XML text beginning with "<", or the name of a skin
    // file. The first top-level control, or nullptr when the document cannot
    // be read or a control is placed under a control that holds none.
    CControlUI* Create(const wchar_t* xml, const wchar_t* resourceType, IDialogBuilderCallback* callback,
                       CUIManager* manager, CControlUI* parent = nullptr);
    // Builds the document loaded already.
    CControlUI* Create(IDialogBuilderCallback* callback, CUIManager* manager, CControlUI* parent = nullptr);

    CXmlDoc& GetMarkup() { return xml_; }

private:
    bool Load(const wchar_t* xml, const wchar_t* resourceType);
    void RegisterResources(CXmlNode root, CUIManager& manager);
    // Makes the controls of the children of element under parent; the first
    // one made, or nullptr (failed_ tells a fault from an empty element).
    CControlUI* Parse(CXmlNode element, CControlUI* parent, CUIManager* manager);
    bool Include(CXmlNode element, CControlUI* parent, CUIManager* manager);
    CControlUI* MakeControl(const wchar_t* className);

    CXmlDoc xml_;
    IDialogBuilderCallback* callback_ = nullptr;
    std::wstring resourceType_;   // empty when the XML came from a file or text
    bool fromResource_ = false;
    bool failed_ = false;
};

} // namespace SkinUI
