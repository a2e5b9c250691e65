/*
 * Keeps one value per attribute name in insertion order; remembering a known name again overwrites
 * its value in place.
 */
#include "SkinUI/ScaledAttributes.h"

namespace SkinUI {

void ScaledAttributes::Remember(const wchar_t* name, const wchar_t* value)
{
    for (auto& [known, text] : attributes_) {
        if (known == name) {
            text = value;
            return;
        }
    }
    attributes_.emplace_back(name, value);
}

} // namespace SkinUI
