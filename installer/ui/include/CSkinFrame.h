#pragma once

#include "SkinUI/ResourceSettings.h"
#include "SkinUI/WindowImplBase.h"
#include "SkinUI/WndShadow.h"

#include <memory>
#include <string>

// The base of the installer's windows: binds a skinned window to its skin
// file, gives it the drop shadow its skin describes, and makes Escape its
// close button.
class CSkinFrame : public SkinUI::WindowImplBase {
public:
    struct Record {
        SkinUI::SkinSource source = SkinUI::SkinSource::ZipResource;
        int resourceId = 0;
        std::wstring folder;
        std::wstring file;
        std::wstring className;
    };

    // A skin file of the archive in the program's resources, in a window
    // class named after the file without its extension.
    static Record InstallerRecord(const std::wstring& file);

    explicit CSkinFrame(Record record);
    ~CSkinFrame() override;

    // Escape clicks the close button when it shows; everything else goes to
    // the window base.
    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

protected:
    const wchar_t* GetWindowClassName() const override;
    std::wstring SkinFolder() const override;
    std::wstring SkinFile() const override;
    SkinUI::SkinSource ResourceType() const override;
    const wchar_t* ResourceId() const override;
    // Gives the window the style of a skinned frame, and its shadow.
    void InitWindow() override;
    // The shadow follows the new scale.
    void OnScaleChanged() override;

private:
    void AttachShadow();
    // The skin's shadow settings at the window's scale.
    void ApplyShadowLook();

    Record record_;
    std::unique_ptr<SkinUI::CWndShadow> shadow_;
};
