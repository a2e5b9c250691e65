/*
 * Reads a window through its accessibility client object, for tests. The constructor obtains the
 * IAccessible once, and each query asks it about a child by id, copying name, value, role and
 * state into an AccessibleItem. Only children given as plain ids (VT_I4) are read, and children
 * handed back as objects are skipped. Without the object, the queries return empty items, an empty
 * list or E_FAIL.
 */
#include "AccessibleView.h"

#include "Utils/Text.h"

namespace {

// The child id is wrapped in the VARIANT form that IAccessible methods take.
VARIANT Child(LONG id)
{
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// Takes ownership of the BSTR: it copies by SysStringLen, keeping embedded nulls, then frees it,
// and null gives an empty string.
std::wstring Take(BSTR text)
{
    std::wstring taken = text != nullptr ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return taken;
}

const wchar_t* RoleName(LONG role)
{
    // Unlisted roles read "other", so table lines depend only on these names.
    switch (role) {
    case ROLE_SYSTEM_PUSHBUTTON: return L"pushbutton";
    case ROLE_SYSTEM_CHECKBUTTON: return L"checkbutton";
    case ROLE_SYSTEM_RADIOBUTTON: return L"radiobutton";
    case ROLE_SYSTEM_STATICTEXT: return L"statictext";
    case ROLE_SYSTEM_TEXT: return L"text";
    case ROLE_SYSTEM_PROGRESSBAR: return L"progressbar";
    case ROLE_SYSTEM_LINK: return L"link";
    case ROLE_SYSTEM_GRAPHIC: return L"graphic";
    default: return L"other";
    }
}

} // namespace

AccessibleView::AccessibleView(HWND window) : window_(window)
{
    IAccessible* object = nullptr;
    if (SUCCEEDED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&object)))) {
        object_.reset(object);
    }
}

AccessibleItem AccessibleView::Item(LONG id) const
{
    AccessibleItem item;
    if (!object_) return item;
    const VARIANT child = Child(id);
    BSTR text = nullptr;
    // Anything but S_OK, S_FALSE included, counts as no text.
    if (object_->get_accName(child, &text) != S_OK) text = nullptr;
    item.name = Take(text);
    text = nullptr;
    if (object_->get_accValue(child, &text) != S_OK) text = nullptr;
    item.value = Take(text);
    VARIANT value;
    ::VariantInit(&value);
    // Role and state are taken only as numbers, and VariantClear frees any other form returned.
    if (object_->get_accRole(child, &value) == S_OK && value.vt == VT_I4) item.role = value.lVal;
    ::VariantClear(&value);
    if (object_->get_accState(child, &value) == S_OK && value.vt == VT_I4) item.state = value.lVal;
    ::VariantClear(&value);
    // An early return leaves id 0, which Find and Focus also use for "not found".
    item.id = id;
    return item;
}

AccessibleItem AccessibleView::Self() const
{
    return Item(CHILDID_SELF);
}

std::vector<AccessibleItem> AccessibleView::Children() const
{
    std::vector<AccessibleItem> items;
    LONG count = 0;
    // No object, a failure or zero children all give an empty list.
    if (!object_ || FAILED(object_->get_accChildCount(&count)) || count <= 0) return items;
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG obtained = 0;
    // obtained can be less than count, and only that many entries are filled.
    if (FAILED(::AccessibleChildren(object_.get(), 0, count, children.data(), &obtained))) return items;
    for (LONG i = 0; i < obtained; ++i) {
        // Object entries are skipped but still cleared, which releases them.
        if (children[static_cast<size_t>(i)].vt == VT_I4) items.push_back(Item(children[static_cast<size_t>(i)].lVal));
        ::VariantClear(&children[static_cast<size_t>(i)]);
    }
    return items;
}

AccessibleItem AccessibleView::Focus() const
{
    VARIANT focus;
    ::VariantInit(&focus);
    // Focus on the window itself, or a focused child returned as an object, counts as no focus;
    // clearing releases that object.
    if (!object_ || object_->get_accFocus(&focus) != S_OK || focus.vt != VT_I4 || focus.lVal == CHILDID_SELF) {
        ::VariantClear(&focus);
        return AccessibleItem();
    }
    return Item(focus.lVal);
}

AccessibleItem AccessibleView::Find(const std::wstring& name) const
{
    for (const AccessibleItem& item : Children()) {
        // Only direct children are searched, and the first in their order wins.
        if (item.name == name) return item;
    }
    return AccessibleItem();
}

RECT AccessibleView::Location(LONG id) const
{
    LONG left = 0, top = 0, width = 0, height = 0;
    // accLocation gives screen coordinates; a failure leaves zeros.
    if (object_) object_->accLocation(&left, &top, &width, &height, Child(id));
    RECT rect{left, top, left + width, top + height};
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HRESULT AccessibleView::DoDefaultAction(LONG id) const
{
    return object_ ? object_->accDoDefaultAction(Child(id)) : E_FAIL;
}

std::vector<std::string> AccessibleView::Lines(const std::vector<AccessibleItem>& items)
{
    std::vector<std::string> lines;
    for (const AccessibleItem& item : items) {
        // Each line is the name, a space and the role name, converted to UTF-8.
        lines.push_back(Utils::ToNarrow(item.name + L" " + RoleName(item.role), CP_UTF8));
    }
    return lines;
}
