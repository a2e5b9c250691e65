/*
 * Routes one window's messages to a tree of skinned controls and paints that tree. The manager
 * owns the root and tracks the hovered, pressed, focused and key-receiving controls. It maps
 * Windows timers to control timers and sends notifications either at once or through a single
 * posted message that DeliverAsync drains. ReapObjects drops every pointer it keeps to a control
 * when that control leaves the tree, and removed trees are deleted only after the next async
 * delivery. Init must come before AttachRoot. The window procedure feeds MessageHandler, and the
 * message loop calls PreTranslate, which finds managers through the process-wide list.
 */
#include "SkinUI/UIManager.h"

#include "AccessibleWindow.h"
#include "SkinUI/AttributeValues.h"
#include "SkinUI/RenderClip.h"
#include "SkinUI/ResourceSettings.h"

#include <commctrl.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace SkinUI {

namespace {

// Native controls reflect these back to themselves through the parent.
constexpr UINT kReflectBase = WM_USER + 0x1C00;

// Every manager of the process, in creation order.
std::vector<CUIManager*>& Managers()
{
    static std::vector<CUIManager*> managers;
    return managers;
}

// Rejects null and anything already listed, so each Add call reports false on a repeat and the
// lists never hold duplicates; RemoveItem therefore needs to erase only one entry.
template <typename T>
bool AddUnique(std::vector<T*>& list, T* item)
{
    if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

template <typename T>
bool RemoveItem(std::vector<T*>& list, T* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

// GetKeyState reports the key state as of the message being handled, not the live keyboard. A
// negative value means the key is down.
WORD KeyState()
{
    WORD state = 0;
    if (::GetKeyState(VK_LBUTTON) < 0) state |= KeyStateLButton;
    if (::GetKeyState(VK_RBUTTON) < 0) state |= KeyStateRButton;
    if (::GetKeyState(VK_SHIFT) < 0) state |= KeyStateShift;
    if (::GetKeyState(VK_CONTROL) < 0) state |= KeyStateControl;
    if (::GetKeyState(VK_MENU) < 0) state |= KeyStateAlt;
    return state;
}

POINT PointOf(LPARAM lParam)
{
    // The signed macros keep coordinates left of or above the client area negative, as they are
    // while the mouse is captured. LOWORD would turn -1 into 65535.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

bool IsMouseMessage(UINT message)
{
    // The range includes WM_MOUSEWHEEL, whose point is in screen coordinates, so callers that
    // store the point exclude it.
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Accepts the first control Find offers; the data passed along is not read here.
CControlUI* FindAny(CControlUI* control, void*)
{
    return control;
}

// Returns null for every control, so the walk visits the whole visible tree instead of stopping at
// the first control.
CControlUI* ListImagesOf(CControlUI* control, void* images)
{
    control->ListImages(*static_cast<std::vector<ImageDrawSpec*>*>(images));
    return nullptr;
}

CControlUI* RegisterName(CControlUI* control, void* names)
{
    if (!control->GetName().empty()) {
        // emplace leaves an existing entry in place, so when two controls share a name, the first
        // one registered keeps it.
        static_cast<std::map<std::wstring, CControlUI*>*>(names)->emplace(control->GetName(), control);
    }
    return nullptr;
}

CControlUI* Reap(CControlUI* control, void* manager)
{
    static_cast<CUIManager*>(manager)->ReapObjects(control);
    return nullptr;
}

CControlUI* CollectAll(CControlUI* control, void* list)
{
    static_cast<std::vector<CControlUI*>*>(list)->push_back(control);
    return nullptr;
}

bool IsTabStop(const CControlUI* control)
{
    return (control->GetControlFlags() & ControlFlagTabStop) != 0;
}

CControlUI* CollectLayoutNeeded(CControlUI* control, void* list)
{
    // Only controls flagged for layout are listed; Layout then sets each one's rect again.
    if (!control->IsLayoutNeeded()) return nullptr;
    static_cast<std::vector<CControlUI*>*>(list)->push_back(control);
    return control;
}

struct ShortcutSearch {
    // key is the upper-cased character that was pressed. pickNext, once set by a match, stays set,
    // so the next visible control in tree order that is not a label becomes the result.
    wchar_t key;
    bool pickNext;
};

// From the control whose shortcut matches, the first control that is no
// label: a label's shortcut leads to the control after it.
CControlUI* FindShortcut(CControlUI* control, void* data)
{
    auto* search = static_cast<ShortcutSearch*>(data);
    if (!control->IsVisible()) return nullptr;
    // Both sides are upper-cased, so Alt+n and Alt+N pick the same control. A matching control
    // that is not a label returns itself at once, because pickNext was just set. Example: for a
    // label with shortcut N followed by an edit, the label sets pickNext and returns null, and the
    // edit is returned.
    if (static_cast<wchar_t>(std::towupper(control->GetShortcut())) == search->key) search->pickNext = true;
    if (std::wcsstr(control->ClassName(), L"Label") != nullptr) return nullptr;
    return search->pickNext ? control : nullptr;
}

bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    // Case is ignored, so "Size" and "SIZE" select the same window attribute.
    return ::lstrcmpiW(a, b) == 0;
}

CControlUI* CollectAccessible(CControlUI* control, void* list)
{
    // A role of 0 means the control is not exposed to accessibility clients.
    if (control->GetAccessibleRole() != 0) static_cast<std::vector<CControlUI*>*>(list)->push_back(control);
    return nullptr;
}

// Controls without a role that the skin names: the pages.
CControlUI* CollectPageNames(CControlUI* control, void* text)
{
    const std::wstring* name = control->GetCustomAttribute(L"accname");
    if (name != nullptr && !name->empty() && control->GetAccessibleRole() == 0) {
        *static_cast<std::wstring*>(text) += L" - " + *name;
    }
    return nullptr;
}

// The focus mark's gap to its control and its width, in skin pixels.
constexpr int kFocusMarkGap = 1;
constexpr int kFocusMarkWidth = 2;

CControlUI* RescaleControl(CControlUI* control, void*)
{
    control->Rescale();
    return nullptr;
}

} // namespace

CUIManager::CUIManager() = default;

// Calls Disconnect on the object first. CoDisconnectObject then cuts off clients in other
// processes, and Release drops the manager's own reference.
void CUIManager::AccessibleRelease::operator()(CAccessibleWindow* accessible) const
{
    accessible->Disconnect();
    ::CoDisconnectObject(static_cast<IAccessible*>(accessible), 0);
    accessible->Release();
}

CUIManager::~CUIManager()
{
    accessible_.reset();
    for (const TimerRecord& timer : timers_) {
        // A stopped record has no Windows timer behind it, so only running timers are killed, and
        // only while the window handle is known.
        if (!timer.stopped && window_ != nullptr) ::KillTimer(window_, timer.native);
    }
    timers_.clear();
    // The current root and any trees awaiting delayed cleanup are deleted here, since no later
    // DeliverAsync will run for them.
    delete root_;
    root_ = nullptr;
    for (CControlUI* control : delayedCleanup_) delete control;
    delayedCleanup_.clear();
    optionGroups_.clear();
    RemoveItem(Managers(), this);
}

void CUIManager::Init(HWND window)
{
    // Names from an earlier window are dropped. AddUnique keeps a second Init from listing the
    // manager twice in the process list.
    names_.clear();
    window_ = window;
    paintDC_.Reset(window);
    AddUnique(Managers(), this);
}

SIZE CUIManager::GetClientSize() const
{
    RECT client{};
    ::GetClientRect(window_, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

void CUIManager::PrefetchImages()
{
    if (root_ == nullptr) return;
    // Gathers the image specs of visible controls, turns each one that is neither empty nor
    // already current into a load request, and hands all of them to the resources in a single
    // Prefetch call.
    std::vector<ImageDrawSpec*> shown;
    root_->Find(ListImagesOf, &shown, FindVisible | FindMeFirst);
    std::vector<ImageLoad> loads;
    for (const ImageDrawSpec* spec : shown) {
        if (spec->attribute.empty() || spec->IsCurrent(resources_)) continue;
        // The attribute is read as drawing will read it, without touching
        // the control's own copy.
        ImageDrawSpec parsed;
        parsed.attribute = spec->attribute;
        const ImageDrawSpec::Request request = parsed.Parse();
        loads.push_back(ImageLoad{parsed.name, request.type, request.mask});
    }
    resources_.Prefetch(loads);
}

// Takes ownership of root. The old root is queued through AddDelayedCleanup rather than deleted,
// so code still running inside the old tree, such as a click handler that swapped pages, returns
// to live objects. The old root is deleted at the next async delivery.
bool CUIManager::AttachRoot(CControlUI* root)
{
    if (root == nullptr) return false;
    if (focus_ != nullptr && ::GetFocus() != window_ && !noActivate_) ::SetFocus(window_);
    SetFocusControl(nullptr, false);
    // The hover, press and key targets pointed into the old tree, so they are cleared before that
    // tree is reaped.
    hover_ = nullptr;
    click_ = nullptr;
    keyControl_ = nullptr;
    if (root_ != nullptr) AddDelayedCleanup(root_);
    root_ = root;
    // These flags make the next WM_PAINT lay out the tree, send "windowinit" once, and focus the
    // first tab stop unless something took focus earlier.
    firstLayout_ = true;
    layoutNeeded_ = true;
    focusNeeded_ = true;
    InitControls(root_);
    if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
    return true;
}

CControlUI* CUIManager::DetachRoot()
{
    // Hands the root back to the caller, who then owns it; reaping first leaves the manager with
    // no pointers into it.
    CControlUI* root = root_;
    if (root != nullptr) ReapTree(root);
    root_ = nullptr;
    return root;
}

void CUIManager::InitControls(CControlUI* control, CControlUI* parent)
{
    if (control == nullptr) return;
    // A given parent wins; otherwise the control keeps its current one. Names are registered for
    // the whole subtree, hidden controls included, because Find runs with no flags.
    control->Attach(this, parent != nullptr ? parent : control->GetParent(), true);
    control->Find(RegisterName, &names_, 0);
}

void CUIManager::ReapObjects(CControlUI* control)
{
    // Clears every reference the manager holds to the control: the tracked controls, its name
    // entry, its timers, its accessible id, the announced list, option groups, the post-paint and
    // mouse-leave lists, and the sender of any queued async event. Call this for each control that
    // leaves the tree, or a later message may reach a deleted object.
    if (control == nullptr) return;
    if (focus_ == control) focus_ = nullptr;
    if (hover_ == control) hover_ = nullptr;
    if (click_ == control) click_ = nullptr;
    if (keyControl_ == control) keyControl_ = nullptr;
    const auto named = names_.find(control->GetName());
    // The name is removed only if it still points to this control, so another control registered
    // under the same name keeps its entry.
    if (named != names_.end() && named->second == control) names_.erase(named);
    StopAllTimers(control);
    // Ids are slot positions, so the slot is nulled rather than erased; erasing would shift the
    // ids of every later control.
    std::replace(accessibleIds_.begin(), accessibleIds_.end(), control, static_cast<CControlUI*>(nullptr));
    RemoveItem(announced_, control);
    for (auto& [group, members] : optionGroups_) RemoveItem(members, control);
    RemoveItem(postPaint_, control);
    RemoveItem(mouseLeaveNeeded_, control);
    for (NotifyEvent& pending : asyncNotify_) {
        // The queued event still goes to the listeners, only without a sender.
        if (pending.sender == control) pending.sender = nullptr;
    }
}

void CUIManager::ReapTree(CControlUI* control)
{
    if (control != nullptr) control->Find(Reap, this, 0);
}

void CUIManager::RenameControl(CControlUI* control, const std::wstring& oldName)
{
    // Removes the old name only if it belonged to this control. emplace leaves the new name with
    // any control that already holds it.
    const auto named = names_.find(oldName);
    if (named != names_.end() && named->second == control) names_.erase(named);
    if (!control->GetName().empty()) names_.emplace(control->GetName(), control);
}

CControlUI* CUIManager::FindControl(const std::wstring& name) const
{
    const auto found = names_.find(name);
    return found != names_.end() ? found->second : nullptr;
}

CControlUI* CUIManager::FindControl(POINT point) const
{
    if (root_ == nullptr) return nullptr;
    return root_->Find(FindAny, &point, FindVisible | FindHitTest | FindTopFirst);
}

void CUIManager::SendNotify(CControlUI* sender, const wchar_t* type, WPARAM wParam, LPARAM lParam, bool async,
                            bool allowRepeat)
{
    NotifyEvent event;
    event.type = type;
    event.sender = sender;
    event.wParam = wParam;
    event.lParam = lParam;
    SendNotify(event, async, allowRepeat);
}

// Stamps the event with the last mouse point and the tick count. Synchronous events go first to
// the sender's own listeners and then to every manager notifier. Each list is copied first, so a
// handler that adds or removes listeners does not break the loop.
void CUIManager::SendNotify(NotifyEvent& event, bool async, bool allowRepeat)
{
    event.mouse = lastMouse_;
    event.timestamp = ::GetTickCount();
    if (usedVirtualWindow_ && event.sender != nullptr) event.virtualWindow = event.sender->GetVirtualWindow();
    if (async) {
        // Without allowRepeat, a queued event with the same sender and type is overwritten in
        // place. Two rapid changes from one control before delivery reach listeners once, carrying
        // the later data, at the earlier queue position.
        if (!allowRepeat) {
            for (NotifyEvent& pending : asyncNotify_) {
                if (pending.sender == event.sender && pending.type == event.type) {
                    pending = event;
                    PostAsync();
                    return;
                }
            }
        }
        asyncNotify_.push_back(event);
        PostAsync();
        return;
    }
    if (event.sender != nullptr) {
        const auto listeners = event.sender->notifyListeners;
        for (const auto& listener : listeners) listener(event);
    }
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* notifier : notifiers) notifier->Notify(event);
}

void CUIManager::PostAsync()
{
    // At most one WM_SKINUI_ASYNC sits in the queue at a time. A failed post leaves the flag
    // clear, so the next call tries again.
    if (asyncPosted_ || window_ == nullptr) return;
    asyncPosted_ = ::PostMessageW(window_, WM_SKINUI_ASYNC, 0, 0) != FALSE;
}

void CUIManager::DeliverAsync()
{
    // The flag is cleared and the queue swapped out first, so events sent by the handlers below
    // post a fresh message and wait for the next round instead of growing this loop.
    asyncPosted_ = false;
    std::vector<NotifyEvent> pending;
    pending.swap(asyncNotify_);
    for (NotifyEvent& event : pending) {
        // Senders deleted meanwhile were cleared by ReapObjects.
        if (event.sender != nullptr) {
            const auto listeners = event.sender->notifyListeners;
            for (const auto& listener : listeners) listener(event);
        }
        const std::vector<INotifyUI*> notifiers = notifiers_;
        for (INotifyUI* notifier : notifiers) notifier->Notify(event);
    }
    // Queued trees are deleted only after every event of this round has been handled, when no
    // handler from the round is still running.
    std::vector<CControlUI*> doomed;
    doomed.swap(delayedCleanup_);
    for (CControlUI* control : doomed) delete control;
}

void CUIManager::SetFocusControl(CControlUI* control, bool takeWindowFocus)
{
    // The window takes focus first, so the control's set-focus handling runs with the window
    // already focused.
    if (takeWindowFocus && control != focus_ && !noActivate_ && window_ != nullptr && ::GetFocus() != window_) {
        ::SetFocus(window_);
    }
    if (control == focus_) return;
    InvalidateFocusMark();
    if (focus_ != nullptr) {
        CControlUI* old = focus_;
        // focus_ is cleared before the old control is told. Its kill-focus handlers therefore see
        // no focused control, and a nested SetFocusControl does not send a second kill-focus.
        focus_ = nullptr;
        SendEvent(old, EventKillFocus);
        SendNotify(old, L"killfocus");
    }
    // A control belonging to another manager, or one that is hidden or disabled, leaves nothing
    // focused, since the old focus is already gone.
    if (control == nullptr || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
    focus_ = control;
    SendEvent(control, EventSetFocus);
    InvalidateFocusMark();
    // Screen readers hear of the change only while the window really holds keyboard focus.
    if (HasWindowFocus()) NotifyAccessible(EVENT_OBJECT_FOCUS, control);
    SendNotify(control, L"setfocus");
}

bool CUIManager::HasWindowFocus() const
{
    const HWND focus = ::GetFocus();
    // Focus in a native child window of this window counts as the window's own.
    return window_ != nullptr && focus != nullptr && (focus == window_ || ::IsChild(window_, focus));
}

LONG CUIManager::AccessibleId(CControlUI* control)
{
    // Ids are 1-based slot positions, because CHILDID_SELF is 0 and means the window itself: the
    // first control asked for gets 1, the third new one gets 3. A control keeps its id until it is
    // reaped, and the emptied slot is never reused.
    const auto found = std::find(accessibleIds_.begin(), accessibleIds_.end(), control);
    if (found != accessibleIds_.end()) return static_cast<LONG>(found - accessibleIds_.begin()) + 1;
    accessibleIds_.push_back(control);
    return static_cast<LONG>(accessibleIds_.size());
}

CControlUI* CUIManager::AccessibleControl(LONG id) const
{
    // Ids out of range, and ids of reaped controls, yield null.
    if (id < 1 || static_cast<std::size_t>(id) > accessibleIds_.size()) return nullptr;
    return accessibleIds_[static_cast<std::size_t>(id) - 1];
}

std::vector<CControlUI*> CUIManager::AccessibleControls() const
{
    std::vector<CControlUI*> controls;
    if (root_ != nullptr) root_->Find(CollectAccessible, &controls, FindVisible | FindMeFirst);
    return controls;
}

std::wstring CUIManager::AccessibleName() const
{
    std::wstring name;
    if (window_ != nullptr) {
        // The extra character leaves room for the terminator that GetWindowTextW writes; the
        // second resize trims to the count it actually copied.
        name.resize(static_cast<std::size_t>(::GetWindowTextLengthW(window_)) + 1);
        name.resize(static_cast<std::size_t>(::GetWindowTextW(window_, name.data(), static_cast<int>(name.size()))));
    }
    if (root_ != nullptr) root_->Find(CollectPageNames, &name, FindVisible | FindMeFirst);
    return name;
}

void CUIManager::NotifyAccessible(DWORD event, CControlUI* control)
{
    if (window_ == nullptr || !::IsWindowVisible(window_)) return;
    // Controls without a role, or hidden ones, raise no event. A null control reports on the
    // client object itself.
    if (control != nullptr && (control->GetAccessibleRole() == 0 || !control->IsVisible())) return;
    ::NotifyWinEvent(event, window_, OBJID_CLIENT, control != nullptr ? AccessibleId(control) : CHILDID_SELF);
}

bool CUIManager::PostDefaultAction(CControlUI* control)
{
    // The id is posted rather than the pointer, so if the control is reaped before the message
    // arrives, AccessibleControl yields null and nothing runs.
    return window_ != nullptr &&
           ::PostMessageW(window_, WM_SKINUI_DEFAULT_ACTION, static_cast<WPARAM>(AccessibleId(control)), 0) != FALSE;
}

bool CUIManager::OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The object id arrives as a 32-bit value, whatever the width of LPARAM.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || root_ == nullptr) return false;
    // The object is created once, on first request, and its deleter tears it down.
    // LresultFromObject returns a positive value on success and a negative error code otherwise.
    if (!accessible_) accessible_.reset(new CAccessibleWindow(this));
    result = ::LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(accessible_.get()));
    return result > 0;
}

void CUIManager::AnnounceChanges()
{
    if (window_ == nullptr || !::IsWindowVisible(window_)) return;
    // Compares the accessible controls now visible, and the name, with those from the previous
    // call. A control that is gone gets a hide event, a new one gets a show event, and a changed
    // title or page set gets a name-change event.
    std::vector<CControlUI*> shown = AccessibleControls();
    std::wstring name = AccessibleName();
    // The first layout shows the window as a whole: nothing to tell apart.
    if (announcing_) {
        for (CControlUI* control : announced_) {
            if (std::find(shown.begin(), shown.end(), control) == shown.end()) {
                ::NotifyWinEvent(EVENT_OBJECT_HIDE, window_, OBJID_CLIENT, AccessibleId(control));
            }
        }
        for (CControlUI* control : shown) {
            if (std::find(announced_.begin(), announced_.end(), control) == announced_.end()) {
                ::NotifyWinEvent(EVENT_OBJECT_SHOW, window_, OBJID_CLIENT, AccessibleId(control));
            }
        }
        if (name != announcedName_) ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
    }
    announcing_ = true;
    announced_.swap(shown);
    announcedName_.swap(name);
}

void CUIManager::SetKeyboardCues(bool shown)
{
    // Keyboard input shows the focus mark and mouse clicks hide it; only an actual change repaints
    // it.
    if (keyboardCues_ == shown) return;
    keyboardCues_ = shown;
    InvalidateFocusMark();
}

RECT CUIManager::FocusMarkRect(const CControlUI* control) const
{
    RECT ring = control->GetRect();
    // The ring lies outside the control by the gap plus its own width, both scaled to the display.
    const int outset = GetScale().Apply(kFocusMarkGap + kFocusMarkWidth);
    ::InflateRect(&ring, outset, outset);
    return ring;
}

bool CUIManager::FocusMarkShown() const
{
    // The mark shows only during keyboard use, around a visible tab-stop control, while the window
    // holds focus.
    return keyboardCues_ && focus_ != nullptr && focus_->IsVisible() && IsTabStop(focus_) && HasWindowFocus();
}

void CUIManager::InvalidateFocusMark()
{
    if (focus_ != nullptr && window_ != nullptr) Invalidate(FocusMarkRect(focus_));
}

void CUIManager::PaintFocusMark(HDC dc)
{
    if (!FocusMarkShown()) return;
    const RECT outer = FocusMarkRect(focus_);
    const int width = GetScale().Apply(kFocusMarkWidth);
    // focusMarkColor_ is 0xRRGGBB; its channels are reordered for COLORREF.
    const GdiHandle<HBRUSH> brush(::CreateSolidBrush(
        RGB((focusMarkColor_ >> 16) & 0xFF, (focusMarkColor_ >> 8) & 0xFF, focusMarkColor_ & 0xFF)));
    // The top and bottom strips span the full width, and the side strips fit between them, so no
    // corner is filled twice.
    const RECT sides[4] = {{outer.left, outer.top, outer.right, outer.top + width},
                           {outer.left, outer.bottom - width, outer.right, outer.bottom},
                           {outer.left, outer.top + width, outer.left + width, outer.bottom - width},
                           {outer.right - width, outer.top + width, outer.right, outer.bottom - width}};
    for (const RECT& side : sides) ::FillRect(dc, &side, brush.Get());
}

bool CUIManager::SetNextTabControl(bool forward)
{
    focusNeeded_ = false;
    if (root_ == nullptr) return false;
    // Tree order; the search starts at the focused control even when it is
    // no tab stop itself (a page just selected, say).
    std::vector<CControlUI*> order;
    root_->Find(CollectAll, &order, FindVisible | FindEnabled | FindMeFirst);
    const int count = static_cast<int>(order.size());
    const auto at = std::find(order.begin(), order.end(), focus_);
    // When focus_ is not in the list, the start sits just outside it: -1 going forward makes the
    // first control the first one tried, and count going backward makes it the last.
    int index = at != order.end() ? static_cast<int>(at - order.begin()) : (forward ? -1 : count);
    for (int step = 0; step < count; ++step) {
        // Adding count - 1 steps back without going negative: with 5 controls, index 0 going
        // backward becomes (0 + 4) % 5 = 4, and index 4 going forward wraps to 0. Each control is
        // tried at most once, and an empty list skips the loop along with its modulo.
        index = (index + (forward ? 1 : count - 1)) % count;
        CControlUI* control = order[static_cast<std::size_t>(index)];
        if (!IsTabStop(control)) continue;
        SetFocusControl(control, true);
        return true;
    }
    return false;
}

bool CUIManager::StartTimer(CControlUI* control, UINT id, UINT elapse)
{
    // A matching stopped record restarts under its old Windows id, while a matching running one is
    // left alone and reports false. New timers take their Windows ids from a counter that cycles
    // below 255.
    if (control == nullptr || window_ == nullptr) return false;
    for (TimerRecord& timer : timers_) {
        if (timer.control != control || timer.id != id) continue;
        if (!timer.stopped) return false;
        if (::SetTimer(window_, timer.native, elapse, nullptr) == 0) return false;
        timer.stopped = false;
        return true;
    }
    timerCounter_ = (timerCounter_ + 1) % 255;
    if (::SetTimer(window_, timerCounter_, elapse, nullptr) == 0) return false;
    timers_.push_back(TimerRecord{control, id, timerCounter_, false});
    return true;
}

bool CUIManager::StopTimer(CControlUI* control, UINT id)
{
    for (TimerRecord& timer : timers_) {
        if (timer.control != control || timer.id != id) continue;
        ::KillTimer(window_, timer.native);
        // The record stays, marked stopped, so StartTimer can restart it and WM_TIMER ignores a
        // late tick.
        timer.stopped = true;
        return true;
    }
    return false;
}

void CUIManager::StopAllTimers(CControlUI* control)
{
    // Unlike StopTimer, this drops the records entirely, killing the ones still running.
    const auto last = std::remove_if(timers_.begin(), timers_.end(), [&](const TimerRecord& timer) {
        if (timer.control != control) return false;
        if (!timer.stopped) ::KillTimer(window_, timer.native);
        return true;
    });
    timers_.erase(last, timers_.end());
}

bool CUIManager::AddNotifier(INotifyUI* listener)
{
    return AddUnique(notifiers_, listener);
}

bool CUIManager::RemoveNotifier(INotifyUI* listener)
{
    return RemoveItem(notifiers_, listener);
}

bool CUIManager::AddPreMessageFilter(IMessageFilterUI* filter)
{
    return AddUnique(preFilters_, filter);
}

bool CUIManager::RemovePreMessageFilter(IMessageFilterUI* filter)
{
    return RemoveItem(preFilters_, filter);
}

bool CUIManager::AddMessageFilter(IMessageFilterUI* filter)
{
    return AddUnique(filters_, filter);
}

bool CUIManager::RemoveMessageFilter(IMessageFilterUI* filter)
{
    return RemoveItem(filters_, filter);
}

bool CUIManager::AddTranslateAccelerator(ITranslateAccelerator* translator)
{
    return AddUnique(translators_, translator);
}

bool CUIManager::RemoveTranslateAccelerator(ITranslateAccelerator* translator)
{
    return RemoveItem(translators_, translator);
}

bool CUIManager::AddPostPaint(CControlUI* control)
{
    return AddUnique(postPaint_, control);
}

bool CUIManager::RemovePostPaint(CControlUI* control)
{
    return RemoveItem(postPaint_, control);
}

bool CUIManager::AddMouseLeaveNeeded(CControlUI* control)
{
    return AddUnique(mouseLeaveNeeded_, control);
}

bool CUIManager::RemoveMouseLeaveNeeded(CControlUI* control)
{
    return RemoveItem(mouseLeaveNeeded_, control);
}

void CUIManager::AddDelayedCleanup(CControlUI* control)
{
    // Reaps the subtree, detaches it from the manager, queues it and posts the async message;
    // DeliverAsync deletes it after the next batch of notifications.
    if (control == nullptr) return;
    ReapTree(control);
    control->Attach(this, nullptr, false);
    delayedCleanup_.push_back(control);
    PostAsync();
}

bool CUIManager::AddOptionGroup(const std::wstring& group, CControlUI* control)
{
    if (group.empty()) return false;
    // operator[] creates the group when its first member is added; an empty group name is refused.
    return AddUnique(optionGroups_[group], control);
}

const std::vector<CControlUI*>* CUIManager::GetOptionGroup(const std::wstring& group) const
{
    const auto found = optionGroups_.find(group);
    // A group left empty by ReapObjects still exists but reads as missing here. The returned
    // pointer stays valid until that group is erased.
    if (found == optionGroups_.end() || found->second.empty()) return nullptr;
    return &found->second;
}

void CUIManager::RemoveOptionGroup(const std::wstring& group, CControlUI* control)
{
    const auto found = optionGroups_.find(group);
    if (found == optionGroups_.end()) return;
    RemoveItem(found->second, control);
    // The group itself is removed when its last member leaves.
    if (found->second.empty()) optionGroups_.erase(found);
}

void CUIManager::RemoveAllOptionGroups()
{
    optionGroups_.clear();
}

void CUIManager::Invalidate(const RECT& rect)
{
    if (window_ == nullptr) return;
    RECT r = rect;
    // Left and top are clamped to 0, and right and bottom are kept from falling below them: {-10,
    // 5, -2, 20} becomes {0, 5, 0, 20}, an empty rect.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    ::InvalidateRect(window_, &r, FALSE);
}

void CUIManager::SetCapture()
{
    ::SetCapture(window_);
    // While this is set, OnMouseMove does not change the hover control, and WM_SETCURSOR is left
    // to default handling.
    mouseCapture_ = true;
}

void CUIManager::ReleaseCapture()
{
    ::ReleaseCapture();
    mouseCapture_ = false;
}

void CUIManager::SetInitSize(int cx, int cy)
{
    initSize_ = SIZE{cx, cy};
    // The window is resized at once only before a root is attached.
    if (root_ == nullptr && window_ != nullptr) {
        ::SetWindowPos(window_, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CUIManager::ChangeScale(int percent)
{
    // Window attributes given in skin pixels are replayed from their remembered raw values so they
    // scale to the new percent. Every control, hidden ones included, is then rescaled and laid out
    // again.
    if (percent == GetScale().GetPercent()) return;
    resources_.SetScale(CDisplayScale(percent));
    scaledWindowAttributes_.ApplyEach(
        [this](const wchar_t* name, const wchar_t* value) { SetWindowAttribute(name, value); });
    if (root_ != nullptr) root_->Find(RescaleControl, nullptr, 0);
    NeedUpdate();
    if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
}

void CUIManager::SetWindowAttribute(const wchar_t* name, const wchar_t* value)
{
    // Reads the first two numbers of the value as a size and scales it.
    const auto sizeOf = [&] {
        const RECT r = ParseRect(value);
        return GetScale().Apply(SIZE{r.left, r.top});
    };
    // The raw values of these attributes are remembered so ChangeScale can apply them again at
    // another scale; the replay passes through here and remembers the same value once more.
    static const wchar_t* const kScaled[] = {L"size", L"sizebox", L"caption", L"roundcorner", L"mininfo", L"maxinfo"};
    for (const wchar_t* scaled : kScaled) {
        if (EqualsIgnoringCase(name, scaled)) scaledWindowAttributes_.Remember(scaled, value);
    }
    if (EqualsIgnoringCase(name, L"size")) {
        const SIZE size = sizeOf();
        SetInitSize(size.cx, size.cy);
    } else if (EqualsIgnoringCase(name, L"sizebox")) {
        sizeBox_ = GetScale().Apply(ParseRect(value));
    } else if (EqualsIgnoringCase(name, L"caption")) {
        caption_ = GetScale().Apply(ParseRect(value));
    } else if (EqualsIgnoringCase(name, L"roundcorner")) {
        roundCorner_ = sizeOf();
    } else if (EqualsIgnoringCase(name, L"mininfo")) {
        minInfo_ = sizeOf();
    } else if (EqualsIgnoringCase(name, L"maxinfo")) {
        maxInfo_ = sizeOf();
    } else if (EqualsIgnoringCase(name, L"showdirty")) {
        showDirty_ = ParseBool(value);
    } else if (std::wcscmp(name, L"noactivate") == 0) {
        noActivate_ = ParseBool(value);
    } else if (EqualsIgnoringCase(name, L"opacity")) {
        // Out-of-range values are clamped, so "300" gives 255 and "-5" gives 0. A window that
        // already exists is made layered at once.
        opacity_ = static_cast<BYTE>(std::clamp<long>(std::wcstol(value, nullptr, 10), 0, 255));
        if (window_ != nullptr) {
            const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
            ::SetWindowLongPtrW(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
            ::SetLayeredWindowAttributes(window_, 0, opacity_, LWA_ALPHA);
        }
    } else if (std::wcscmp(name, L"layeredopacity") == 0) {
        layeredOpacity_ = static_cast<BYTE>(std::clamp<long>(std::wcstol(value, nullptr, 10), 0, 255));
    } else if (std::wcscmp(name, L"layeredimage") == 0) {
        layeredImage_ = value;
        layered_ = true;
    } else if (EqualsIgnoringCase(name, L"focusmarkcolor")) {
        focusMarkColor_ = ParseColor(value);
    } else if (EqualsIgnoringCase(name, L"disabledfontcolor")) {
        resources_.Colors().disabledText = ParseColor(value);
    } else if (EqualsIgnoringCase(name, L"defaultfontcolor")) {
        resources_.Colors().defaultText = ParseColor(value);
    } else if (EqualsIgnoringCase(name, L"linkfontcolor")) {
        resources_.Colors().linkText = ParseColor(value);
    } else if (EqualsIgnoringCase(name, L"linkhoverfontcolor")) {
        resources_.Colors().linkHover = ParseColor(value);
    } else if (EqualsIgnoringCase(name, L"selectedcolor")) {
        resources_.Colors().selectedBackground = ParseColor(value);
    } else {
        // Unknown names are kept as custom attributes in the resources.
        resources_.AddCustomAttribute(name, value);
    }
}

ControlEvent CUIManager::MakeEvent(int type, CControlUI* control, WPARAM wParam, LPARAM lParam) const
{
    ControlEvent event;
    event.type = type;
    event.sender = control;
    event.timestamp = ::GetTickCount();
    event.mouse = lastMouse_;
    event.keyState = KeyState();
    // Only event types strictly between the key markers carry wParam as a character.
    if (type > EventKeyBegin && type < EventKeyEnd) event.key = static_cast<wchar_t>(wParam);
    event.wParam = wParam;
    event.lParam = lParam;
    return event;
}

void CUIManager::SendEvent(CControlUI* control, int type, WPARAM wParam, LPARAM lParam)
{
    if (control == nullptr) return;
    ControlEvent event = MakeEvent(type, control, wParam, lParam);
    control->DispatchEvent(event);
}

void CUIManager::TakeWindowFocus()
{
    // A window marked noactivate never takes keyboard focus from a click.
    if (!noActivate_) ::SetFocus(window_);
}

void CUIManager::Layout()
{
    RECT client{};
    ::GetClientRect(window_, &client);
    // An empty client area skips layout entirely.
    if (::IsRectEmpty(&client)) return;
    if (root_->IsLayoutNeeded()) {
        // A full layout drops the offscreen buffer, so Paint rebuilds it at the new client size.
        offscreenDC_.reset();
        offscreenBitmap_.Reset();
        root_->SetRect(client, true);
    } else {
        std::vector<CControlUI*> pending;
        // Otherwise, only controls flagged for layout are laid out again: floating ones from their
        // relative rect, the others in place.
        root_->Find(CollectLayoutNeeded, &pending, FindVisible | FindMeFirst | FindUpdateTest);
        for (CControlUI* control : pending) {
            control->SetRect(control->IsFloat() ? control->GetRelativeRect() : control->GetRect(), true);
        }
    }
    if (firstLayout_) {
        // The flag is cleared before notifying, so a listener that triggers another layout does
        // not receive a second "windowinit".
        firstLayout_ = false;
        SendNotify(root_, L"windowinit");
    }
}

void CUIManager::Paint()
{
    PAINTSTRUCT ps{};
    // Without a root, the dirty area is painted black.
    if (root_ == nullptr) {
        const HDC dc = ::BeginPaint(window_, &ps);
        ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::EndPaint(window_, &ps);
        return;
    }
    RECT update{};
    if (!::GetUpdateRect(window_, &update, FALSE)) {
        // An internal paint request: nothing to draw, but it must not come back.
        ::ValidateRect(window_, nullptr);
        return;
    }
    if (focusNeeded_) {
        // A control the window focused before its first paint keeps the focus.
        if (focus_ == nullptr) {
            // SetNextTabControl clears focusNeeded_ itself.
            SetNextTabControl();
        } else {
            focusNeeded_ = false;
        }
    }
    if (layoutNeeded_) {
        layoutNeeded_ = false;
        Layout();
        // A windowinit listener may have closed the window or replaced the tree.
        if (root_ == nullptr || !::IsWindow(window_)) return;
        AnnounceChanges();
    }
    // The buffer covers the whole client area and is kept between paints until Layout drops it.
    if (!offscreenDC_) {
        const SIZE size = GetClientSize();
        offscreenBitmap_.Reset(::CreateCompatibleBitmap(paintDC_.Get(), size.cx, size.cy));
        offscreenDC_ = std::make_unique<MemoryDC>(paintDC_.Get(), offscreenBitmap_.Get());
    }
    const HDC dc = ::BeginPaint(window_, &ps);
    const HDC buffer = offscreenDC_->Get();
    {
        // Painting is clipped to the dirty rect, and only that rect is copied to the screen. The
        // post-paint list is copied because a PaintAfter call may change it, and the focus mark is
        // drawn last, over everything else.
        const CRenderClip clip(buffer, ps.rcPaint);
        root_->Paint(buffer, ps.rcPaint, nullptr);
        const std::vector<CControlUI*> after = postPaint_;
        for (CControlUI* control : after) control->PaintAfter(buffer);
        PaintFocusMark(buffer);
    }
    const RECT& r = ps.rcPaint;
    ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer, r.left, r.top, SRCCOPY);
    // showDirty frames each repainted rect in red on the screen only, not in the buffer.
    if (showDirty_) {
        const GdiHandle<HBRUSH> red(::CreateSolidBrush(RGB(220, 0, 0)));
        ::FrameRect(dc, &r, red.Get());
    }
    ::EndPaint(window_, &ps);
    // A layout requested while painting causes the whole window to be repainted.
    if (layoutNeeded_) ::InvalidateRect(window_, nullptr, FALSE);
}

void CUIManager::ShowToolTip(CControlUI* control)
{
    // A single tool, keyed to the window itself, serves every control; its rect, text and width
    // limit are reset for each control shown.
    tooltipText_ = control->GetToolTip();
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND;
    info.hwnd = window_;
    info.uId = reinterpret_cast<UINT_PTR>(window_);
    info.hinst = CResourceSettings::GetInstance();
    info.lpszText = &tooltipText_[0];
    info.rect = control->GetRect();
    if (!tooltip_) {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&classes);
        // The tooltip window is created once, after the common control classes are registered, and
        // the tool is added at that point; later calls only update it.
        tooltip_.reset(::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                         CResourceSettings::GetInstance(), nullptr));
        if (!tooltip_) return;
        ::SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    ::SendMessageW(tooltip_.get(), TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
    ::SendMessageW(tooltip_.get(), TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(tooltip_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
}

void CUIManager::HideToolTip()
{
    if (!tooltip_) return;
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = window_;
    info.uId = reinterpret_cast<UINT_PTR>(window_);
    ::SendMessageW(tooltip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

void CUIManager::OnMouseMove(LPARAM lParam)
{
    // Tracking is armed once and stays armed until a hover or leave message ends it. When a
    // tooltip exists, the hover delay is the tooltip's initial delay.
    if (!mouseTracking_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, window_, hoverTime_};
        if (tooltip_) {
            track.dwHoverTime =
                static_cast<DWORD>(::SendMessageW(tooltip_.get(), TTM_GETDELAYTIME, TTDT_INITIAL, 0));
        }
        mouseTracking_ = ::TrackMouseEvent(&track) != FALSE;
    }
    POINT point = PointOf(lParam);
    lastMouse_ = point;
    CControlUI* control = FindControl(point);
    // A control found under another manager is ignored altogether.
    if (control != nullptr && control->GetManager() != this) return;
    if (!mouseCapture_ && control != hover_) {
        if (hover_ != nullptr) {
            CControlUI* left = hover_;
            hover_ = nullptr;
            SendEvent(left, EventMouseLeave, 0, lParam);
        }
        // Each request for a later leave is answered once.
        std::vector<CControlUI*> waiting;
        waiting.swap(mouseLeaveNeeded_);
        for (CControlUI* waiter : waiting) SendEvent(waiter, EventMouseLeave, 0, lParam);
        HideToolTip();
        // The leave handlers may have removed the control under the pointer.
        control = FindControl(point);
        if (control != nullptr && control->GetManager() == this) {
            hover_ = control;
            SendEvent(control, EventMouseEnter, 0, lParam);
        }
    }
    // While a button is held, the pressed control receives every move, so a drag keeps reaching
    // the control it began on.
    CControlUI* target = click_ != nullptr ? click_ : control;
    SendEvent(target, EventMouseMove, 0, lParam);
}

void CUIManager::OnMouseLeave()
{
    HideToolTip();
    if (!mouseTracking_) return;
    POINT point{};
    ::GetCursorPos(&point);
    ::ScreenToClient(window_, &point);
    RECT client{};
    ::GetClientRect(window_, &client);
    // The pointer counts as inside only when it is over the client area of the active,
    // non-minimized window, as when it moved onto a native child. Otherwise (-1, -1) hits no
    // control and clears the hover.
    const bool inside = !::IsIconic(window_) && ::GetActiveWindow() == window_ && ::PtInRect(&client, point);
    if (!inside) point = POINT{-1, -1};
    ::SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
    mouseTracking_ = false;
}

bool CUIManager::OnSysChar(WPARAM key)
{
    if (root_ == nullptr) return false;
    ShortcutSearch search = {static_cast<wchar_t>(std::towupper(static_cast<wint_t>(key))), false};
    // In tree order, so that a label's shortcut reaches the control after it
    // as the user sees them (searching from the last child would give the one before).
    CControlUI* control = root_->Find(FindShortcut, &search, FindEnabled | FindMeFirst);
    if (control == nullptr) return false;
    SetFocusControl(control);
    // Focus moves first, and then the control may act on the shortcut; its answer is not used.
    control->CanActivate();
    return true;
}

bool CUIManager::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (window_ == nullptr) return false;
    // Filters run first on a copy of the list, and the first one to claim a message ends handling
    // with its result; for a mouse message the point is still recorded. Returning false lets the
    // caller's default handling run.
    const std::vector<IMessageFilterUI*> filters = filters_;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        const LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
        if (!handled) continue;
        if (IsMouseMessage(message) && message != WM_MOUSEWHEEL) lastMouse_ = PointOf(lParam);
        result = answer;
        return true;
    }

    switch (message) {
    case WM_SKINUI_ASYNC:
        DeliverAsync();
        result = 0;
        return true;
    case WM_SKINUI_DEFAULT_ACTION:
        if (CControlUI* control = AccessibleControl(static_cast<LONG>(wParam))) control->DoDefaultAction();
        result = 0;
        return true;
    case WM_GETOBJECT:
        return OnGetObject(wParam, lParam, result);
    case WM_SIZE:
        // The focused control hears of the resize, but the layout itself waits for the next paint.
        SendEvent(focus_, EventWindowSize, wParam, lParam);
        if (root_ != nullptr) root_->RequestLayout();
        result = 0;
        return true;
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint covers every dirty pixel from its buffer;
        // erasing here would only cause flicker.
        result = 1;
        return true;
    case WM_SETFOCUS:
        // The focus coming back from outside (a dialog closed, say) goes on
        // to the control that had it, so a field edits on; from one of the
        // window's own children it is a click moving it elsewhere.
        if (focus_ != nullptr && !::IsChild(window_, reinterpret_cast<HWND>(wParam))) {
            SendEvent(focus_, EventSetFocus);
            NotifyAccessible(EVENT_OBJECT_FOCUS, focus_);
        }
        InvalidateFocusMark();
        return false;
    case WM_KILLFOCUS:
        InvalidateFocusMark();
        return false;
    case WM_CLOSE: {
        // Hover and press end and focus clears; if the window is active, activation moves to its
        // parent or owner. Returning false lets the close go on.
        if (hover_ != nullptr) SendEvent(hover_, EventMouseLeave);
        if (click_ != nullptr) SendEvent(click_, EventButtonUp);
        SetFocusControl(nullptr, false);
        if (::GetActiveWindow() == window_) {
            const bool child = (::GetWindowLongPtrW(window_, GWL_STYLE) & WS_CHILD) != 0;
            const HWND next = child ? ::GetParent(window_) : ::GetWindow(window_, GW_OWNER);
            if (next != nullptr) ::SetFocus(next);
        }
        tooltip_.reset();
        return false;
    }
    case WM_SETCURSOR: {
        // Only the client area, outside of capture, and only controls flagged ControlFlagSetCursor
        // choose the cursor; every other case is left to default handling.
        if (LOWORD(lParam) != HTCLIENT || mouseCapture_) return false;
        POINT point{};
        ::GetCursorPos(&point);
        ::ScreenToClient(window_, &point);
        CControlUI* control = FindControl(point);
        if (control == nullptr || (control->GetControlFlags() & ControlFlagSetCursor) == 0) return false;
        SendEvent(control, EventSetCursor, wParam, lParam);
        result = TRUE;
        return true;
    }
    case WM_MOUSEACTIVATE:
        // With noactivate set, a click leaves the window inactive.
        if (!noActivate_) return false;
        result = MA_NOACTIVATE;
        return true;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // A zero limit leaves the system's value in place.
        if (minInfo_.cx > 0) info->ptMinTrackSize.x = minInfo_.cx;
        if (minInfo_.cy > 0) info->ptMinTrackSize.y = minInfo_.cy;
        if (maxInfo_.cx > 0) info->ptMaxTrackSize.x = maxInfo_.cx;
        if (maxInfo_.cy > 0) info->ptMaxTrackSize.y = maxInfo_.cy;
        return false;
    }
    case WM_TIMER:
        for (const TimerRecord& timer : timers_) {
            // Ticks are matched by their Windows id; stopped or unknown timers go on to default
            // handling.
            if (timer.native != wParam || timer.stopped) continue;
            SendEvent(timer.control, EventTimer, timer.id, lParam);
            result = 0;
            return true;
        }
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        return false;
    case WM_LBUTTONDOWN: {
        SetKeyboardCues(false);
        TakeWindowFocus();
        lastMouse_ = PointOf(lParam);
        CControlUI* control = FindControl(lastMouse_);
        if (control == nullptr || control->GetManager() != this) return false;
        click_ = control;
        SetFocusControl(control, false);
        SetCapture();
        // A set-focus handler may have cleared or moved the press, in which case no button-down is
        // sent.
        if (click_ != control) return false;
        ControlEvent event = MakeEvent(EventButtonDown, control, wParam, lParam);
        // The mouse-button and modifier state come from the message's wParam instead of
        // GetKeyState.
        event.keyState = static_cast<WORD>(wParam);
        control->DispatchEvent(event);
        return false;
    }
    case WM_LBUTTONUP: {
        lastMouse_ = PointOf(lParam);
        if (click_ == nullptr) return false;
        CControlUI* control = click_;
        // Capture is released before the control hears of the release.
        ReleaseCapture();
        SendEvent(control, EventButtonUp, wParam, lParam);
        click_ = nullptr;
        return false;
    }
    case WM_LBUTTONDBLCLK: {
        SetKeyboardCues(false);
        TakeWindowFocus();
        lastMouse_ = PointOf(lParam);
        CControlUI* control = FindControl(lastMouse_);
        if (control == nullptr || control->GetManager() != this) return false;
        SetCapture();
        click_ = control;
        SendEvent(control, EventDoubleClick, wParam, lParam);
        return false;
    }
    case WM_RBUTTONDOWN: {
        SetKeyboardCues(false);
        TakeWindowFocus();
        lastMouse_ = PointOf(lParam);
        CControlUI* control = FindControl(lastMouse_);
        if (control == nullptr || control->GetManager() != this) return false;
        SetFocusControl(control, false);
        // The press is kept for WM_CONTEXTMENU, which consumes it.
        click_ = control;
        SendEvent(control, EventRButtonDown, wParam, lParam);
        return false;
    }
    case WM_CONTEXTMENU: {
        if (click_ == nullptr) return false;
        CControlUI* control = click_;
        click_ = nullptr;
        SendEvent(control, EventContextMenu, wParam, lParam);
        return false;
    }
    case WM_MOUSEWHEEL: {
        POINT point = PointOf(lParam);
        ::ScreenToClient(window_, &point);
        lastMouse_ = point;
        // Towards the user is a negative turn.
        const WPARAM towardsUser = GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? 1 : 0;
        SendEvent(FindControl(point), EventScrollWheel, towardsUser, lParam);
        ::SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(lastMouse_.x, lastMouse_.y));
        return false;
    }
    case WM_MOUSEHOVER: {
        // A hover message ends tracking, so the next move arms it again. The hover event goes to
        // the hover control, while the tooltip belongs to the control under the point.
        mouseTracking_ = false;
        CControlUI* control = FindControl(PointOf(lParam));
        if (control == nullptr) return false;
        SendEvent(hover_, EventMouseHover, wParam, lParam);
        if (!control->GetToolTip().empty()) ShowToolTip(control);
        return false;
    }
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return false;
    case WM_KEYDOWN:
        if (root_ == nullptr || focus_ == nullptr) return false;
        // The key-up goes to the control that received the key-down, even if focus moved between
        // the two.
        keyControl_ = focus_;
        SendEvent(focus_, EventKeyDown, wParam, lParam);
        return false;
    case WM_KEYUP: {
        if (root_ == nullptr || keyControl_ == nullptr) return false;
        CControlUI* control = keyControl_;
        keyControl_ = nullptr;
        SendEvent(control, EventKeyUp, wParam, lParam);
        return false;
    }
    case WM_CHAR:
        if (root_ == nullptr || focus_ == nullptr) return false;
        SendEvent(focus_, EventChar, wParam, lParam);
        return false;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr) return false;
        // Notifications are reflected to the child that sent them, at kReflectBase plus the
        // message number.
        result = ::SendMessageW(header->hwndFrom, kReflectBase + message, wParam, lParam);
        return true;
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // An lParam of 0 means a menu or accelerator command, with no child to reflect to.
        if (lParam == 0) return false;
        result = ::SendMessageW(reinterpret_cast<HWND>(lParam), kReflectBase + message, wParam, lParam);
        return true;
    default:
        return false;
    }
}

bool CUIManager::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Pre-filters run first, on a copy of the list. Any key press turns keyboard cues on, and Tab
    // is consumed to move focus, backward when Shift is held.
    const std::vector<IMessageFilterUI*> filters = preFilters_;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        const LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
        if (!handled) continue;
        result = answer;
        return true;
    }
    switch (message) {
    case WM_KEYDOWN:
        SetKeyboardCues(true);
        if (wParam != VK_TAB) return false;
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    case WM_SYSKEYDOWN:
        // SendEvent ignores a null focus.
        SendEvent(focus_, EventSysKey, wParam, lParam);
        return false;
    case WM_SYSCHAR:
        return OnSysChar(wParam);
    default:
        return false;
    }
}

bool CUIManager::TranslateAccelerators(MSG* message)
{
    // The first translator to accept a message stops the search.
    const std::vector<ITranslateAccelerator*> translators = translators_;
    for (ITranslateAccelerator* translator : translators) {
        if (translator->TranslateAccelerator(message)) return true;
    }
    return false;
}

bool CUIManager::PreTranslate(MSG* message)
{
    // The process list is copied, so managers created or destroyed by a handler do not break the
    // loop. A top-level window is handled by the first manager of that exact window. A native
    // child's message goes first to the newest manager whose window is it or contains it, then to
    // older ones, until one handles it.
    const bool child = (::GetWindowLongPtrW(message->hwnd, GWL_STYLE) & WS_CHILD) != 0;
    const std::vector<CUIManager*> managers = Managers();
    LRESULT result = 0;
    if (!child) {
        for (CUIManager* manager : managers) {
            if (manager->window_ != message->hwnd) continue;
            return manager->TranslateAccelerators(message) ||
                   manager->PreMessageHandler(message->message, message->wParam, message->lParam, result);
        }
        return false;
    }
    // A native child window: the newest manager whose window holds it first.
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
        CUIManager* manager = *it;
        if (manager->window_ != message->hwnd && !::IsChild(manager->window_, message->hwnd)) continue;
        if (manager->TranslateAccelerators(message)) return true;
        if (manager->PreMessageHandler(message->message, message->wParam, message->lParam, result)) return true;
    }
    return false;
}

} // namespace SkinUI
