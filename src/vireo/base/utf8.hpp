#pragma once
// UTF-8 checked and repaired, with one policy everywhere: each maximal
// ill-formed subsequence (the longest run of bytes that starts a valid
// sequence but does not finish it, or else a single byte) becomes one
// U+FFFD, as the Encoding standard's decoder and browsers read bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace vireo::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence that starts at `bytes[i]`, when it is well
// formed there: 0 for a byte that starts no sequence or a sequence cut short
// or broken; `*valid` (when given) is how many bytes of it were valid.
inline std::size_t sequence_at(std::string_view bytes, std::size_t i,
                               std::size_t* valid = nullptr) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (valid) *valid = 1;
    if (lead < 0x80) return 1;
    // The length, and the range allowed for the second byte: the narrower
    // ranges leave out overlong forms, surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    std::size_t good = 1;
    while (good < length && i + good < bytes.size()) {
        const unsigned char c = at(i + good);
        if (c < (good == 1 ? low : 0x80) || c > (good == 1 ? high : 0xBF)) break;
        ++good;
    }
    if (valid) *valid = good;
    return good == length ? length : 0;
}

// How many bytes from the start are well-formed UTF-8 (all of them for valid
// text).
inline std::size_t valid_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequence_at(bytes, i);
        if (length == 0) break;
        i += length;
    }
    return i;
}

// Appends `bytes` to `out`, each maximal ill-formed subsequence as U+FFFD.
inline void append_lossy(std::string& out, std::string_view bytes) {
    std::size_t i = valid_prefix(bytes);
    out.append(bytes.substr(0, i));
    while (i < bytes.size()) {
        std::size_t valid = 0;
        const std::size_t length = sequence_at(bytes, i, &valid);
        if (length != 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(kReplacement);
            i += valid;
        }
    }
}

inline std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_lossy(out, bytes);
    return out;
}

}  // namespace vireo::utf8
