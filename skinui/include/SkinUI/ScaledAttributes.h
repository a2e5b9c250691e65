#pragma once

#include <string>
#include <utility>
#include <vector>

namespace SkinUI {

// The attributes of a skin element whose values are in skin pixels, as last
// set: applied again when the window's scale changes.
class ScaledAttributes {
public:
    // Keeps the value, replacing an earlier one of the name.
    void Remember(const wchar_t* name, const wchar_t* value);

    // Calls apply(name, value) for each, in the order first set. Applying
    // may remember again: it runs over a copy.
    template <typename Apply>
    void ApplyEach(Apply apply) const
    {
        const auto attributes = attributes_;
        for (const auto& [name, value] : attributes) apply(name.c_str(), value.c_str());
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> attributes_;
};

} // namespace SkinUI
