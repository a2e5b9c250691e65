#pragma once

#include "SkinUI/ImageDrawSpec.h"
#include "SkinUI/LabelUI.h"

#include <memory>
#include <string>
#include <vector>

namespace SkinUI {

class CEditWnd;

// A single-line text field. Drawn like a label while idle; while it is
// being edited a native EDIT window lies over it.
class CEditUI : public CLabelUI {
public:
    static constexpr const wchar_t* kTipValueAttribute = L"__IsTipValue__";

    CEditUI();
    ~CEditUI() override;

    const wchar_t* ClassName() const override;
    void* CastTo(const wchar_t* name) override;
    UINT GetControlFlags() const override;
    HWND GetNativeWindow() const override;
    void SetText(const std::wstring& text) override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void SetParentVisible(bool visible) override;
    void HandleEvent(ControlEvent& event) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    SIZE Measure(SIZE available) override;
    void ListImages(std::vector<ImageDrawSpec*>& shown) override;
    void PaintStateImages(HDC dc) override;
    void PaintTextContent(HDC dc) override;
    // A field's text is its value, not its name: the name is its tooltip or
    // "accname", as a label beside it says.
    std::wstring GetAccessibleName() const override;
    std::wstring GetAccessibleValue() const override;
    LONG GetAccessibleState() const override;

    int GetMaxChar() const { return maxChar_; }
    void SetMaxChar(int maxChar);
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool IsPassword() const { return password_; }
    void SetPassword(bool password);
    wchar_t GetPasswordChar() const { return passwordChar_; }
    bool IsNumberOnly() const { return numberOnly_; }
    void SetNumberOnly(bool numberOnly);
    bool IsAutoSelectAll() const { return autoSelectAll_; }
    void SetAutoSelectAll(bool autoSelectAll) { autoSelectAll_ = autoSelectAll; }
    const std::wstring& GetTipValue() const { return tipValue_; }
    void SetTipValue(const std::wstring& tip);
    DWORD GetTipValueColor() const { return tipColor_; }
    DWORD GetNativeBkColor() const { return nativeBkColor_; }
    DWORD GetNativeTextColor() const { return nativeTextColor_; }

    // Where the native window goes: the text rectangle, one line high in
    // the middle, cut by every ancestor.
    RECT NativeRect();

protected:
    LONG AccessibleRole() const override;

private:
    friend class CEditWnd;

    bool IsShowingTip() const;
    void StartEditing();
    // Copies the native text back and closes the native window.
    void EndEditing();
    // From the native window.
    void OnNativeTextChanged(const std::wstring& text);
    void OnNativeReturn();
    void OnNativeFocusLost();

    std::unique_ptr<CEditWnd> window_;
    UINT state_ = 0;   // CButtonUI::kHot while the pointer is over the field
    int maxChar_ = 255;
    bool readOnly_ = false;
    bool password_ = false;
    wchar_t passwordChar_ = L'*';
    bool numberOnly_ = false;
    bool autoSelectAll_ = false;
    std::wstring tipValue_;
    DWORD tipColor_ = 0;
    DWORD nativeBkColor_ = 0xFFFFFFFF;
    DWORD nativeTextColor_ = 0;
    ImageDrawSpec normalImage_;
    ImageDrawSpec hotImage_;
    ImageDrawSpec focusedImage_;
    ImageDrawSpec disabledImage_;
};

} // namespace SkinUI
