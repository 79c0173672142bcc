// Any byte sequence, as input and optional base, must yield a URL or a
// failure: no crash, no sanitizer report, no exception. A parsed URL must
// also read back to itself, and its getters must stay inside href.
//
// Layout of a fuzz input: <input> [ '\n' <base> ]. The newline is a real
// separator only for the fuzzer; the parser itself never sees it as one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vireo/url/url.hpp"

namespace {

void check(const vireo::url::Url& url) {
    const std::optional<vireo::url::Url> again = vireo::url::parse(url.href());
    if (!again || again->href() != url.href()) __builtin_trap();
    std::size_t total = url.protocol().size() + url.username().size() + url.password().size() +
                        url.host().size() + url.pathname().size() + url.search().size() +
                        url.hash().size();
    if (total > url.href().size() + 3) __builtin_trap();
    (void)url.origin();
    (void)url.has_tuple_origin();
    (void)url.port_or_default();
    (void)vireo::url::same_origin(url, *again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = all.find('\n');
    const std::string_view input = all.substr(0, newline);
    std::optional<vireo::url::Url> base;
    if (newline != std::string_view::npos) base = vireo::url::parse(all.substr(newline + 1));

    if (const std::optional<vireo::url::Url> url =
            vireo::url::parse(input, base ? &*base : nullptr))
        check(*url);
    if (const std::optional<vireo::url::Url> url = vireo::url::parse(all)) check(*url);
    return 0;
}
