/*
 * Serves one skinned window and its controls to Active Accessibility clients through a single
 * reference-counted COM object that is both its IAccessible and its IEnumVARIANT. Every request
 * first goes through Window() and Resolve, so a destroyed window or a cut-off manager turns calls
 * into RPC_E_DISCONNECTED or E_INVALIDARG instead of reaching the manager. Child ids map to
 * controls only through the manager (AccessibleControl, AccessibleId, AccessibleControls), and
 * navigation, counting and enumeration all follow the order of AccessibleControls. The enumeration
 * cursor position_ is the one piece of state shared between Next, Skip and Reset.
 */
#include "AccessibleWindow.h"

#include "SkinUI/ControlUI.h"
#include "SkinUI/UIManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace SkinUI {

namespace {

// COM calls come from clients: nothing may escape into them.
template <class Body>
HRESULT Guarded(Body body) noexcept
{
    // Any exception thrown in the body, such as std::bad_alloc from building a string or copying
    // the control list, is reported as E_OUTOFMEMORY.
    try {
        return body();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT Text(const std::wstring& text, BSTR* out)
{
    // The output is cleared before any other check, so a caller never sees an uninitialised BSTR,
    // whatever is returned.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Empty text is answered with S_FALSE and a null BSTR, not with an allocated empty string.
    if (text.empty()) return S_FALSE;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void SetLong(VARIANT* variant, LONG value)
{
    // The variant is overwritten without being cleared, so each caller runs VariantInit on it
    // first.
    variant->vt = VT_I4;
    variant->lVal = value;
}

// MapWindowPoints treats the RECT as two POINTs (top-left and bottom-right); a null target maps
// them to screen coordinates.
RECT ScreenRect(HWND window, RECT rect)
{
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

// The reference count starts at 1, so whoever creates the object holds the first reference and
// must Release it.
CAccessibleWindow::CAccessibleWindow(CUIManager* manager) : manager_(manager) {}

HRESULT CAccessibleWindow::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    // IUnknown and IDispatch are both answered with the IAccessible pointer, which keeps the
    // object's identity one pointer; IEnumVARIANT has its own vtable and needs its own cast.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IEnumVARIANT)) {
        *object = static_cast<IEnumVARIANT*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CAccessibleWindow::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
}

ULONG CAccessibleWindow::Release()
{
    const LONG left = ::InterlockedDecrement(&references_);
    // The destructor is private, so reaching zero here is the only way the object is deleted.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CAccessibleWindow::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CAccessibleWindow::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CAccessibleWindow::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT CAccessibleWindow::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

HWND CAccessibleWindow::Window() const
{
    // Null after Disconnect or once the manager has no paint window; IsWindow also catches a
    // handle whose window has already been destroyed.
    const HWND window = manager_ != nullptr ? manager_->GetPaintWindow() : nullptr;
    return window != nullptr && ::IsWindow(window) ? window : nullptr;
}

bool CAccessibleWindow::Resolve(const VARIANT& child, CControlUI*& control) const
{
    control = nullptr;
    // Only VT_I4 ids are accepted; any other variant type counts as an unknown child.
    if (Window() == nullptr || child.vt != VT_I4) return false;
    // CHILDID_SELF (0) succeeds with control left null, which every caller reads as the window
    // itself.
    if (child.lVal == CHILDID_SELF) return true;
    control = manager_->AccessibleControl(child.lVal);
    return control != nullptr;
}

HRESULT CAccessibleWindow::get_accParent(IDispatch** parent)
{
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    const HWND window = Window();
    if (window == nullptr) return RPC_E_DISCONNECTED;
    // The window's frame, as the system describes it.
    return ::CreateStdAccessibleObject(window, OBJID_WINDOW, __uuidof(IDispatch), reinterpret_cast<void**>(parent));
}

HRESULT CAccessibleWindow::get_accChildCount(LONG* count)
{
    return Guarded([&] {
        if (count == nullptr) return E_POINTER;
        if (Window() == nullptr) return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(manager_->AccessibleControls().size());
        return S_OK;
    });
}

HRESULT CAccessibleWindow::get_accChild(VARIANT child, IDispatch** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CControlUI* control = nullptr;
    // The window itself (CHILDID_SELF) is rejected here too, because control stays null for it.
    if (!Resolve(child, control) || control == nullptr) return E_INVALIDARG;
    // The controls are simple elements of this object, not objects of their own.
    return S_FALSE;
}

HRESULT CAccessibleWindow::get_accName(VARIANT child, BSTR* name)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        // The window's own name comes from the manager, a control's from the control.
        return Text(control != nullptr ? control->GetAccessibleName() : manager_->AccessibleName(), name);
    });
}

HRESULT CAccessibleWindow::get_accValue(VARIANT child, BSTR* value)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        // The window has no value: S_FALSE with a null string.
        if (control == nullptr) return Text(std::wstring(), value);
        const LONG role = control->GetAccessibleRole();
        // Only text and progress-bar roles have a value; every other role answers
        // DISP_E_MEMBERNOTFOUND.
        if (role != ROLE_SYSTEM_TEXT && role != ROLE_SYSTEM_PROGRESSBAR) {
            if (value != nullptr) *value = nullptr;
            return DISP_E_MEMBERNOTFOUND;
        }
        return Text(control->GetAccessibleValue(), value);
    });
}

HRESULT CAccessibleWindow::get_accDescription(VARIANT child, BSTR* description)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        std::wstring text;
        // A dialog describes itself by its texts, which a screen reader
        // reads when it opens, before the control that has the focus.
        if (control == nullptr && ::GetWindow(Window(), GW_OWNER) != nullptr) {
            // Each static text is joined with one space; for example, the labels "Save changes?"
            // and "Unsaved work is lost." give "Save changes? Unsaved work is lost.". A control,
            // or a window with no owner, gets S_FALSE.
            for (CControlUI* shown : manager_->AccessibleControls()) {
                if (shown->GetAccessibleRole() != ROLE_SYSTEM_STATICTEXT) continue;
                if (!text.empty()) text += L' ';
                text += shown->GetAccessibleName();
            }
        }
        return Text(text, description);
    });
}

HRESULT CAccessibleWindow::get_accRole(VARIANT child, VARIANT* role)
{
    if (role == nullptr) return E_POINTER;
    ::VariantInit(role);
    CControlUI* control = nullptr;
    if (!Resolve(child, control)) return E_INVALIDARG;
    if (control != nullptr) {
        SetLong(role, control->GetAccessibleRole());
    } else {
        // A window run over an owner is a dialog.
        SetLong(role, ::GetWindow(Window(), GW_OWNER) != nullptr ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_CLIENT);
    }
    return S_OK;
}

HRESULT CAccessibleWindow::get_accState(VARIANT child, VARIANT* state)
{
    if (state == nullptr) return E_POINTER;
    ::VariantInit(state);
    CControlUI* control = nullptr;
    if (!Resolve(child, control)) return E_INVALIDARG;
    if (control != nullptr) {
        SetLong(state, control->GetAccessibleState());
        return S_OK;
    }
    const HWND window = Window();
    // The window is always reported as focusable; focus, visibility and enabled state are then
    // read from the live window.
    LONG bits = STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == window) bits |= STATE_SYSTEM_FOCUSED;
    if (!::IsWindowVisible(window)) bits |= STATE_SYSTEM_INVISIBLE;
    if (!::IsWindowEnabled(window)) bits |= STATE_SYSTEM_UNAVAILABLE;
    SetLong(state, bits);
    return S_OK;
}

HRESULT CAccessibleWindow::get_accHelp(VARIANT, BSTR* help)
{
    if (help != nullptr) *help = nullptr;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CAccessibleWindow::get_accHelpTopic(BSTR* file, VARIANT, LONG* topic)
{
    if (file != nullptr) *file = nullptr;
    if (topic != nullptr) *topic = 0;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CAccessibleWindow::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        const wchar_t key = control != nullptr ? control->GetShortcut() : 0;
        // A shortcut key 'S' is reported as "Alt+S"; the window itself, or a control whose key is
        // 0, gets S_FALSE.
        return Text(key != 0 ? std::wstring(L"Alt+") + key : std::wstring(), shortcut);
    });
}

HRESULT CAccessibleWindow::get_accFocus(VARIANT* child)
{
    if (child == nullptr) return E_POINTER;
    ::VariantInit(child);
    if (Window() == nullptr) return RPC_E_DISCONNECTED;
    // When the window does not have focus, the answer is S_FALSE with a VT_EMPTY variant.
    if (!manager_->HasWindowFocus()) return S_FALSE;
    CControlUI* focus = manager_->GetFocus();
    // A focused control that is hidden or has role 0 is not offered to clients, so the window
    // itself is reported instead.
    const bool shown = focus != nullptr && focus->IsVisible() && focus->GetAccessibleRole() != 0;
    SetLong(child, shown ? manager_->AccessibleId(focus) : CHILDID_SELF);
    return S_OK;
}

HRESULT CAccessibleWindow::get_accSelection(VARIANT* children)
{
    if (children == nullptr) return E_POINTER;
    ::VariantInit(children);
    // Nothing here is selectable: S_FALSE with VT_EMPTY while the window exists.
    return Window() != nullptr ? S_FALSE : RPC_E_DISCONNECTED;
}

HRESULT CAccessibleWindow::get_accDefaultAction(VARIANT child, BSTR* action)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        return Text(control != nullptr ? control->GetDefaultAction() : std::wstring(), action);
    });
}

HRESULT CAccessibleWindow::accSelect(LONG flags, VARIANT child)
{
    CControlUI* control = nullptr;
    // The id is checked before the flags, so an unknown child is E_INVALIDARG whatever the flags
    // are.
    if (!Resolve(child, control)) return E_INVALIDARG;
    if (flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
    if (control == nullptr) {
        ::SetFocus(Window());
        return S_OK;
    }
    // A control that is not focusable gets S_FALSE and the focus does not move.
    if ((control->GetAccessibleState() & STATE_SYSTEM_FOCUSABLE) == 0) return S_FALSE;
    manager_->SetFocusControl(control, true);
    return S_OK;
}

HRESULT CAccessibleWindow::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child)
{
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *left = *top = *width = *height = 0;
    CControlUI* control = nullptr;
    if (!Resolve(child, control)) return E_INVALIDARG;
    RECT rect{};
    if (control != nullptr) {
        // A control's rectangle is in the window's client coordinates, like the client rectangle
        // below, so one conversion to screen coordinates serves both.
        rect = control->GetRect();
    } else {
        ::GetClientRect(Window(), &rect);
    }
    rect = ScreenRect(Window(), rect);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
}

HRESULT CAccessibleWindow::accNavigate(LONG direction, VARIANT start, VARIANT* end)
{
    return Guarded([&] {
        if (end == nullptr) return E_POINTER;
        ::VariantInit(end);
        CControlUI* control = nullptr;
        if (!Resolve(start, control)) return E_INVALIDARG;
        // A copy of the list is taken so that positions stay fixed for this call even if the
        // manager's list changes.
        const std::vector<CControlUI*> shown = manager_->AccessibleControls();
        if (shown.empty()) return S_FALSE;
        std::size_t at = 0;
        if (control == nullptr) {
            // From the window only first child and last child are answered; from a control only
            // next and previous, in the order of the list.
            if (direction == NAVDIR_FIRSTCHILD) {
                at = 0;
            } else if (direction == NAVDIR_LASTCHILD) {
                at = shown.size() - 1;
            } else {
                // The window's siblings are its frame's business.
                return S_FALSE;
            }
        } else {
            std::size_t index = 0;
            while (index < shown.size() && shown[index] != control) ++index;
            // A control that is no longer in the list has no neighbours: S_FALSE.
            if (index == shown.size()) return S_FALSE;
            // Stepping past either end gives S_FALSE; for example, with three controls,
            // NAVDIR_NEXT from index 2 fails because 3 is not below 3.
            if (direction == NAVDIR_NEXT && index + 1 < shown.size()) {
                at = index + 1;
            } else if (direction == NAVDIR_PREVIOUS && index > 0) {
                at = index - 1;
            } else {
                return S_FALSE;
            }
        }
        SetLong(end, manager_->AccessibleId(shown[at]));
        return S_OK;
    });
}

HRESULT CAccessibleWindow::accHitTest(LONG x, LONG y, VARIANT* child)
{
    if (child == nullptr) return E_POINTER;
    ::VariantInit(child);
    const HWND window = Window();
    if (window == nullptr) return RPC_E_DISCONNECTED;
    POINT point{x, y};
    ::ScreenToClient(window, &point);
    RECT client{};
    ::GetClientRect(window, &client);
    // A point outside the client area gets S_FALSE and VT_EMPTY, leaving it to the frame's own
    // object.
    if (!::PtInRect(&client, point)) return S_FALSE;
    CControlUI* control = manager_->FindControl(point);
    // The control under the point, or the nearest one around it that is shown.
    while (control != nullptr && control->GetAccessibleRole() == 0) control = control->GetParent();
    // When no control up the chain has a role, the hit is reported as the window itself.
    SetLong(child, control != nullptr ? manager_->AccessibleId(control) : CHILDID_SELF);
    return S_OK;
}

HRESULT CAccessibleWindow::accDoDefaultAction(VARIANT child)
{
    return Guarded([&] {
        CControlUI* control = nullptr;
        if (!Resolve(child, control)) return E_INVALIDARG;
        // The window itself has no default action, and neither does a control whose action text is
        // empty.
        if (control == nullptr || control->GetDefaultAction().empty()) return DISP_E_MEMBERNOTFOUND;
        // Hidden or unavailable controls refuse the action with E_FAIL rather than being clicked
        // unseen.
        if ((control->GetAccessibleState() & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)) != 0) return E_FAIL;
        // Later, from the window's queue: a click may open a modal dialog,
        // which must not hold the client's call.
        return manager_->PostDefaultAction(control) ? S_OK : E_FAIL;
    });
}

HRESULT CAccessibleWindow::put_accName(VARIANT, BSTR)
{
    return E_NOTIMPL;
}

HRESULT CAccessibleWindow::put_accValue(VARIANT, BSTR)
{
    return E_NOTIMPL;
}

HRESULT CAccessibleWindow::Next(ULONG count, VARIANT* children, ULONG* fetched)
{
    return Guarded([&] {
        if (children == nullptr) return E_POINTER;
        if (fetched != nullptr) *fetched = 0;
        if (Window() == nullptr) return RPC_E_DISCONNECTED;
        const std::vector<CControlUI*> shown = manager_->AccessibleControls();
        ULONG given = 0;
        // The list is read again on every call, but position_ carries over between calls, so a
        // list that changes in between shifts which ids come next.
        while (given < count && position_ < shown.size()) {
            ::VariantInit(&children[given]);
            SetLong(&children[given], manager_->AccessibleId(shown[position_]));
            ++given;
            ++position_;
        }
        if (fetched != nullptr) *fetched = given;
        // Fewer ids than asked for gives S_FALSE; for example, a count of 5 with 3 ids left fills
        // 3, sets fetched to 3 and returns S_FALSE.
        return given == count ? S_OK : S_FALSE;
    });
}

HRESULT CAccessibleWindow::Skip(ULONG count)
{
    return Guarded([&] {
        if (Window() == nullptr) return RPC_E_DISCONNECTED;
        const ULONG size = static_cast<ULONG>(manager_->AccessibleControls().size());
        // std::min keeps the unsigned subtraction from wrapping when the list has shrunk below
        // position_. Example: size 4, position 3, count 2 gives 2 <= 1, false, so position_
        // becomes 4 and S_FALSE is returned.
        const bool all = count <= size - std::min(position_, size);
        position_ = all ? position_ + count : size;
        return all ? S_OK : S_FALSE;
    });
}

HRESULT CAccessibleWindow::Reset()
{
    // Resets the cursor that Next and Skip share.
    position_ = 0;
    return S_OK;
}

HRESULT CAccessibleWindow::Clone(IEnumVARIANT** copy)
{
    if (copy != nullptr) *copy = nullptr;
    // Copies of the enumerator are not offered; the output is still cleared.
    return E_NOTIMPL;
}

} // namespace SkinUI
