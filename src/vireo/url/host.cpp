/*
 * Turns the host part of a URL into its normal text form, and provides the percent-encoding used
 * along the way. parse_host() picks the path: brackets lead to the IPv6 parser, an opaque host is
 * checked and encoded, and other input becomes an ASCII domain, which is read as IPv4 when its
 * last label looks like a number. Plain ASCII is lower-cased by table; other text and "xn--"
 * labels go through ICU. Results are appended to `out`, so functions note its former length where
 * they must take text back.
 */
#include "vireo/url/host.hpp"

#include <unicode/uidna.h>

#include <array>
#include <climits>
#include <cstring>

#include "vireo/base/utf8.hpp"

namespace vireo::url::detail {

namespace {

// ---- Percent-encode sets ---------------------------------------------------

constexpr std::uint8_t bit(EncodeSet set) {
    // Each set owns one bit of a byte, so the enumerator values must stay below 8.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

// Records for each byte value the sets that encode it. Larger sets build on smaller ones: '#' is
// in query and therefore in special_query, path and userinfo, but not in fragment.
constexpr std::array<std::uint8_t, 256> make_encode_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        // Everything from 0x7F up counts as a control here and this test feeds every set, so the
        // bytes of non-ASCII UTF-8 text are always encoded.
        const bool c0 = c < 0x20 || c > 0x7E;
        const bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        const bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        const bool special_query = query || c == '\'';
        const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
        const bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                              (c >= '[' && c <= '^') || c == '|';
        std::uint8_t bits = 0;
        if (c0) bits |= bit(EncodeSet::c0_control);
        if (fragment) bits |= bit(EncodeSet::fragment);
        if (query) bits |= bit(EncodeSet::query);
        if (special_query) bits |= bit(EncodeSet::special_query);
        if (path) bits |= bit(EncodeSet::path);
        if (userinfo) bits |= bit(EncodeSet::userinfo);
        table[c] = bits;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kEncode = make_encode_table();
constexpr char kHex[] = "0123456789ABCDEF";

// ---- Small character classes -----------------------------------------------

bool is_forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// '%' is included because this runs after decoding: a percent sign still present then fails the
// domain.
bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// How the ASCII fast path of domain parsing treats each byte.
enum DomainByte : std::uint8_t { keep, lower, forbidden, slow };

// The forbidden bytes must match is_forbidden_domain() for ASCII, since parse_host() skips that
// check on its fast path. Only '%' differs: it is slow instead of forbidden, as it may begin an
// escape for an allowed character.
constexpr std::array<std::uint8_t, 256> make_domain_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        DomainByte kind = keep;
        if (c >= 0x80 || c == '%') {
            kind = slow;  // needs decoding or IDNA
        } else if (c <= 0x20 || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' ||
                   c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
                   c == '|' || c == 0x7F) {
            kind = forbidden;
        } else if (c >= 'A' && c <= 'Z') {
            kind = lower;
        }
        table[c] = kind;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDomainByte = make_domain_table();

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned char ascii_lower(unsigned char c) {
    // The range test is needed because setting 0x20 suits letters only: 'A' (0x41) becomes 'a'
    // (0x61), but '[' (0x5B) would become '{' (0x7B).
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

bool is_ascii(std::string_view s) {
    for (const char byte : s) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x80) return false;
    }
    return true;
}

// True when some dot-separated label starts with "xn--" in any case.
bool has_ace_label(std::string_view s) {
    std::size_t start = 0;
    // After a trailing dot `start` equals the size; the length test then fails and the search
    // finds no further dot, which ends the loop.
    while (start <= s.size()) {
        if (s.size() - start >= 4 && ascii_lower(static_cast<unsigned char>(s[start])) == 'x' &&
            ascii_lower(static_cast<unsigned char>(s[start + 1])) == 'n' && s[start + 2] == '-' &&
            s[start + 3] == '-') {
            return true;
        }
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return false;
}

// ---- IPv4 -------------------------------------------------------------------

// Values above 2^32 are clamped: any of them is too large for every use.
constexpr std::uint64_t kIpv4Clamp = (std::uint64_t{1} << 32) + 1;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. An empty
// text after the prefix ("0x") is zero.
bool parse_ipv4_number(std::string_view s, std::uint64_t& value) {
    // "0x1F" gives 31 and "017" gives 15, while "08" fails because 8 is no octal digit. A lone "0"
    // is too short for either prefix and is read as decimal.
    if (s.empty()) return false;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t v = 0;
    for (const char byte : s) {
        const auto c = static_cast<unsigned char>(byte);
        int d = -1;
        if (radix == 16) {
            d = hex_value(c);
        } else if (c >= '0' && c < '0' + radix) {
            d = c - '0';
        }
        if (d < 0) return false;
        v = v * radix + static_cast<unsigned>(d);
        // Clamping in each round keeps the next multiplication within 64 bits however long the
        // text is, while the remaining digits are still checked.
        if (v > kIpv4Clamp) v = kIpv4Clamp;
    }
    value = v;
    return true;
}

// Decides whether a domain must be a valid IPv4 address. A last label made of digits counts even
// if the number parser would refuse it: "a.08" returns true, so parse_host() fails it instead of
// accepting it as a domain. One trailing dot is ignored.
bool ends_in_number(std::string_view s) {
    if (s.empty()) return false;
    if (s.back() == '.') s.remove_suffix(1);
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (!last.empty()) {
        bool digits = true;
        for (const char byte : last) {
            const auto c = static_cast<unsigned char>(byte);
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
        }
        if (digits) return true;
    }
    std::uint64_t ignored = 0;
    return parse_ipv4_number(last, ignored);
}

// Accepts one to four parts, where the last fills all the bytes the others leave. "1.258" has two
// parts: 258 covers the low three bytes and 1 the top one, which gives 1.0.1.2.
bool parse_ipv4(std::string_view s, std::uint32_t& address) {
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    std::uint64_t numbers[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        // Tested before the part is read, so a fifth part cannot be written past the end of
        // `numbers`.
        if (count == 4) return false;
        const std::size_t dot = s.find('.', start);
        const std::string_view part =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty part, as in "1..2", fails in the number parser.
        if (!parse_ipv4_number(part, numbers[count])) return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return false;
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part has 5 - count bytes: one part must be below 2^32, the last of four below 2^8.
    // The clamped value is above even the largest of these limits.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
    std::uint64_t v = last;
    for (std::size_t i = 0; i + 1 < count; ++i) v += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(v);
    return true;
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned n = (address >> shift) & 0xFF;
        if (n >= 100) out.push_back(static_cast<char>('0' + n / 100));
        // The test looks at the whole number, not at the tens digit, so 105 keeps its middle zero.
        if (n >= 10) out.push_back(static_cast<char>('0' + (n / 10) % 10));
        out.push_back(static_cast<char>('0' + n % 10));
        if (shift) out.push_back('.');
    }
}

// ---- IPv6 -------------------------------------------------------------------

bool parse_ipv6(std::string_view s, std::uint16_t (&address)[8]) {
    for (auto& piece : address) piece = 0;
    const std::size_t n = s.size();
    std::size_t p = 0;
    // `piece_index` is the next 16-bit piece to write. `compress` is the index just after the gap
    // left by "::", or -1 while none has been seen.
    int piece_index = 0;
    int compress = -1;
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(s[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        // The skipped piece stays zero, so "::" stands for at least one zero piece.
        compress = ++piece_index;
    }
    while (at(p) != -1) {
        // More text after eight pieces is an error, and stopping here also keeps the writes below
        // within the array.
        if (piece_index == 8) return false;
        if (at(p) == ':') {
            // A second "::" would leave the lengths of the two gaps open, so it is refused.
            if (compress != -1) return false;
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && hex_value(static_cast<unsigned char>(at(p))) >= 0) {
            value =
                value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return false;
            // The dot shows that the digits just read were decimal, not hexadecimal, so they are
            // read again from their start.
            p -= static_cast<std::size_t>(length);
            // The dotted form fills two pieces, so it can begin at piece 6 at the latest.
            if (piece_index > 6) return false;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (at(p) < '0' || at(p) > '9') return false;
                while (at(p) >= '0' && at(p) <= '9') {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A zero followed by another digit is a leading zero, which is not
                        // allowed: "0" passes and "01" fails.
                        return false;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return false;
                    ++p;
                }
                // Two decimal numbers share one piece: 192 and then 168 give 0xC0 * 0x100 + 0xA8 =
                // 0xC0A8. This relies on the pieces having been zeroed at the start.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return false;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end is an error. The second colon of a "::" is left for the
            // next round of the loop.
            if (at(p) == -1) return false;
        } else if (at(p) != -1) {
            // Besides foreign characters this refuses a fifth hexadecimal digit, since the loop
            // above stops after four.
            return false;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces written after the gap to the end of the address, last one first. For "::1",
    // `compress` is 1 and `piece_index` 2, so one swap exchanges pieces 7 and 1, and the 1 ends up
    // in piece 7.
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return false;
    }
    return true;
}

void serialize_ipv6(const std::uint16_t (&address)[8], std::string& out) {
    // The first longest run of two or more zero pieces is compressed.
    int best_start = -1;
    // Starting at 1 makes a run of two the shortest that can win, and the strict comparison below
    // keeps the earlier of two equal runs.
    int best_len = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    out.push_back('[');
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // The piece before the run has already written its own colon, so one more completes
            // the "::"; a run at the very start has to write both.
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 0xF;
            // Leading zeros are left out, so 0x0DB8 becomes "db8"; the last digit is written in
            // any case, so that a zero piece still shows as "0".
            if (d || started || shift == 0) {
                out.push_back("0123456789abcdef"[d]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

// ---- IDNA -------------------------------------------------------------------

const UIDNA* uts46() {
    // Opened on first use and kept for the life of the process. The language makes this
    // initialization safe for threads that arrive together. A failure is remembered as null, and
    // icu_run() then returns false on each call.
    static const UIDNA* const instance = [] {
        UErrorCode error = U_ZERO_ERROR;
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &error);
        return U_FAILURE(error) ? nullptr : idna;
    }();
    return instance;
}

// Errors that ICU reports but that the URL rules switch off: hyphen
// placement (CheckHyphens) and DNS lengths (VerifyDnsLength).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One ToASCII run. `errors` receives ICU's error bits.
bool icu_run(std::string_view domain, std::string& out, std::uint32_t& errors) {
    const UIDNA* idna = uts46();
    // The size limit keeps the cast to int32_t below within range.
    if (!idna || domain.size() > INT32_MAX / 8) return false;
    char stack[256];
    char* dest = stack;
    std::string heap;
    int32_t capacity = sizeof stack;
    // The first try uses the stack buffer. If ICU reports an overflow, it also gives the length it
    // needs, and the second try runs with a heap buffer of that size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), dest,
                                   capacity, &info, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            heap.resize(static_cast<std::size_t>(length) + 1);
            dest = heap.data();
            capacity = static_cast<int32_t>(heap.size());
            continue;
        }
        if (U_FAILURE(error) || length < 0) return false;
        // The text is appended even when error bits remain, so the caller has to look at `errors`
        // as well as at the return value.
        errors = static_cast<std::uint32_t>(info.errors) & ~kIgnoredIdnaErrors;
        out.append(dest, static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

bool icu_to_ascii(std::string_view domain, std::string& out) {
    const std::size_t mark = out.size();
    std::uint32_t errors = 0;
    if (!icu_run(domain, out, errors)) return false;
    if (errors == UIDNA_ERROR_BIDI) {
        // ICU applies the Bidi rule to every label of a domain that holds a
        // right-to-left label, so "1.\u064A" fails on its "1". The URL rules
        // accept a label without right-to-left characters next to one with
        // them: check each label of the mapped result on its own instead.
        const std::string mapped = out.substr(mark);
        // The label results are written over the same stretch of `out`, which is why `mapped` is a
        // copy. Empty labels are not run through ICU, but their dots are kept.
        out.resize(mark);
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = mapped.find('.', start);
            const std::string_view label = std::string_view(mapped).substr(
                start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!label.empty()) {
                std::uint32_t label_errors = 0;
                if (!icu_run(label, out, label_errors) || label_errors != 0) return false;
            }
            if (dot == std::string::npos) break;
            out.push_back('.');
            start = dot + 1;
        }
    } else if (errors != 0) {
        return false;
    }
    // A domain can map to nothing, for example one that holds only soft hyphens, and that counts
    // as failure.
    return out.size() > mark;
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------

bool in_encode_set(EncodeSet set, unsigned char c) { return (kEncode[c] & bit(set)) != 0; }

// A byte in the set becomes three characters with upper-case digits: a space in the query set
// gives "%20".
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    if (kEncode[c] & bit(set)) {
        const char buf[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
        out.append(buf, 3);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

// Unencoded stretches are copied in one go: `run` marks where the current one begins, and the last
// is appended after the loop. `in` must not refer to the text of `out`, which may move as it
// grows.
void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
    const std::uint8_t mask = bit(set);
    std::size_t run = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (kEncode[c] & mask) {
            out.append(in.data() + run, i - run);
            const char buf[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
            out.append(buf, 3);
            run = i + 1;
        }
    }
    out.append(in.data() + run, in.size() - run);
}

// A false result means `out` was not touched and the caller should go on with `in` itself.
bool repair_utf8(std::string_view in, std::string& out) {
    // Most input is ASCII or valid UTF-8, and is left as it is.
    if (utf8::valid_prefix(in) == in.size()) return false;
    out.reserve(out.size() + in.size() + 8);
    utf8::append_lossy(out, in);
    return true;
}

// Forbidden characters are not looked for here; parse_host() checks the result for them. An empty
// domain fails.
bool domain_to_ascii(std::string_view domain, std::string& out) {
    if (is_ascii(domain) && !has_ace_label(domain)) {
        // Without STD3 rules every ASCII code point maps to itself or its
        // lower case, so ICU would only lower-case this.
        if (domain.empty()) return false;
        const std::size_t mark = out.size();
        out.resize(mark + domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            out[mark + i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(domain[i])));
        }
        return true;
    }
    return icu_to_ascii(domain, out);
}

// On HostKind::none `out` may be left with extra text after its former end, so a caller that goes
// on using it must cut it back.
HostKind parse_host(std::string_view input, bool opaque, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return HostKind::none;
        std::uint16_t address[8];
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return HostKind::none;
        serialize_ipv6(address, out);
        return HostKind::ipv6;
    }
    if (opaque) {
        if (input.empty()) return HostKind::empty;
        for (const char byte : input) {
            const auto c = static_cast<unsigned char>(byte);
            // '%' is not forbidden here and the c0_control set does not encode it, so escapes in
            // an opaque host stay as written.
            if (is_forbidden_host(c)) return HostKind::none;
        }
        append_encoded(out, input, EncodeSet::c0_control);
        return HostKind::opaque;
    }
    if (input.empty()) return HostKind::none;

    const std::size_t mark = out.size();
    // Fast path: ASCII without percent signs or "xn--" labels maps to its
    // lower case, and a forbidden code point in it stays to fail the host.
    bool fast = true;
    // The bytes are written straight into `out`; `dest` holds only until the next resize.
    out.resize(mark + input.size());
    char* dest = out.data() + mark;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        const std::uint8_t kind = kDomainByte[c];
        if (kind == keep) {
            dest[i] = static_cast<char>(c);
        } else if (kind == lower) {
            dest[i] = static_cast<char>(c | 0x20);
        } else if (kind == forbidden) {
            return HostKind::none;
        } else {
            // What was written so far is dropped below and the whole input starts again on the
            // slow path, where forbidden bytes are looked for at the end.
            fast = false;
            break;
        }
    }
    // An "xn--" label is plain ASCII but still has to be checked by ICU.
    if (fast && has_ace_label(std::string_view(dest, input.size()))) fast = false;
    if (!fast) out.resize(mark);

    if (fast) {
        // Nothing left to check but the number forms below.
    } else if (input.find('%') == std::string_view::npos) {
        if (!domain_to_ascii(input, out)) return HostKind::none;
    } else {
        std::string decoded;
        decoded.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            const auto c = static_cast<unsigned char>(input[i]);
            int hi = 0, lo = 0;
            // Both digits must be present. A percent sign without them is copied as it is and
            // later fails the domain check.
            if (c == '%' && i + 2 < input.size() &&
                (hi = hex_value(static_cast<unsigned char>(input[i + 1]))) >= 0 &&
                (lo = hex_value(static_cast<unsigned char>(input[i + 2]))) >= 0) {
                decoded.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                decoded.push_back(static_cast<char>(c));
            }
        }
        std::string repaired;
        // `domain` only views one of the two strings, so both must live until the conversion is
        // done.
        const std::string_view domain =
            repair_utf8(decoded, repaired) ? std::string_view(repaired) : decoded;
        if (!domain_to_ascii(domain, out)) return HostKind::none;
    }

    const std::string_view ascii(out.data() + mark, out.size() - mark);
    // Decoding can bring in characters the raw input did not show: "a%2Fb" becomes "a/b" and is
    // refused here. The fast path has already tested its bytes by table.
    if (!fast) {
        for (const char byte : ascii) {
            const auto c = static_cast<unsigned char>(byte);
            if (is_forbidden_domain(c)) return HostKind::none;
        }
    }
    // There is no way back to a domain from here: "1.2.3.4.5" ends in a number but is no address,
    // so the host fails.
    if (ends_in_number(ascii)) {
        std::uint32_t address = 0;
        if (!parse_ipv4(ascii, address)) return HostKind::none;
        out.resize(mark);
        serialize_ipv4(address, out);
        return HostKind::ipv4;
    }
    return HostKind::domain;
}

}  // namespace vireo::url::detail
