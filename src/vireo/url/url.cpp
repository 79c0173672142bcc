/*
 * Turns URL text into a Url, which keeps one serialised string and 32-bit offsets into it, and
 * answers questions about a finished Url. parse calls UrlBuilder::run, which cleans the input,
 * walks it with a state machine and fills a Record; finish then writes the Record out in order and
 * notes where each part begins and ends. The Record is one per thread and is cleared at the start
 * of each run, so nothing from it may be relied on between calls. The accessors cut their answers
 * out of the string by offset, while the origin functions parse the path of a blob URL again to
 * find the URL inside it.
 */
#include "vireo/url/url.hpp"

#include <array>
#include <cstddef>
#include <cstring>

#include "vireo/url/host.hpp"

namespace vireo::url {

namespace {

using detail::append_encoded;
using detail::EncodeSet;

// Scheme classification; `other` is zero so that a default Url is a
// non-special one.
enum SchemeKind : std::uint8_t { other = 0, http, https, ws, wss, ftp, file };

// Expects a lower-case scheme, which run ensures by folding the letters first. Switching on the
// length leaves at most two comparisons; an unknown or empty scheme is `other`, meaning
// non-special.
SchemeKind classify_scheme(std::string_view s) {
    switch (s.size()) {
        case 2:
            if (s == "ws") return ws;
            break;
        case 3:
            if (s == "wss") return wss;
            if (s == "ftp") return ftp;
            break;
        case 4:
            if (s == "http") return http;
            if (s == "file") return file;
            break;
        case 5:
            if (s == "https") return https;
            break;
        default:
            break;
    }
    return other;
}

// The value for schemes without a default is one above the largest port. A parsed port therefore
// never compares equal to it and is kept, and port_or_default can recognise it with a single range
// check.
std::uint32_t default_port(std::uint8_t kind) {
    switch (kind) {
        case http:
        case ws:
            return 80;
        case https:
        case wss:
            return 443;
        case ftp:
            return 21;
        default:
            return 0x10000;  // none: no real port equals it
    }
}

// Takes an int because run passes the result of at(), where -1 marks a position outside the input.
// That marker fails both ranges, so callers need no separate end test.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Accepts both "C:" and "C|". The second spelling occurs in input only as an alternative; the path
// state rewrites it to the colon form when it is the first segment of a file path.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

// The stricter test, for paths that are already serialised, where the drive has been rewritten
// with a colon.
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// Looks at the rest of the input, not at one segment, so the two characters must be followed by
// the end or a delimiter: "C|/x" and "C|" match, "C|x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Matches the three characters "%2e" or "%2E" at index i. The length test comes first so that the
// reads after it stay in bounds.
bool is_dot_2e(std::string_view s, std::size_t i) {
    return s.size() >= i + 3 && s[i] == '%' && s[i + 1] == '2' &&
           (s[i + 2] == 'e' || s[i + 2] == 'E');
}

bool is_single_dot(std::string_view s) {
    return (s.size() == 1 && s[0] == '.') || (s.size() == 3 && is_dot_2e(s, 0));
}

// The length picks the possible spellings: 2 is "..", 4 is ".%2e" or "%2e.", and 6 is "%2e%2e",
// whose halves begin at 0 and 3.
bool is_double_dot(std::string_view s) {
    switch (s.size()) {
        case 2:
            return s[0] == '.' && s[1] == '.';
        case 4:
            return (s[0] == '.' && is_dot_2e(s, 1)) || (is_dot_2e(s, 0) && s[3] == '.');
        case 6:
            return is_dot_2e(s, 0) && is_dot_2e(s, 3);
        default:
            return false;
    }
}

// Bytes that stop the scans of the authority and the host.
enum Stop : std::uint8_t {
    end_of_authority = 1,  // '/', '?', '#'
    backslash = 2,         // ends the authority of a special URL
    at_sign = 4,
    colon = 8,
    open_bracket = 16,
    close_bracket = 32,
};

// Gives each delimiter its own bit, so a scan does one lookup per byte and masks it with the stops
// that matter for the scheme at hand. Bytes not listed stay zero, which the host scan uses as its
// quick way past ordinary text.
constexpr std::array<std::uint8_t, 256> make_stop_table() {
    std::array<std::uint8_t, 256> table{};
    table['/'] = table['?'] = table['#'] = end_of_authority;
    table['\\'] = backslash;
    table['@'] = at_sign;
    table[':'] = colon;
    table['['] = open_bracket;
    table[']'] = close_bracket;
    return table;
}

constexpr std::array<std::uint8_t, 256> kStop = make_stop_table();

enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// The URL being built. Paths are kept serialised: each segment preceded by
// "/", so removing the last segment is a cut at the last "/". An opaque
// path is kept as its text.
struct Record {
    std::string scheme;
    std::uint8_t kind = other;
    std::string username;
    std::string password;
    HostKind host_kind = HostKind::none;
    std::string host;
    // Unset both when the input had no port and when it named the scheme's default, so equal URLs
    // serialise alike.
    std::optional<std::uint16_t> port;
    bool opaque_path = false;
    std::string path;
    // Kept apart from the text because "a?" and "a" differ: an empty query still puts a "?" in the
    // serialisation. The fragment flag below works the same way.
    bool has_query = false;
    std::string query;
    bool has_fragment = false;
    std::string fragment;

    // Working buffers, kept here so that their capacity is reused.
    std::string repaired;
    // The view that prepare_input returns may point into this buffer or the one above, so neither
    // may be changed while run is still reading its input.
    std::string stripped;

    // Every parsed field must be reset here, since the record outlives a call and a failed parse
    // leaves it half filled. The two working buffers are left out because prepare_input empties
    // each one just before filling it.
    void clear() {
        scheme.clear();
        kind = other;
        username.clear();
        password.clear();
        host_kind = HostKind::none;
        host.clear();
        port.reset();
        opaque_path = false;
        path.clear();
        has_query = false;
        query.clear();
        has_fragment = false;
        fragment.clear();
    }

    bool special() const { return kind != other; }

    // Drops the last segment: "/a/b" becomes "/a", "/a" becomes empty, and an empty path stays
    // empty. A file path that is only a drive, such as "/C:", is left whole so that ".." cannot
    // climb above the drive.
    void shorten_path() {
        if (kind == file && path.size() == 3 && path[0] == '/' &&
            is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
            return;
        }
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) path.resize(slash);
    }
};

// True when `in` is non-empty printable ASCII (0x20 to 0x7F) that neither
// starts nor ends with a space: the parser can read it as it is. Eight bytes
// at a time.
bool is_plain(std::string_view in) {
    const std::size_t n = in.size();
    if (n == 0 || static_cast<unsigned char>(in.front()) <= 0x20 ||
        static_cast<unsigned char>(in.back()) <= 0x20) {
        return false;
    }
    // Multiplying a byte value by kOnes repeats it in all eight lanes. For example, 0x1F minus
    // 0x20 wraps to 0xFF, whose high bit is set while that of 0x1F is not, so the byte is caught.
    // The borrow may disturb the next lane, but that happens only when a byte below 0x20 was
    // present, and then the answer is already false.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        // memcpy reads the word without any alignment requirement. Byte order does not matter,
        // because the test asks only whether some byte fails, not which one.
        std::memcpy(&x, in.data() + i, 8);
        // A byte of 0x80 or more, or one below 0x20 (its subtraction borrows
        // into the high bit while the byte's own high bit is clear).
        if ((x & kHigh) || ((x - 0x20 * kOnes) & ~x & kHigh)) return false;
    }
    // The last zero to seven bytes, tested one at a time with the same limits.
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x20 || c >= 0x80) return false;
    }
    return true;
}

// Strips leading and trailing C0 controls and spaces, removes tabs and
// newlines, and replaces ill-formed UTF-8.
std::string_view prepare_input(std::string_view in, Record& r) {
    // Most input is printable ASCII with nothing to strip: one scan says so.
    if (is_plain(in)) return in;
    // repair_utf8 appends, so text from an earlier call has to go first. `in` moves to the buffer
    // only when a repaired copy was made; otherwise it still refers to the caller's text.
    r.repaired.clear();
    if (detail::repair_utf8(in, r.repaired)) in = r.repaired;
    std::size_t begin = 0;
    std::size_t end = in.size();
    while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20) --end;
    in = in.substr(begin, end - begin);
    // Looks before copying, so that input needing only a trim is returned as a view without
    // filling the second buffer.
    bool has_tab_or_newline = false;
    for (char c : in) {
        if (c == '\t' || c == '\n' || c == '\r') {
            has_tab_or_newline = true;
            break;
        }
    }
    if (!has_tab_or_newline) return in;
    r.stripped.clear();
    r.stripped.reserve(in.size());
    for (char c : in) {
        if (c != '\t' && c != '\n' && c != '\r') r.stripped.push_back(c);
    }
    // The ends were trimmed to bytes above 0x20 before the removal, so taking out inner tabs and
    // newlines cannot expose a new leading or trailing space.
    return r.stripped;
}

}  // namespace

// Reads a parsed Url's parts for relative resolution, and turns a finished
// Record into a Url.
class UrlBuilder {
public:
    static std::optional<Url> run(std::string_view input, const Url* base);

private:
    // The path ends where the query starts, else where the fragment starts, else at the end of the
    // string. The result is a view into the base and must be copied into the Record.
    static std::string_view base_path(const Url& b) {
        const std::uint32_t end = b.search_start_ != Url::npos_ ? b.search_start_
                                  : b.hash_start_ != Url::npos_
                                      ? b.hash_start_
                                      : static_cast<std::uint32_t>(b.href_.size());
        return b.view(b.pathname_start_, end);
    }

    // Takes the text after the "?", since Record keeps the query without its mark. has_query
    // follows the base's offset rather than the text, so an empty query in the base is still
    // present in the result.
    static void copy_query(const Url& b, Record& r) {
        r.has_query = b.search_start_ != Url::npos_;
        r.query.clear();
        if (r.has_query) {
            const std::uint32_t end = b.hash_start_ != Url::npos_
                                          ? b.hash_start_
                                          : static_cast<std::uint32_t>(b.href_.size());
            r.query.assign(b.view(b.search_start_ + 1, end));
        }
    }

    // Text and kind travel together: the text alone cannot tell finish whether an empty host needs
    // "//" before it.
    static void copy_host(const Url& b, Record& r) {
        r.host_kind = b.host_kind_;
        r.host.assign(b.view(b.host_start_, b.host_end_));
    }

    static void copy_authority(const Url& b, Record& r) {
        r.username.assign(b.view(b.username_start_, b.username_end_));
        r.password.assign(b.view(b.password_start_, b.password_end_));
        copy_host(b, r);
        r.port = b.port_;
    }

    static std::optional<Url> finish(Record& r);
};

std::optional<Url> UrlBuilder::finish(Record& r) {
    Url u;
    std::string& href = u.href_;
    // The 16 covers the punctuation. The longest case is ":", "//", ":" before the password, "@",
    // ":65535", "?" and "#", which is 13 characters, so one allocation is enough.
    href.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() +
                 r.path.size() + r.query.size() + r.fragment.size() + 16);
    href.append(r.scheme);
    u.scheme_end_ = static_cast<std::uint32_t>(href.size());
    href.push_back(':');
    if (r.host_kind != HostKind::none) {
        href.append("//");
        u.username_start_ = static_cast<std::uint32_t>(href.size());
        href.append(r.username);
        u.username_end_ = static_cast<std::uint32_t>(href.size());
        if (!r.password.empty()) {
            href.push_back(':');
            u.password_start_ = static_cast<std::uint32_t>(href.size());
            href.append(r.password);
        } else {
            u.password_start_ = static_cast<std::uint32_t>(href.size());
        }
        u.password_end_ = static_cast<std::uint32_t>(href.size());
        if (!r.username.empty() || !r.password.empty()) href.push_back('@');
        u.host_start_ = static_cast<std::uint32_t>(href.size());
        href.append(r.host);
        u.host_end_ = static_cast<std::uint32_t>(href.size());
        if (r.port) {
            href.push_back(':');
            href.append(std::to_string(*r.port));
        }
    } else {
        const auto here = static_cast<std::uint32_t>(href.size());
        // With no host, these parts become empty ranges just after the scheme's colon, so their
        // accessors return empty strings without a special case.
        u.username_start_ = u.username_end_ = u.password_start_ = u.password_end_ = here;
        u.host_start_ = u.host_end_ = here;
        // Without a host, a path starting with an empty segment would read
        // as an authority; "/." keeps it a path.
        if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/')
            href.append("/.");
    }
    // Taken after any "/." written above, so the prefix is part of the string but not of the path.
    // "a:/..//p" serialises as "a:/.//p", while its pathname is "//p"; base_path likewise hands on
    // the path without the prefix.
    u.pathname_start_ = static_cast<std::uint32_t>(href.size());
    href.append(r.path);
    if (r.has_query) {
        u.search_start_ = static_cast<std::uint32_t>(href.size());
        href.push_back('?');
        href.append(r.query);
    }
    if (r.has_fragment) {
        u.hash_start_ = static_cast<std::uint32_t>(href.size());
        href.push_back('#');
        href.append(r.fragment);
    }
    // Offsets are 32-bit; a serialisation of 4 GiB is refused.
    if (href.size() >= Url::npos_) return std::nullopt;
    u.port_ = r.port;
    u.host_kind_ = r.host_kind;
    u.scheme_kind_ = r.kind;
    u.opaque_path_ = r.opaque_path;
    return u;
}

std::optional<Url> UrlBuilder::run(std::string_view raw_input, const Url* base) {
    // Reusing one record per thread saves allocations. parse_with_base can run twice in a row
    // because the first result is a Url with its own string and does not refer to this record.
    thread_local Record r;
    r.clear();
    const std::string_view in = prepare_input(raw_input, r);
    // Positions are signed because states step back one place and a restart sets p to -1, relying
    // on the loop's increment to bring it to 0.
    const auto n = static_cast<std::ptrdiff_t>(in.size());

    State state = State::scheme_start;
    std::ptrdiff_t p = 0;
    std::ptrdiff_t buf_start = 0;   // start of the authority or host text in `in`
    std::ptrdiff_t seg_start = -1;  // index in r.path of the open segment's '/'

    // Reading out of range yields -1, which lets states look ahead without a bounds test. The cast
    // to unsigned char matters: a plain signed char of 0xFF would look like the end marker.
    auto at = [&](std::ptrdiff_t i) -> int {
        return i >= 0 && i < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(i)]) : -1;
    };
    auto sub = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };
    // Index of the first code point at or after `from` that ends a run of
    // plain text in the state `run` names: "#" ends each; "?" a path segment
    // and an opaque path; "/" a path segment, and "\\" too in a special URL.
    enum class Run { path_segment, opaque_path, query };
    auto run_end = [&](std::ptrdiff_t from, Run run) {
        const bool stop_at_question = run != Run::query;
        const bool stop_at_slash = run == Run::path_segment;
        const bool stop_at_backslash = stop_at_slash && r.special();
        std::ptrdiff_t i = from;
        while (i < n) {
            const char ch = in[static_cast<std::size_t>(i)];
            if (ch == '#' || (stop_at_question && ch == '?') || (stop_at_slash && ch == '/') ||
                (stop_at_backslash && ch == '\\')) {
                break;
            }
            ++i;
        }
        return i;
    };

    // What follows a base's path and query, once copied: a query or a
    // fragment of the input's own replaces the copy; anything else starts a
    // path relative to the base's, after `trim` has made room for it.
    enum class Trim { last_segment, all_but_drive };
    auto continue_from_base = [&](int c, Trim trim) {
        if (c == '?') {
            r.has_query = true;
            r.query.clear();
            state = State::query;
        } else if (c == '#') {
            r.has_fragment = true;
            // When the input ends here, no branch applies and the copied path and query stand, so
            // an empty reference gives the base without its fragment.
            state = State::fragment;
        } else if (c != -1) {
            r.has_query = false;
            r.query.clear();
            if (trim == Trim::all_but_drive && starts_with_windows_drive_letter(sub(p, n))) {
                r.path.clear();
            } else {
                r.shorten_path();
            }
            state = State::path;
            --p;
        }
    };

    // Each pass gives one state the character at p, and the increment moves on. A state that does
    // `--p` hands the same character to the next state, so it must also change state or the loop
    // would not advance. States that consume a whole run leave p on its last character.
    for (;; ++p) {
        const int c = at(p);
        switch (state) {
            case State::scheme_start:
                if (is_alpha(c)) {
                    state = State::scheme;
                } else {
                    state = State::no_scheme;
                    --p;
                }
                break;

            case State::scheme:
                // Consumes the whole scheme in one pass, starting from the second character, since
                // scheme_start has already accepted the first as a letter.
                while (is_alpha(at(p)) || is_digit(at(p)) || at(p) == '+' || at(p) == '-' ||
                       at(p) == '.') {
                    ++p;
                }
                if (at(p) == ':') {
                    r.scheme.assign(sub(0, p));
                    for (char& ch : r.scheme) {
                        // Setting bit 0x20 turns an ASCII capital into its small letter, as 'H'
                        // (0x48) into 'h' (0x68). classify_scheme and the comparison with "blob"
                        // depend on this folding.
                        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch | 0x20);
                    }
                    r.kind = classify_scheme(r.scheme);
                    if (r.kind == file) {
                        state = State::file;
                    } else if (r.special() && base && base->scheme_kind_ == r.kind) {
                        state = State::special_relative_or_authority;
                    } else if (r.special()) {
                        state = State::special_authority_slashes;
                    } else if (at(p + 1) == '/') {
                        state = State::path_or_authority;
                        ++p;
                    } else {
                        r.opaque_path = true;
                        state = State::opaque_path;
                    }
                } else {
                    state = State::no_scheme;
                    // There was no scheme after all, as in "foo/bar". Nothing has been stored yet,
                    // so reading simply starts over from the first character.
                    p = -1;
                }
                break;

            case State::no_scheme:
                // A base with an opaque path has no segments to resolve against, so only a
                // fragment can be added to it. Even empty input fails with such a base, because c
                // is then -1 and not '#'.
                if (!base || (base->opaque_path_ && c != '#')) return std::nullopt;
                if (base->opaque_path_) {
                    r.scheme.assign(base->scheme());
                    r.kind = base->scheme_kind_;
                    r.opaque_path = true;
                    r.path.assign(base_path(*base));
                    copy_query(*base, r);
                    r.has_fragment = true;
                    state = State::fragment;
                } else {
                    state = base->scheme_kind_ == file ? State::file : State::relative;
                    --p;
                }
                break;

            case State::special_relative_or_authority:
                if (c == '/' && at(p + 1) == '/') {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::relative;
                    --p;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                    buf_start = p + 1;
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::relative:
                // base is dereferenced without a test because both ways into this state have
                // checked it: no_scheme fails without a base, and the scheme state requires one
                // before trying a relative reading.
                r.scheme.assign(base->scheme());
                r.kind = base->scheme_kind_;
                if (c == '/' || (r.special() && c == '\\')) {
                    state = State::relative_slash;
                } else {
                    copy_authority(*base, r);
                    r.path.assign(base_path(*base));
                    copy_query(*base, r);
                    continue_from_base(c, Trim::last_segment);
                }
                break;

            case State::relative_slash:
                if (r.special() && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                    buf_start = p + 1;
                } else {
                    copy_authority(*base, r);
                    state = State::path;
                    --p;
                }
                break;

            case State::special_authority_slashes:
                state = State::special_authority_ignore_slashes;
                if (c == '/' && at(p + 1) == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    buf_start = p;
                    --p;
                }
                break;

            case State::authority: {
                // The authority runs to the first '/', '?', '#' (or '\\' in a
                // special URL); its credentials run to the last '@' in it. Each
                // earlier '@' belongs to the credentials and is encoded there.
                const std::uint8_t ends = end_of_authority | (r.special() ? backslash : 0);
                std::ptrdiff_t end = p;
                std::ptrdiff_t last_at = -1;
                for (; end < n; ++end) {
                    const std::uint8_t stop =
                        kStop[static_cast<unsigned char>(in[static_cast<std::size_t>(end)])];
                    if (stop & ends) break;
                    if (stop & at_sign) last_at = end;
                }
                // In "u:p@q@h" the credentials end at the second "@": the username is "u" and the
                // password "p@q", with the inner "@" passed through the encoder. Only the first
                // colon separates the two; later ones belong to the password.
                if (last_at >= 0) {
                    bool password_token_seen = false;
                    for (std::ptrdiff_t i = buf_start; i < last_at; ++i) {
                        const auto ch = static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
                        if (ch == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? r.password : r.username, ch,
                                       EncodeSet::userinfo);
                    }
                    if (last_at + 1 == end) return std::nullopt;  // credentials, no host
                    buf_start = last_at + 1;
                }
                // Steps to just before the host, so that after the loop's increment p and
                // buf_start agree when the host state begins its scan.
                p = buf_start - 1;
                state = State::host;
                break;
            }

            case State::host: {
                // The host runs to a ':' outside brackets, or to the end of
                // the authority.
                const std::uint8_t ends = end_of_authority | (r.special() ? backslash : 0);
                std::ptrdiff_t end = p;
                // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last
                // colon ends the host. A slash, "?" or "#" ends it even inside brackets.
                bool inside_brackets = false;
                for (; end < n; ++end) {
                    const std::uint8_t stop =
                        kStop[static_cast<unsigned char>(in[static_cast<std::size_t>(end)])];
                    if (stop == 0) continue;
                    if ((stop & ends) || (stop == colon && !inside_brackets)) break;
                    if (stop == open_bracket) inside_brackets = true;
                    if (stop == close_bracket) inside_brackets = false;
                }
                if (buf_start == end && (r.special() || at(end) == ':')) return std::nullopt;
                // parse_host appends, which is right here because r.host is still empty: the
                // states that copy a base's host continue with the path, query or fragment and do
                // not come this way.
                r.host_kind = detail::parse_host(sub(buf_start, end), !r.special(), r.host);
                if (r.host_kind == HostKind::none) return std::nullopt;
                if (at(end) == ':') {
                    state = State::port;
                    buf_start = end + 1;
                    // Leaves p on the colon, so the next pass sees the first character of the
                    // port. The other branch steps back instead, so that path_start sees the
                    // delimiter itself.
                    p = end;
                } else {
                    state = State::path_start;
                    p = end - 1;
                }
                break;
            }

            case State::port:
                // Digits are only passed over; the number is computed once its end is found. An
                // empty port, as in "h:/", is accepted and leaves the port unset.
                if (is_digit(c)) break;
                if (c == -1 || c == '/' || c == '?' || c == '#' || (r.special() && c == '\\')) {
                    if (buf_start != p) {
                        std::uint32_t value = 0;
                        for (std::ptrdiff_t i = buf_start; i < p; ++i) {
                            value = value * 10 + static_cast<std::uint32_t>(
                                                     in[static_cast<std::size_t>(i)] - '0');
                            // Checking after each digit keeps the value at most 65535 before the
                            // next step, hence below 655360 after it, so 32 bits cannot overflow
                            // however many digits there are. Leading zeros are harmless: "00080"
                            // is 80.
                            if (value > 65535) return std::nullopt;
                        }
                        if (value == default_port(r.kind)) {
                            r.port.reset();
                        } else {
                            r.port = static_cast<std::uint16_t>(value);
                        }
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return std::nullopt;
                }
                break;

            case State::file:
                // Set here because this state is also reached from no_scheme, where the input had
                // no scheme to store. The empty host kind makes finish write the "//".
                r.scheme.assign("file");
                r.kind = file;
                r.host_kind = HostKind::empty;
                r.host.clear();
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base && base->scheme_kind_ == file) {
                    copy_host(*base, r);
                    r.path.assign(base_path(*base));
                    copy_query(*base, r);
                    continue_from_base(c, Trim::all_but_drive);
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                    buf_start = p + 1;
                } else {
                    if (base && base->scheme_kind_ == file) {
                        copy_host(*base, r);
                        if (!starts_with_windows_drive_letter(sub(p, n))) {
                            const std::string_view bp = base_path(*base);
                            if (bp.size() >= 3 && bp[0] == '/' &&
                                is_normalized_windows_drive_letter(bp.substr(1, 2)) &&
                                (bp.size() == 3 || bp[3] == '/')) {
                                r.path.append(bp.substr(0, 3));
                            }
                        }
                    }
                    state = State::path;
                    --p;
                }
                break;

            case State::file_host:
                if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                    const std::string_view buffer = sub(buf_start, p);
                    if (is_windows_drive_letter(buffer)) {
                        // A drive letter is not a host: read it again as the
                        // first path segment.
                        state = State::path;
                        p = buf_start - 1;
                    } else if (buffer.empty()) {
                        r.host_kind = HostKind::empty;
                        r.host.clear();
                        state = State::path_start;
                        --p;
                    } else {
                        r.host.clear();
                        r.host_kind = detail::parse_host(buffer, false, r.host);
                        if (r.host_kind == HostKind::none) return std::nullopt;
                        if (r.host == "localhost") {
                            r.host.clear();
                            r.host_kind = HostKind::empty;
                        }
                        state = State::path_start;
                        --p;
                    }
                }
                break;

            case State::path_start:
                if (r.special()) {
                    state = State::path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    r.has_query = true;
                    state = State::query;
                } else if (c == '#') {
                    r.has_fragment = true;
                    state = State::fragment;
                } else if (c != -1) {
                    state = State::path;
                    if (c != '/') --p;
                }
                break;

            case State::path: {
                // The segment being read sits at the end of the path, after its
                // '/', from seg_start on.
                if (seg_start < 0) {
                    // Opens a segment before looking at c, so an empty one is recorded too: after
                    // "/a/" the end of the input opens a last segment that consists of its slash
                    // only.
                    seg_start = static_cast<std::ptrdiff_t>(r.path.size());
                    r.path.push_back('/');
                }
                const bool slash = c == '/' || (r.special() && c == '\\');
                if (c == -1 || slash || c == '?' || c == '#') {
                    const auto start = static_cast<std::size_t>(seg_start);
                    // A view into r.path, valid only until the path is resized. Each branch below
                    // finishes with it before changing the path.
                    const std::string_view segment = std::string_view(r.path).substr(start + 1);
                    if (is_double_dot(segment)) {
                        r.path.resize(start);
                        r.shorten_path();
                        // When a slash follows, the next segment brings its own "/"; otherwise the
                        // path must end in one. "/a/b/.." is cut to "/a/b", shortened to "/a" and
                        // closed as "/a/".
                        if (!slash) r.path.push_back('/');
                    } else if (is_single_dot(segment)) {
                        r.path.resize(start);
                        if (!slash) r.path.push_back('/');
                    } else if (r.kind == file && start == 0 && is_windows_drive_letter(segment)) {
                        // Only the first segment of a file path can be a drive. With start at 0
                        // the path is "/C|", so index 2 is the character to normalise.
                        r.path[2] = ':';
                    }
                    // Marks the segment as closed. On a slash the state stays the same, and the
                    // next pass opens a new segment at the current end of the path.
                    seg_start = -1;
                    if (c == '?') {
                        r.has_query = true;
                        state = State::query;
                    } else if (c == '#') {
                        r.has_fragment = true;
                        state = State::fragment;
                    }
                } else {
                    // Text is encoded straight into the path, so the tests for dots and drive
                    // letters above look at the segment as it will be serialised.
                    const std::ptrdiff_t end = run_end(p, Run::path_segment);
                    append_encoded(r.path, sub(p, end), EncodeSet::path);
                    p = end - 1;
                }
                break;
            }

            case State::opaque_path:
                if (c == '?') {
                    r.has_query = true;
                    state = State::query;
                } else if (c == '#') {
                    r.has_fragment = true;
                    state = State::fragment;
                } else if (c != -1) {
                    // Opaque text is copied without regard to slashes or dots: "a:x/../y" keeps
                    // its path as written.
                    const std::ptrdiff_t end = run_end(p, Run::opaque_path);
                    append_encoded(r.path, sub(p, end), EncodeSet::c0_control);
                    p = end - 1;
                }
                break;

            case State::query:
                if (c == '#') {
                    r.has_fragment = true;
                    state = State::fragment;
                } else if (c != -1) {
                    const std::ptrdiff_t end = run_end(p, Run::query);
                    append_encoded(r.query, sub(p, end),
                                   r.special() ? EncodeSet::special_query : EncodeSet::query);
                    p = end - 1;
                }
                break;

            case State::fragment:
                if (c != -1) {
                    // The fragment is the last part, so everything left is taken in one step,
                    // including any further "#".
                    append_encoded(r.fragment, sub(p, n), EncodeSet::fragment);
                    p = n - 1;
                }
                break;
        }
        // Tested after the state has run, not before, so that the end marker at p == n is seen
        // once; that is when the last port or path segment gets closed. A state that stepped back
        // falls below n and gets another pass.
        if (p >= n) break;
    }
    return finish(r);
}

// base may be null, and then the input must carry its own scheme. Every exception is turned into
// an empty result, so callers have one kind of failure to handle.
std::optional<Url> parse(std::string_view input, const Url* base) {
    try {
        return UrlBuilder::run(input, base);
    } catch (...) {
        // Only allocation can fail here; a URL that cannot be built is a
        // failure like any other.
        return std::nullopt;
    }
}

// The base is parsed without a base of its own, so it must be absolute, and a bad base fails the
// whole call even when the input would not have needed it.
std::optional<Url> parse_with_base(std::string_view input, std::string_view base) {
    const std::optional<Url> b = parse(base);
    if (!b) return std::nullopt;
    return parse(input, &*b);
}

// ---- Url accessors -----------------------------------------------------------

std::string_view Url::view(std::uint32_t start, std::uint32_t end) const {
    // Clamping the offsets keeps substr from throwing and the length from wrapping below zero,
    // whatever the Url holds. The view refers to href_ and must not outlive this Url or a change
    // to it.
    const auto size = static_cast<std::uint32_t>(href_.size());
    if (start > size) start = size;
    if (end > size) end = size;
    if (end < start) end = start;
    return std::string_view(href_).substr(start, end - start);
}

std::string_view Url::scheme() const { return view(0, scheme_end_); }

std::string Url::protocol() const {
    return href_.empty() ? std::string() : std::string(view(0, scheme_end_ + 1));
}

std::string Url::username() const { return std::string(view(username_start_, username_end_)); }

std::string Url::password() const { return std::string(view(password_start_, password_end_)); }

std::string Url::hostname() const { return std::string(view(host_start_, host_end_)); }

std::string Url::host() const {
    if (!has_host()) return {};
    // Running up to the path takes in the port as well, as in "h:8080". Nothing else can lie
    // between the two, since "/." is written only for URLs without a host.
    return std::string(view(host_start_, pathname_start_));
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
    const std::uint32_t end = search_start_ != npos_ ? search_start_
                              : hash_start_ != npos_ ? hash_start_
                                                     : static_cast<std::uint32_t>(href_.size());
    return std::string(view(pathname_start_, end));
}

std::string Url::search() const {
    if (search_start_ == npos_) return {};
    const std::uint32_t end =
        hash_start_ != npos_ ? hash_start_ : static_cast<std::uint32_t>(href_.size());
    // A lone "?" counts as no query here, although it stays in the serialisation. hash() treats a
    // lone "#" the same way.
    if (end - search_start_ <= 1) return {};
    return std::string(view(search_start_, end));
}

std::string Url::hash() const {
    if (hash_start_ == npos_ || href_.size() - hash_start_ <= 1) return {};
    return std::string(view(hash_start_, static_cast<std::uint32_t>(href_.size())));
}

std::string_view Url::href_without_fragment() const {
    return view(0, hash_start_ != npos_ ? hash_start_ : static_cast<std::uint32_t>(href_.size()));
}

bool Url::is_special() const { return scheme_kind_ != other; }

std::optional<std::uint16_t> Url::port_or_default() const {
    if (port_) return port_;
    const std::uint32_t d = default_port(scheme_kind_);
    // Values above 0xFFFF are default_port's mark for schemes without a default, which include
    // file.
    if (d > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(d);
}

namespace {

// The URL whose origin a blob: URL carries, when that origin is a tuple.
std::optional<Url> blob_inner(const Url& u) {
    std::optional<Url> inner = parse(u.pathname());
    // Accepting only http and https also bounds the recursion: origin() on the inner URL answers
    // directly and never looks for another blob inside it.
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner;
    return std::nullopt;
}

bool has_own_tuple_origin(std::uint8_t kind) { return kind != other && kind != file; }

}  // namespace

// For a blob URL this parses the path anew on each call, so the cost is that of a full parse and
// not of a field access.
bool Url::has_tuple_origin() const {
    if (has_own_tuple_origin(scheme_kind_)) return true;
    if (scheme() == "blob") return blob_inner(*this).has_value();
    return false;
}

std::string Url::origin() const {
    if (has_own_tuple_origin(scheme_kind_)) {
        std::string out;
        out.reserve(pathname_start_ + 3);
        out.append(scheme());
        out.append("://");
        out.append(view(host_start_, pathname_start_));
        return out;
    }
    if (scheme() == "blob") {
        if (const std::optional<Url> inner = blob_inner(*this)) return inner->origin();
    }
    return "null";
}

// Both tuple checks are needed because every other origin serialises as "null", and comparing the
// strings alone would make two unrelated file URLs match. A URL without a tuple origin is
// therefore not even same-origin with itself.
bool same_origin(const Url& a, const Url& b) {
    // Two tuple origins are equal exactly when their serialisations are:
    // the port is left out only when it is the scheme's default.
    return a.has_tuple_origin() && b.has_tuple_origin() && a.origin() == b.origin();
}

}  // namespace vireo::url
