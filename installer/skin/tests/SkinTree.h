#pragma once

#include <map>
#include <string>
#include <vector>

namespace SkinPackageTest {

// One skin file read through the toolkit's markup parser from the skin
// source that is set, as plain records: the Window element's attributes,
// the fonts, the language texts, and every control element in document
// order.
class SkinTree {
public:
    using Attributes = std::map<std::wstring, std::wstring>;

    struct Control {
        std::wstring element;          // as written, "Button"
        Attributes attributes;
        int parent = -1;               // index into controls, -1 at the top
        int childIndex = 0;            // position among its parent's controls
    };

    // false, with the parser's message in error, when the file cannot be read.
    bool Load(const wchar_t* fileName, std::wstring& error);

    const Attributes& Window() const { return window_; }
    const std::vector<Attributes>& Fonts() const { return fonts_; }
    // MultiLanguage texts by id.
    const std::map<std::wstring, std::wstring>& Texts() const { return texts_; }
    const std::vector<Control>& Controls() const { return controls_; }

    // The first control of that name, nullptr when there is none.
    const Control* Find(const std::wstring& name) const;
    // Its attribute, "" when not written.
    static std::wstring Attribute(const Control& control, const wchar_t* name);
    // The ancestor (or the control itself) whose parent is the named
    // container, and so the index of the page holding the control; -1 when
    // the control is not inside that container.
    int PageIn(const Control& control, const std::wstring& container) const;
    const Control* Parent(const Control& control) const;

private:
    Attributes window_;
    std::vector<Attributes> fonts_;
    std::map<std::wstring, std::wstring> texts_;
    std::vector<Control> controls_;
};

} // namespace SkinPackageTest
