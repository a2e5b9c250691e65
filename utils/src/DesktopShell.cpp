/*
 * Opens a file as a double click would, but not with this process's own rights. It first asks the
 * desktop's shell in Explorer's process to execute the file, and when that fails it starts the
 * system's rundll32 helper under a restricted copy of this process's token. Open picks the path
 * and traces which one ran. ComRef and Variant release what was obtained, so every early return
 * cleans up.
 */
#include "Utils/DesktopShell.h"

#include "Utils/ComApartment.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <cwchar>

// The shell automation's method, not the API's wide-character macro.
#undef ShellExecute

namespace Utils {

namespace {

// The locally unique id of the change notification privilege, which every
// token keeps (SE_CHANGE_NOTIFY_PRIVILEGE of the driver kit's headers).
constexpr DWORD kChangeNotifyPrivilege = 23;

// One reference to a COM object, released with this.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (object_) object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    // Hands the address of the held pointer to a creating or querying call; each ComRef here is
    // filled once, since a pointer held before would be overwritten without Release.
    void** Put() { return reinterpret_cast<void**>(&object_); }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// A VARIANT cleared with this; a text one owns its string.
class Variant {
public:
    Variant() { ::VariantInit(&value_); }
    explicit Variant(const std::wstring& text) : Variant()
    {
        // Empty text leaves the variant VT_EMPTY, so an empty folder is passed as an empty
        // variant, not as an empty string.
        if (text.empty()) return;
        value_.vt = VT_BSTR;
        value_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    explicit Variant(int number) : Variant()
    {
        value_.vt = VT_I4;
        value_.lVal = number;
    }
    ~Variant() { ::VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT& Get() { return value_; }

private:
    VARIANT value_;
};

} // namespace

bool DesktopShell::OpenThroughDesktop(const std::wstring& file, const std::wstring& folder, int show)
{
    // The desktop's folder view, found among the shell's windows, leads to
    // the shell's automation object, which runs in Explorer's process.
    const ComApartment com;
    // Declared after com, so every ComRef of this function is released before com is destroyed;
    // CLSCTX_LOCAL_SERVER asks only for the out-of-process object.
    ComRef<IShellWindows> windows;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Put()))) {
        return false;
    }
    Variant location;
    Variant root;
    long window = 0;
    ComRef<IDispatch> desktop;
    // FindWindowSW returns S_FALSE, which is not a failure code, when no desktop window is found,
    // so only S_OK counts; the null check covers a success that hands back no object.
    if (windows->FindWindowSW(&location.Get(), &root.Get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              reinterpret_cast<IDispatch**>(desktop.Put())) != S_OK ||
        !desktop) {
        return false;
    }
    ComRef<IServiceProvider> provider;
    ComRef<IShellBrowser> browser;
    ComRef<IShellView> view;
    ComRef<IDispatch> background;
    ComRef<IShellFolderViewDual> folderView;
    ComRef<IDispatch> application;
    ComRef<IShellDispatch2> shell;
    // Each step needs the one before: the desktop's top-level browser gives its active view, whose
    // background object leads through its folder view to the Application object; || stops at the
    // first failure.
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider, provider.Put())) ||
        FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Put())) ||
        FAILED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.Put()))) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Put())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Put())) ||
        FAILED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.Put()))) ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Put()))) {
        return false;
    }
    // The file name goes as a BSTR freed by hand after the call; if allocation fails nothing is
    // run.
    BSTR name = ::SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
    if (!name) return false;
    Variant arguments;
    Variant directory(folder);
    Variant operation(std::wstring(L"open"));
    Variant showCommand(show);
    const HRESULT result =
        shell->ShellExecute(name, arguments.Get(), directory.Get(), operation.Get(), showCommand.Get());
    ::SysFreeString(name);
    return SUCCEEDED(result);
}

// Builds a restricted primary token from this process's token and starts rundll32 under it; true
// once that process has started, without waiting for it.
bool DesktopShell::OpenWithFewerRights(const std::wstring& file, const std::wstring& folder, int show)
{
    UniqueHandle own;
    if (!::OpenProcessToken(::GetCurrentProcess(),
                            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, own.Put())) {
        return false;
    }
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size)) return false;
    // Administrators goes in the list of SIDs to disable, so in the new token that group can only
    // deny access, never grant it.
    SID_AND_ATTRIBUTES denyOnly{admins, 0};
    // Every privilege but change notification goes: the flag says so, and
    // the list of them says it again where the flag is not supported (the
    // system ignores the list when it takes the flag).
    alignas(8) BYTE privilegeBuffer[1024];
    auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(privilegeBuffer);
    DWORD count = 0;
    // A token whose privileges do not fit the 1024-byte buffer makes this query fail; count stays
    // 0 and the DISABLE_MAX_PRIVILEGE flag alone removes them.
    if (::GetTokenInformation(own.Get(), TokenPrivileges, privileges, sizeof(privilegeBuffer), &size)) {
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID luid = privileges->Privileges[i].Luid;
            // Keeps every privilege except change notification, compacting the list in place;
            // count never passes i, so no entry is overwritten before it is read. Five privileges
            // including change notification leave count 4.
            if (luid.LowPart != kChangeNotifyPrivilege || luid.HighPart != 0) {
                privileges->Privileges[count++] = privileges->Privileges[i];
            }
        }
    }
    UniqueHandle token;
    if (!::CreateRestrictedToken(own.Get(), DISABLE_MAX_PRIVILEGE, 1, &denyOnly, count, privileges->Privileges, 0,
                                 nullptr, token.Put())) {
        return false;
    }
    // An elevated token's objects belong to the Administrators group, which
    // now only denies: they belong to the user instead, their default access
    // the user's and the system's. Then medium integrity, the level of the
    // user's own programs.
    alignas(8) BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    auto* user = reinterpret_cast<TOKEN_USER*>(userBuffer);
    if (!::GetTokenInformation(token.Get(), TokenUser, user, sizeof(userBuffer), &size)) return false;
    TOKEN_OWNER owner{user->User.Sid};
    ::SetTokenInformation(token.Get(), TokenOwner, &owner, sizeof(owner));
    BYTE localSystem[SECURITY_MAX_SID_SIZE];
    size = sizeof(localSystem);
    ::CreateWellKnownSid(WinLocalSystemSid, nullptr, localSystem, &size);
    alignas(8) BYTE aclBuffer[sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
    auto* acl = reinterpret_cast<ACL*>(aclBuffer);
    if (::InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION) &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user->User.Sid) &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, localSystem)) {
        TOKEN_DEFAULT_DACL dacl{acl};
        ::SetTokenInformation(token.Get(), TokenDefaultDacl, &dacl, sizeof(dacl));
    }
    BYTE medium[SECURITY_MAX_SID_SIZE];
    size = sizeof(medium);
    if (::CreateWellKnownSid(WinMediumLabelSid, nullptr, medium, &size)) {
        // SE_GROUP_INTEGRITY marks the SID as the integrity label; the length passed adds the
        // SID's size to the structure's, since the label points at the SID.
        TOKEN_MANDATORY_LABEL label{{medium, SE_GROUP_INTEGRITY}};
        ::SetTokenInformation(token.Get(), TokenIntegrityLevel, &label, sizeof(label) + size);
    }

    // The system's own helper runs the shell's opening in that process.
    wchar_t system32[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system32, MAX_PATH);
    wchar_t command[MAX_PATH + 2200];
    // A file name too long for the MAX_PATH + 2200 buffer makes FormatWide return -1 and this
    // function return false, as does a system folder name that fills MAX_PATH.
    if (length == 0 || length >= MAX_PATH ||
        Utils::FormatWide(command, sizeof(command) / sizeof(command[0]),
                          L"\"%ls\\rundll32.exe\" shell32.dll,ShellExec_RunDLL \"%ls\"", system32, file.c_str()) < 0) {
        return false;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    // An empty folder passes null, so the helper starts in this process's current folder; both
    // handles are closed at once because nothing waits for the helper.
    if (!::CreateProcessAsUserW(token.Get(), nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// An empty file name returns false at once. The desktop path is tried unless MELVANE_DESKTOP_SHELL
// reads exactly "none", which sends every call straight to the restricted process.
bool DesktopShell::Open(const std::wstring& file, const std::wstring& folder, int show)
{
    if (file.empty()) return false;
    wchar_t skip[8] = {};
    ::GetEnvironmentVariableW(L"MELVANE_DESKTOP_SHELL", skip, 8);
    if (std::wcscmp(skip, L"none") != 0 && OpenThroughDesktop(file, folder, show)) {
        TRACE(L"opened %ls through the desktop shell\r\n", file.c_str());
        return true;
    }
    if (OpenWithFewerRights(file, folder, show)) {
        TRACE(L"no desktop shell answered: %ls is opened with the administrator group deny-only and no "
              L"privileges\r\n", file.c_str());
        return true;
    }
    TRACE(L"no desktop shell answered and no restricted process could start (%lu): %ls is not opened\r\n",
          ::GetLastError(), file.c_str());
    return false;
}

} // namespace Utils
