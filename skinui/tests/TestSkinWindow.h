#pragma once

#include "SkinUI/WindowImplBase.h"

#include <string>

namespace SkinUITest {

// A skinned window whose skin is a file of the windows.7z archive held as
// "ZIPRES" resource 149 of the test program; "TestButton" elements become
// controls of the class "Button".
class TestSkinWindow : public SkinUI::WindowImplBase {
public:
    explicit TestSkinWindow(const wchar_t* skinFile);
    ~TestSkinWindow() override;

    static constexpr UINT kTimedOut = 99;
    // ShowModal, closed with kTimedOut when nothing closes it within the bound.
    UINT ShowModalBounded(UINT boundMs = 10000);
    // Handles "click" from closebtn in a map of its own.
    void MapCloseButton();
    void SaveScreenshot(const std::wstring& name);

    bool initialized = false;
    int enterSeen = 0;
    int closeClicks = 0;
    int firstFrames = 0;

protected:
    const wchar_t* GetWindowClassName() const override;
    std::wstring SkinFolder() const override;
    std::wstring SkinFile() const override;
    SkinUI::SkinSource ResourceType() const override;
    const wchar_t* ResourceId() const override;
    void InitWindow() override;
    void OnFirstFrame() override { ++firstFrames; }
    SkinUI::CControlUI* CreateControl(const wchar_t* className) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    std::wstring skinFile_;
};

} // namespace SkinUITest
