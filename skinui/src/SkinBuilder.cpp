/*
 * Turns a skin XML document into a tree of controls. Load takes the XML from a module resource,
 * from literal text starting with '<', or from a file. Create registers the root's Image, Font,
 * Default and MultiLanguage children into the manager's tables, copies a Window root's attributes
 * to the window, and then Parse walks the elements recursively. Parse makes each control from a
 * fixed class table or the callback, adds it to its parent, and applies the class's default
 * attributes and then the element's own. Include elements run nested builders that share the
 * callback, manager and parent, and a failure anywhere sets failed_ and stops the whole build.
 */
#include "SkinUI/SkinBuilder.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/ButtonUI.h"
#include "SkinUI/CheckBoxUI.h"
#include "SkinUI/ContainerUI.h"
#include "SkinUI/EditUI.h"
#include "SkinUI/HorizontalLayoutUI.h"
#include "SkinUI/IDialogBuilderCallback.h"
#include "SkinUI/LabelUI.h"
#include "SkinUI/OptionUI.h"
#include "SkinUI/ProgressUI.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/SequenceButtonUI.h"
#include "SkinUI/SequenceLabelUI.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/TextUI.h"
#include "SkinUI/UIManager.h"
#include "SkinUI/VerticalLayoutUI.h"

#include <cwchar>
#include <memory>

namespace SkinUI {

namespace {

// Case-insensitive through lstrcmpiW; used for element names, class names and builder booleans.
bool Is(const wchar_t* a, const wchar_t* b)
{
    return ::lstrcmpiW(a, b) == 0;
}

// Builder booleans ignore letter case, unlike control attributes.
bool IsTrue(const wchar_t* value)
{
    return value != nullptr && Is(value, L"true");
}

// Reads a decimal prefix. The fallback applies only to a missing attribute: "12px" gives 12, while
// "abc" gives 0, not the fallback.
int Number(const wchar_t* value, int fallback)
{
    return value != nullptr ? static_cast<int>(std::wcstol(value, nullptr, 10)) : fallback;
}

// The value of the first attribute of that name (case-sensitive), or nullptr.
const wchar_t* Attribute(const CXmlNode& node, const wchar_t* name)
{
    const int count = node.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
        if (std::wcscmp(node.GetAttributeName(i), name) == 0) return node.GetAttributeValue(i);
    }
    return nullptr;
}

// One instantiation per listed class lets the class table create any of them through a plain
// function pointer.
template <typename T>
CControlUI* New()
{
    return new T;
}

struct ClassEntry {
    const wchar_t* name;
    CControlUI* (*create)();
};

// The classes a skin can name directly. Names are compared ignoring case.
const ClassEntry kClasses[] = {
    {L"Control", New<CControlUI>},
    {L"Container", New<CContainerUI>},
    {L"VerticalLayout", New<CVerticalLayoutUI>},
    {L"VBox", New<CVerticalLayoutUI>},
    {L"HorizontalLayout", New<CHorizontalLayoutUI>},
    {L"HBox", New<CHorizontalLayoutUI>},
    {L"TabLayout", New<CTabLayoutUI>},
    {L"Label", New<CLabelUI>},
    {L"Text", New<CTextUI>},
    {L"Button", New<CButtonUI>},
    {L"Option", New<COptionUI>},
    {L"CheckBox", New<CCheckBoxUI>},
    {L"Progress", New<CProgressUI>},
    {L"Edit", New<CEditUI>},
    {L"SequenceLabel", New<CSequenceLabelUI>},
    {L"SequenceButton", New<CSequenceButtonUI>},
};

// RegisterResources reads these only as direct children of the root, and Parse skips them at every
// depth, so nested resource elements have no effect.
bool IsResourceElement(const wchar_t* name)
{
    return Is(name, L"Image") || Is(name, L"Font") || Is(name, L"Default") || Is(name, L"MultiLanguage");
}

} // namespace

// Returns nullptr when xml is null or fails to load; otherwise returns what the second Create
// builds.
CControlUI* CSkinBuilder::Create(const wchar_t* xml, const wchar_t* resourceType, IDialogBuilderCallback* callback,
                                 CUIManager* manager, CControlUI* parent)
{
    if (xml == nullptr || !Load(xml, resourceType)) return nullptr;
    return Create(callback, manager, parent);
}

bool CSkinBuilder::Load(const wchar_t* xml, const wchar_t* resourceType)
{
    // An integer resource id is looked up in the resource module, and the resource's bytes are
    // parsed as UTF-8.
    if (IS_INTRESOURCE(xml)) {
        const HMODULE module = CResourceSettings::GetResourceInstance();
        const HRSRC resource = ::FindResourceW(module, xml, resourceType);
        if (resource == nullptr) return false;
        const DWORD size = ::SizeofResource(module, resource);
        // A zero-sized resource counts as missing and is never loaded.
        const HGLOBAL loaded = size != 0 ? ::LoadResource(module, resource) : nullptr;
        const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        if (bytes == nullptr) return false;
        // Remembered so that Include elements read their source as resource ids of the same type.
        fromResource_ = true;
        resourceType_ = resourceType != nullptr ? resourceType : L"";
        return xml_.LoadFromMemory(bytes, size, XmlEncoding::Utf8);
    }
    // Outside resources an Include source is a path or XML text, so the resource type is dropped.
    fromResource_ = false;
    resourceType_.clear();
    // Text starting with '<' is the XML itself; anything else is a file path.
    if (*xml == L'<') return xml_.LoadFromString(xml);
    return xml_.LoadFromFile(xml);
}

CControlUI* CSkinBuilder::Create(IDialogBuilderCallback* callback, CUIManager* manager, CControlUI* parent)
{
    // The callback is kept for making controls and for included builders; failed_ is reset so a
    // reused builder starts clean.
    callback_ = callback;
    failed_ = false;
    const CXmlNode root = xml_.GetRoot();
    if (!root.IsValid()) return nullptr;
    if (manager != nullptr) {
        // Resources are registered before any control is parsed, so attributes can name images,
        // fonts and default lists from the same document.
        RegisterResources(root, *manager);
        // Window attributes apply only to a Window root and only once the manager has a paint
        // window.
        if (Is(root.GetName(), L"Window") && manager->GetPaintWindow() != nullptr) {
            const int count = root.GetAttributeCount();
            for (int i = 0; i < count; ++i) {
                manager->SetWindowAttribute(root.GetAttributeName(i), root.GetAttributeValue(i));
            }
        }
    }
    // Controls come from the root's children, so the root element itself never becomes a control.
    return Parse(root, parent, manager);
}

void CSkinBuilder::RegisterResources(CXmlNode root, CUIManager& manager)
{
    CResourceTables& resources = manager.Resources();
    for (CXmlNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        const wchar_t* name = node.GetName();
        if (Is(name, L"Image")) {
            const wchar_t* image = Attribute(node, L"name");
            // An image without a name is skipped.
            if (image == nullptr) continue;
            const wchar_t* type = Attribute(node, L"restype");
            // A shared image follows the window's colour adjustment; it
            // still belongs to this window's table.
            resources.AddImage(image, type != nullptr ? type : L"", ParseColor(Attribute(node, L"mask")),
                               IsTrue(Attribute(node, L"shared")), false);
        } else if (Is(name, L"Font")) {
            // A font needs a non-negative id and a face, and its size defaults to 12 when absent.
            const int id = Number(Attribute(node, L"id"), -1);
            const wchar_t* face = Attribute(node, L"name");
            if (id < 0 || face == nullptr) continue;
            const int size = Number(Attribute(node, L"size"), 12);
            const bool bold = IsTrue(Attribute(node, L"bold"));
            const bool underline = IsTrue(Attribute(node, L"underline"));
            const bool italic = IsTrue(Attribute(node, L"italic"));
            const bool shared = IsTrue(Attribute(node, L"shared"));
            resources.AddFont(id, face, size, bold, underline, italic, shared);
            // A font marked default is added under its id and also made the default font.
            if (IsTrue(Attribute(node, L"default"))) {
                resources.SetDefaultFont(face, size, bold, underline, italic, shared);
            }
        } else if (Is(name, L"Default")) {
            const wchar_t* className = Attribute(node, L"name");
            const wchar_t* list = Attribute(node, L"value");
            // A Default without a name is skipped; one without a value registers an empty list.
            if (className == nullptr) continue;
            resources.AddDefaultAttributeList(className, list != nullptr ? list : L"",
                                              IsTrue(Attribute(node, L"shared")));
        } else if (Is(name, L"MultiLanguage")) {
            const int id = Number(Attribute(node, L"id"), -1);
            const wchar_t* text = Attribute(node, L"value");
            // Language strings go through the class itself rather than this manager's tables.
            if (id >= 0 && text != nullptr) CResourceTables::AddLanguageString(id, text);
        }
    }
}

// Built-in names win over the callback: "button" makes a CButtonUI even if the callback also knows
// that name. An unknown name with no callback gives nullptr, and Parse skips the element.
CControlUI* CSkinBuilder::MakeControl(const wchar_t* className)
{
    for (const ClassEntry& entry : kClasses) {
        if (Is(className, entry.name)) return entry.create();
    }
    return callback_ != nullptr ? callback_->CreateControl(className) : nullptr;
}

bool CSkinBuilder::Include(CXmlNode element, CControlUI* parent, CUIManager* manager)
{
    // The count defaults to 1; zero or a negative count adds nothing.
    const int count = Number(Attribute(element, L"count"), 1);
    const wchar_t* source = Attribute(element, L"source");
    // An Include without a source succeeds without doing anything.
    if (source == nullptr) return true;
    for (int i = 0; i < count; ++i) {
        // A fresh builder for each repetition, so the source is loaded and parsed again for each
        // copy. Any resources it defines register into the same manager.
        CSkinBuilder included;
        // From a resource, the source is read as a decimal resource id; text that is not a number
        // gives id 0.
        const wchar_t* xml = fromResource_ ? MAKEINTRESOURCEW(Number(source, 0)) : source;
        included.Create(xml, fromResource_ ? resourceType_.c_str() : nullptr, callback_, manager, parent);
        // Only a failure inside the nested build stops the loop; a source that does not load
        // leaves failed_ unset.
        if (included.failed_) return false;
    }
    return true;
}

CControlUI* CSkinBuilder::Parse(CXmlNode element, CControlUI* parent, CUIManager* manager)
{
    CControlUI* first = nullptr;
    for (CXmlNode node = element.GetChild(); node.IsValid(); node = node.GetSibling()) {
        const wchar_t* className = node.GetName();
        if (IsResourceElement(className)) continue;
        // An Include element without attributes is not treated as an include and falls through as
        // a class named Include.
        if (Is(className, L"Include") && node.HasAttributes()) {
            if (!Include(node, parent, manager)) {
                failed_ = true;
                break;
            }
            continue;
        }
        // The unique_ptr owns the control until a parent takes it, so a skipped or failed control
        // is deleted.
        std::unique_ptr<CControlUI> control(MakeControl(className));
        if (!control) continue;

        // Children first, so that a container's own attributes (such as a
        // tab layout's selected page) find them in place.
        if (node.HasChildren()) {
            // The return value is not needed, because the children are already added to the
            // control.
            Parse(node, control.get(), manager);
            if (failed_) break;
        }
        CControlUI* const made = control.get();
        if (parent != nullptr) {
            const wchar_t* cover = Attribute(node, L"cover");
            // Cover must be exactly lowercase "true", unlike the case-free builder booleans.
            if (cover != nullptr && std::wcscmp(cover, L"true") == 0) {
                parent->SetCover(std::move(control));
            } else {
                // A parent that is not a container ends the whole build as a failure.
                auto* container = static_cast<IContainerUI*>(parent->CastTo(L"IContainer"));
                if (container == nullptr) {
                    failed_ = true;
                    break;
                }
                // A control the container refuses is deleted and its element skipped, attributes
                // included; it can never become first.
                if (!container->Add(made)) continue;
                control.release();
            }
        }

        // Attached for the time being so that attributes can reach the
        // window's resources, then put back as it was: a control included
        // into a live tree stays attached to it.
        CUIManager* const oldManager = made->GetManager();
        CControlUI* const oldParent = made->GetParent();
        if (manager != nullptr) {
            made->Attach(manager, oldParent, false);
            // Defaults come before the element's own attributes, so the element's values override
            // them.
            if (const std::wstring* list = manager->Resources().GetDefaultAttributeList(className)) {
                made->ApplyAttributes(list->c_str());
            }
        }
        const int count = node.GetAttributeCount();
        for (int i = 0; i < count; ++i) made->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
        if (manager != nullptr) made->Attach(oldManager, oldParent, false);

        // Only the first top-level control is kept; another would belong to no one.
        if (first == nullptr) {
            first = made;
            if (parent == nullptr) control.release();
        }
    }
    if (failed_) {
        // Without a parent, the first control is still the builder's to delete; with one, controls
        // already added stay in the parent.
        if (parent == nullptr) delete first;
        return nullptr;
    }
    return first;
}

} // namespace SkinUI
