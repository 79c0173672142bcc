#pragma once
// WHATWG URL parsing. `parse` never throws and never crashes: any byte
// sequence yields a URL or nothing. Input that is not valid UTF-8 is read
// the way a browser decodes bytes: every ill-formed sequence stands for one
// U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vireo::url {

// The kind of a parsed host, for callers that must tell an address from a
// name (a page on 127.0.0.1 is not a page on "localhost").
enum class HostKind : std::uint8_t {
    none,    // the URL has no host ("mailto:x", "sc:/p")
    empty,   // an empty host ("file:///p", "sc://")
    domain,  // an ASCII domain after IDNA ("example.com", "xn--zca.de")
    ipv4,    // serialised as four decimal numbers
    ipv6,    // serialised in brackets, compressed
    opaque,  // the host of a non-special URL, percent-encoded
};

class Url {
public:
    Url() = default;

    // Serialised components, as the URL standard's API exposes them.
    const std::string& href() const { return href_; }
    std::string protocol() const;     // "https:"
    std::string_view scheme() const;  // "https"
    std::string username() const;
    std::string password() const;
    std::string host() const;      // hostname plus ":port" when a port is set
    std::string hostname() const;  // serialised host ("" when there is none)
    std::string port() const;      // "" when absent or the scheme's default
    std::optional<std::uint16_t> port_number() const { return port_; }
    std::string pathname() const;
    std::string search() const;  // "" or "?..."
    std::string hash() const;    // "" or "#..."
    bool has_host() const { return host_kind_ != HostKind::none; }
    HostKind host_kind() const { return host_kind_; }
    bool has_opaque_path() const { return opaque_path_; }
    bool is_special() const;

    // The explicit port, or the special scheme's default port; nothing for
    // a non-special scheme without a port.
    std::optional<std::uint16_t> port_or_default() const;

    // The origin's serialisation; opaque origins serialise as "null".
    std::string origin() const;
    // True when the origin is a tuple (scheme, host, port).
    bool has_tuple_origin() const;

    // The serialisation without the fragment (href up to "#").
    std::string_view href_without_fragment() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend class UrlBuilder;

    // Views into href_; each range is [start, end).
    std::string_view view(std::uint32_t start, std::uint32_t end) const;

    std::string href_;
    std::uint32_t scheme_end_ = 0;  // index of ':'
    std::uint32_t username_start_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t password_start_ = 0;
    std::uint32_t password_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t pathname_start_ = 0;
    // Index of '?' / '#', or npos_ when there is no query / fragment.
    std::uint32_t search_start_ = npos_;
    std::uint32_t hash_start_ = npos_;
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::none;
    std::uint8_t scheme_kind_ = 0;  // internal classification of the scheme
    bool opaque_path_ = false;

    static constexpr std::uint32_t npos_ = 0xFFFFFFFFu;
};

// Parses `input` against `base` (may be null). Returns nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Parses `input` against the URL that the text `base` parses to; nothing
// when either fails.
std::optional<Url> parse_with_base(std::string_view input, std::string_view base);

// Same-origin test of the URL standard (tuple origins only; opaque origins
// are never the same as anything but themselves, which a value cannot be).
bool same_origin(const Url& a, const Url& b);

}  // namespace vireo::url
