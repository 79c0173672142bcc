// vireo-url: parses URLs read from standard input, one per line, and writes
// one JSON object per line with the components, or {"failure":true}.
//
//   line    = input [TAB base]     the last TAB on the line separates the base,
//                                  so an input may itself contain tabs
//   --hex   each line is hex(input) [TAB hex(base)], for inputs holding
//           newlines or arbitrary bytes
//
// An empty base means no base.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "vireo/url/url.hpp"
#include "vireo/url/url_json.hpp"

namespace {

bool decode_hex(std::string_view hex, std::string& out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

std::string result_line(std::string_view input, std::string_view base) {
    std::optional<vireo::url::Url> url;
    if (base.empty()) {
        url = vireo::url::parse(input);
    } else {
        url = vireo::url::parse_with_base(input, base);
    }
    if (!url) return R"({"failure":true})";
    return vireo::url::components_json(*url).dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace);
}

int run(bool hex) {
    std::ios::sync_with_stdio(false);
    std::string line;
    std::string input;
    std::string base;
    std::string out;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.rfind('\t');
        const std::string_view whole(line);
        const std::string_view first = tab == std::string::npos ? whole : whole.substr(0, tab);
        const std::string_view second =
            tab == std::string::npos ? std::string_view() : whole.substr(tab + 1);
        if (hex) {
            if (!decode_hex(first, input) || !decode_hex(second, base)) {
                std::cerr << "vireo-url: a line is not hexadecimal\n";
                return 2;
            }
        } else {
            input.assign(first);
            base.assign(second);
        }
        out = result_line(input, base);
        out.push_back('\n');
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    }
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool hex = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--hex") {
            hex = true;
        } else {
            std::cerr << "usage: vireo-url [--hex] < lines\n";
            return 2;
        }
    }
    try {
        return run(hex);
    } catch (const std::exception& e) {
        std::cerr << "vireo-url: " << e.what() << '\n';
        return 1;
    }
}
