/*
 * Strips the `&` mnemonic marks from menu text, keeping one `&` for each doubled pair: "&Save &&
 * E&xit" becomes "Save & Exit".
 */
#include "vireo/platform/menu.hpp"

namespace vireo::platform {

std::string displayed_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

}  // namespace vireo::platform
