/*
 * Turns configuration text into usable values: page locations into URLs, version strings into
 * numbers and back, and window sizes into sizes within their limits. `PageLocation::classify`
 * settles a location's kind once, and `page_url` later relies on that kind to choose between the
 * stored URL and a path resolved against `base_url`. Version parsing cuts the text from the back,
 * suffixes first, so that only the three numbers remain. Functions that can fail return a `Result`
 * whose message quotes the text at fault, and no state is kept between calls.
 */
#include <algorithm>
#include <charconv>

#include "vireo/config/context.hpp"

namespace vireo::config {

PageLocation PageLocation::classify(std::string text) {
    PageLocation location;
    // No base is given, so a relative path such as `index.html` does not parse and is taken as an
    // application path.
    if (auto parsed = url::parse(text)) {
        const auto scheme = parsed->scheme();
        location.kind =
            (scheme == "http" || scheme == "https") ? Kind::external : Kind::custom_protocol;
        // Moved only after the last use of `scheme`, which was read from the parsed URL.
        location.url = std::move(parsed);
    } else {
        location.kind = Kind::app;
    }
    location.text = std::move(text);
    return location;
}

void SizeConstraints::clamp(double& width, double& height) const {
    if (max_width) width = std::min(width, *max_width);
    if (max_height) height = std::min(height, *max_height);
    // The minimum is applied last and so prevails: with maximum 400 and minimum 500, a width of
    // 450 first drops to 400 and then rises to 500.
    if (min_width) width = std::max(width, *min_width);
    if (min_height) height = std::max(height, *min_height);
}

std::string SemVer::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) text += "-" + pre_release;
    if (!build_metadata.empty()) text += "+" + build_metadata;
    return text;
}

namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero) {
    if (text.empty()) return false;
    std::size_t start = 0;
    // A leading, doubled or trailing dot yields an empty part and is refused: for `rc.` the second
    // round starts at the end of the text.
    while (true) {
        const auto dot = text.find('.', start);
        const auto part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char))
            return false;
        const bool numeric =
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        // With the flag set, `01` is refused, while `0` and `01a` pass. Build metadata is checked
        // without it, so `+001` is allowed.
        if (numeric_no_leading_zero && numeric && part.size() > 1 && part[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

Result<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return make_error("invalid version number `" + std::string(text) + "`");
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow of 64 bits is reported through `ec`; trailing characters, as in `3x`, show up as
    // `end` stopping short.
    if (ec != std::errc() || end != text.data() + text.size())
        return make_error("invalid version number `" + std::string(text) + "`");
    return value;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    // Build metadata is cut off before the dash is searched, because it may contain dashes itself:
    // `1.0.0+a-b` has no pre-release.
    const auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build_metadata = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build_metadata, false))
            return make_error("invalid build metadata in `" + std::string(text) + "`");
        text = text.substr(0, plus);
    }
    const auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return make_error("invalid pre-release in `" + std::string(text) + "`");
        text = text.substr(0, dash);
    }
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return make_error("a version needs three numbers: `" + std::string(text) + "`");
        auto number = parse_number(text.substr(0, dot));
        if (!number) return std::move(number).error();
        *fields[i] = *number;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return version;
}

url::Url base_url(const BuildSettings& build) {
    // A development build without `dev_url` does not fall back to `frontend_url`; it goes straight
    // to the application base URL.
    const auto& chosen = build.development ? build.dev_url : build.frontend_url;
    if (chosen) return *chosen;
    return *url::parse(brand::kAppBaseUrl);
}

Result<url::Url> page_url(const PageLocation& location, const BuildSettings& build) {
    if (location.kind != PageLocation::Kind::app) {
        if (location.url) return *location.url;
        return make_error("page location `" + location.text + "` holds no URL");
    }
    auto base = base_url(build);
    // The default page is the base URL itself, without `index.html` appended.
    if (location.text == "index.html") return base;
    if (auto resolved = url::parse(location.text, &base)) return std::move(*resolved);
    return make_error("cannot resolve `" + location.text + "` against " + base.href());
}

}  // namespace vireo::config
