/*
 * Reads a skin file through the toolkit's XML document into flat records. Load keeps the Window
 * element's attributes and collects its Font and MultiLanguage children. ReadControls then walks
 * the elements depth-first, appending each non-resource element, so that a control always comes
 * before its descendants and points back to its parent by index. Find, Parent and PageIn work on
 * those indices.
 */
#include "SkinTree.h"

#include "SkinUI/XmlDoc.h"
#include "SkinUI/XmlNode.h"

#include <cwchar>

namespace SkinPackageTest {

namespace {

// Elements that describe resources of the window rather than controls.
bool IsResource(const SkinUI::CXmlNode& node)
{
    // Names are matched exactly, with case. The check is made at every depth, and a skipped
    // element's children are skipped with it.
    for (const wchar_t* name : {L"Font", L"Image", L"Default", L"MultiLanguage"}) {
        if (std::wcscmp(node.GetName(), name) == 0)
            return true;
    }
    return false;
}

SkinTree::Attributes ReadAttributes(const SkinUI::CXmlNode& node)
{
    SkinTree::Attributes attributes;
    // A repeated attribute name keeps its last value.
    for (int i = 0; i < node.GetAttributeCount(); ++i)
        attributes[node.GetAttributeName(i)] = node.GetAttributeValue(i);
    return attributes;
}

void ReadControls(const SkinUI::CXmlNode& first, int parent, std::vector<SkinTree::Control>& controls)
{
    // Counts controls only, so resource siblings do not shift page numbers: Font, VerticalLayout,
    // HorizontalLayout gives 0 and 1.
    int childIndex = 0;
    for (SkinUI::CXmlNode node = first; node.IsValid(); node = node.GetSibling()) {
        if (IsResource(node))
            continue;
        // The index is taken before the push, so the children pushed next record this control as
        // their parent.
        const int index = static_cast<int>(controls.size());
        controls.push_back({node.GetName(), ReadAttributes(node), parent, childIndex++});
        if (node.HasChildren())
            ReadControls(node.GetChild(), index, controls);
    }
}

} // namespace

bool SkinTree::Load(const wchar_t* fileName, std::wstring& error)
{
    SkinUI::CXmlDoc doc;
    if (!doc.LoadFromFile(fileName)) {
        error = doc.GetLastErrorMessage() + L" at " + doc.GetLastErrorLocation();
        return false;
    }
    const SkinUI::CXmlNode root = doc.GetRoot();
    if (!root.IsValid() || std::wcscmp(root.GetName(), L"Window") != 0) {
        error = L"no Window element";
        return false;
    }
    // Replacing and clearing everything lets one SkinTree be loaded again without keeping the last
    // file's records.
    window_ = ReadAttributes(root);
    fonts_.clear();
    texts_.clear();
    controls_.clear();
    for (SkinUI::CXmlNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        if (std::wcscmp(node.GetName(), L"Font") == 0)
            fonts_.push_back(ReadAttributes(node));
        if (std::wcscmp(node.GetName(), L"MultiLanguage") == 0) {
            Attributes text = ReadAttributes(node);
            // A missing id or value reads as "", and a repeated id keeps its last text.
            texts_[text[L"id"]] = text[L"value"];
        }
    }
    ReadControls(root.GetChild(), -1, controls_);
    return true;
}

const SkinTree::Control* SkinTree::Find(const std::wstring& name) const
{
    for (const Control& control : controls_) {
        if (Attribute(control, L"name") == name)
            return &control;
    }
    return nullptr;
}

std::wstring SkinTree::Attribute(const Control& control, const wchar_t* name)
{
    const auto it = control.attributes.find(name);
    return it == control.attributes.end() ? std::wstring() : it->second;
}

const SkinTree::Control* SkinTree::Parent(const Control& control) const
{
    return control.parent < 0 ? nullptr : &controls_[control.parent];
}

int SkinTree::PageIn(const Control& control, const std::wstring& container) const
{
    // Walks up from the control itself. For example, with mainTabLt > VerticalLayout (its third
    // child) > Button, the Button gives 2.
    for (const Control* c = &control; c != nullptr; c = Parent(*c)) {
        const Control* parent = Parent(*c);
        if (parent != nullptr && Attribute(*parent, L"name") == container)
            return c->childIndex;
    }
    return -1;
}

} // namespace SkinPackageTest
