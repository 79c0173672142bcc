// Parse throughput of vireo::url::parse. Reads cases as written by
// bench.mjs: one line per case, hex(input) TAB hex(base) (empty: no base).
// Each case is parsed as Node's `new URL(input, base)` does it: the base
// text is parsed again on every call. Prints one JSON object:
//   {"all": {"cases": N, "ns_per_case": X}, "ok": {...}}
// where "ok" holds only the cases that parse.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "vireo/url/url.hpp"

namespace {

struct Case {
    std::string input;
    std::string base;  // empty: none
};

bool from_hex(std::string_view hex, std::string& out) {
    out.clear();
    if (hex.size() % 2) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const std::string byte(hex.substr(i, 2));
        out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    }
    return true;
}

std::size_t parse_one(const Case& c) {
    std::optional<vireo::url::Url> url;
    if (c.base.empty()) {
        url = vireo::url::parse(c.input);
    } else {
        url = vireo::url::parse_with_base(c.input, c.base);
    }
    return url ? url->href().size() : 1;
}

// Best of several rounds, each at least `min_seconds` long.
double ns_per_case(const std::vector<Case>& cases, double min_seconds, int rounds,
                   std::size_t& sink) {
    using clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        std::size_t parsed = 0;
        const auto start = clock::now();
        double elapsed = 0;
        do {
            for (const Case& c : cases) sink += parse_one(c);
            parsed += cases.size();
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < min_seconds);
        best = std::min(best, elapsed * 1e9 / static_cast<double>(parsed));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vireo_url_bench CASES_FILE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "vireo_url_bench: cannot open " << argv[1] << '\n';
        return 2;
    }
    std::vector<Case> all;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        Case c;
        if (tab == std::string::npos || !from_hex(std::string_view(line).substr(0, tab), c.input) ||
            !from_hex(std::string_view(line).substr(tab + 1), c.base)) {
            std::cerr << "vireo_url_bench: bad line\n";
            return 2;
        }
        all.push_back(std::move(c));
    }
    std::vector<Case> ok;
    for (const Case& c : all) {
        const bool parses = c.base.empty()
                                ? vireo::url::parse(c.input).has_value()
                                : vireo::url::parse_with_base(c.input, c.base).has_value();
        if (parses) ok.push_back(c);
    }
    std::size_t sink = 0;
    const double all_ns = ns_per_case(all, 0.3, 5, sink);
    const double ok_ns = ns_per_case(ok, 0.3, 5, sink);
    std::printf(
        "{\"all\":{\"cases\":%zu,\"ns_per_case\":%.2f},\"ok\":{\"cases\":%zu,\"ns_per_case\":%.2f},"
        "\"sink\":%zu}\n",
        all.size(), all_ns, ok.size(), ok_ns, sink);
    return 0;
}
