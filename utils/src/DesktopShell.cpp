#include "Utils/DesktopShell.h"

#include "Utils/ComApartment.h"
#include "Utils/Trace.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shellapi.h>

// The shell automation's method, not the API's wide-character macro.
#undef ShellExecute

namespace Utils {

namespace {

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
    ComRef<IShellWindows> windows;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Put()))) {
        return false;
    }
    Variant location;
    Variant root;
    long window = 0;
    ComRef<IDispatch> desktop;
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
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider, provider.Put())) ||
        FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Put())) ||
        FAILED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.Put()))) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Put())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Put())) ||
        FAILED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.Put()))) ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Put()))) {
        return false;
    }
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

bool DesktopShell::Open(HWND owner, const std::wstring& file, const std::wstring& folder, int show)
{
    if (file.empty()) return false;
    if (OpenThroughDesktop(file, folder, show)) {
        TRACE(L"opened %ls through the desktop shell\r\n", file.c_str());
        return true;
    }
    TRACE(L"no desktop shell answered: %ls is opened with the installer's own rights\r\n", file.c_str());
    const HINSTANCE result =
        ::ShellExecuteW(owner, L"open", file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), show);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace Utils
