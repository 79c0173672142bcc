#pragma once
// WHATWG URL parsing. `parse` never throws and never crashes: any byte
// sequence yields a URL or nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vireo::url {

class Url {
public:
    // Serialised components, as the URL standard's API exposes them.
    const std::string& href() const { return href_; }
    std::string protocol() const;  // "https:"
    std::string_view scheme() const;  // "https"
    std::string username() const;
    std::string password() const;
    std::string host() const;      // hostname plus ":port" when a port is set
    std::string hostname() const;  // serialised host ("" when there is none)
    std::string port() const;      // "" when absent or the scheme's default
    std::optional<std::uint16_t> port_number() const;
    std::string pathname() const;
    std::string search() const;    // "" or "?..."
    std::string hash() const;      // "" or "#..."
    bool has_host() const;
    bool has_opaque_path() const;
    bool is_special() const;

    // The origin's serialisation; opaque origins serialise as "null".
    std::string origin() const;
    // True when the origin is a tuple (scheme, host, port).
    bool has_tuple_origin() const;

    // Internal representation; filled by the parser.
    struct Parts;

    friend std::optional<Url> parse(std::string_view input, const Url* base);

private:
    std::string href_;
    // Offsets into href_, as the parser sets them.
    std::uint32_t scheme_end_ = 0;     // index of ':'
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t pathname_start_ = 0;
    std::optional<std::uint32_t> search_start_;
    std::optional<std::uint32_t> hash_start_;
    std::optional<std::uint16_t> port_;
    bool has_authority_ = false;
    bool opaque_path_ = false;
};

// Parses `input` against `base` (may be null). Returns nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Same-origin test of the URL standard (tuple origins only; opaque origins
// are never the same as anything but themselves, which a value cannot be).
bool same_origin(const Url& a, const Url& b);

}  // namespace vireo::url
