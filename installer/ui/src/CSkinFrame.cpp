/*
 * Base for the installer's skinned windows. It keeps a Record saying where the skin comes from and
 * hands those values to the skin library through the accessors. InitWindow strips the system frame
 * and topmost style. When the skin's showshadow attribute is true, it attaches a shadow set up
 * from further custom attributes, and OnScaleChanged reapplies those so sizes follow the display
 * scale. MessageHandler turns Escape into activating the close button.
 */
#include "CSkinFrame.h"

#include "InstallerResourceIds.h"
#include "SkinUI/AttributeValues.h"

#include <algorithm>
#include <cwchar>
#include <utility>

// The class name is the file name without its extension, so MessageBox1Wnd.xml gives
// MessageBox1Wnd. A name without a dot is kept whole, because rfind's npos makes substr take
// everything.
CSkinFrame::Record CSkinFrame::InstallerRecord(const std::wstring& file)
{
    Record record;
    record.source = SkinUI::SkinSource::ZipResource;
    record.resourceId = IDR_MELVANE_SKIN_ARCHIVE;
    record.file = file;
    record.className = file.substr(0, file.rfind(L'.'));
    return record;
}

CSkinFrame::CSkinFrame(Record record) : record_(std::move(record)) {}

CSkinFrame::~CSkinFrame() = default;

const wchar_t* CSkinFrame::GetWindowClassName() const
{
    return record_.className.c_str();
}

std::wstring CSkinFrame::SkinFolder() const
{
    return record_.folder;
}

std::wstring CSkinFrame::SkinFile() const
{
    return record_.file;
}

SkinUI::SkinSource CSkinFrame::ResourceType() const
{
    return record_.source;
}

// The numeric id becomes the pointer-form resource name that Win32 resource calls take.
const wchar_t* CSkinFrame::ResourceId() const
{
    return MAKEINTRESOURCEW(record_.resourceId);
}

void CSkinFrame::InitWindow()
{
    // The skin draws the whole window: no system frame, no maximizing, and
    // never above other programs' windows.
    const LONG style = static_cast<LONG>(::GetWindowLongPtrW(window_, GWL_STYLE));
    ::SetWindowLongPtrW(window_, GWL_STYLE,
                        (style & ~(WS_BORDER | WS_DLGFRAME | WS_MAXIMIZEBOX)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ::SetWindowLongPtrW(window_, GWL_EXSTYLE, ::GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~WS_EX_TOPMOST);
    const std::wstring* show = manager_.Resources().GetCustomAttribute(L"showshadow");
    // Case is ignored, and any other value or a missing attribute means no shadow.
    if (show != nullptr && ::lstrcmpiW(show->c_str(), L"true") == 0)
        AttachShadow();
}

void CSkinFrame::AttachShadow()
{
    auto shadow = std::make_unique<SkinUI::CWndShadow>();
    // If creation fails, shadow_ stays empty and OnScaleChanged does nothing.
    if (!shadow->Create(window_))
        return;
    shadow_ = std::move(shadow);
    ApplyShadowLook();
}

void CSkinFrame::OnScaleChanged()
{
    if (shadow_)
        ApplyShadowLook();
}

void CSkinFrame::ApplyShadowLook()
{
    const SkinUI::CResourceTables& resources = manager_.Resources();
    const SkinUI::CDisplayScale& scale = manager_.GetScale();
    // Parses a base-10 attribute into value and reports whether the attribute exists; text without
    // digits gives 0.
    auto number = [&resources](const wchar_t* name, int& value) {
        const std::wstring* text = resources.GetCustomAttribute(name);
        if (text != nullptr)
            value = static_cast<int>(std::wcstol(text->c_str(), nullptr, 10));
        return text != nullptr;
    };
    auto rect = [&resources](const wchar_t* name) {
        const std::wstring* text = resources.GetCustomAttribute(name);
        return text != nullptr ? SkinUI::ParseRect(text->c_str()) : RECT{};
    };
    // Sizes in skin pixels, scaled within what the shadow accepts; a value
    // the shadow refuses stays refused.
    auto scaled = [&scale](int value, int low, int high) {
        // If scale.Apply turns 18 into 27, the result is clamped to 20. An unscaled 25 is already
        // out of range, so it passes unchanged and the shadow refuses it.
        return value < low || value > high ? value : std::clamp(scale.Apply(value), low, high);
    };

    if (const std::wstring* image = resources.GetCustomAttribute(L"shadowimage"))
        shadow_->SetImage(*image, rect(L"shadowholeoffset"), rect(L"shadowcorner"));
    // value is reused, and each setter runs only when its attribute exists, so the shadow keeps
    // its own setting otherwise.
    int value = 0;
    if (number(L"shadowsize", value))
        shadow_->SetSize(scaled(value, -20, 20));
    if (number(L"shadowsharpness", value))
        shadow_->SetSharpness(scaled(value, 0, 20));
    if (number(L"shadowdarkness", value))
        shadow_->SetDarkness(value);
    if (resources.GetCustomAttribute(L"shadowposition") != nullptr) {
        const RECT position = rect(L"shadowposition");
        // Only left and top of the rect are used, as the x and y offsets.
        shadow_->SetPosition(scaled(position.left, -20, 20), scaled(position.top, -20, 20));
    }
    if (const std::wstring* colour = resources.GetCustomAttribute(L"shadowcolor"))
        shadow_->SetColor(SkinUI::ParseColor(colour->c_str()));
}

LRESULT CSkinFrame::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        // Escape is the close button where the page shows one, with all that
        // its click does; where it has none (installing) Escape does nothing.
        SkinUI::CControlUI* close = manager_.FindControl(L"closebtn");
        if (close != nullptr && close->IsVisible() && close->IsEnabled()) close->CanActivate();
        // Escape is consumed either way, so it never reaches the base handler.
        handled = true;
        return 0;
    }
    return WindowImplBase::MessageHandler(message, wParam, lParam, handled);
}
