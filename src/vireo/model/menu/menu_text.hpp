/*
 * Byte-by-byte case and whitespace helpers.
 */
#pragma once
// Small text helpers the menu sources share.

#include <cctype>
#include <string>
#include <string_view>

namespace vireo::model::menu::text {

inline std::string upper(std::string_view text) {
    std::string out(text);
    // The cast matters: toupper has undefined behaviour for negative char values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

inline std::string trim(std::string text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
    // Text of nothing but spaces is already empty by now, so substr(0) returns an empty string.
    std::size_t start = 0;
    while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

}  // namespace vireo::model::menu::text
