#include "vireo/commands/path/path.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "vireo/base/utf8.hpp"

namespace vireo::commands::path {
namespace {

// One component of a path, as the path reads it.
struct Component {
    enum class Kind { root, current, parent, name };
    Kind kind;
    std::string_view text;
};

// Splits at "/", skipping empty pieces. A "." is a component of its own only
// at the very start of a relative path ("./a"); anywhere else it says nothing
// and is left out.
std::vector<Component> components(std::string_view path) {
    std::vector<Component> out;
    std::size_t at = 0;
    if (!path.empty() && path.front() == '/') {
        out.push_back({Component::Kind::root, path.substr(0, 1)});
        at = 1;
    }
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(at, end - at);
        if (piece == ".") {
            if (at == 0) out.push_back({Component::Kind::current, piece});
        } else if (piece == "..") {
            out.push_back({Component::Kind::parent, piece});
        } else if (!piece.empty()) {
            out.push_back({Component::Kind::name, piece});
        }
        at = end + 1;
    }
    return out;
}

std::string render(std::span<const Component> parts) {
    std::string out;
    for (const Component& part : parts) {
        if (part.kind == Component::Kind::root) {
            out += '/';
            continue;
        }
        if (!out.empty() && out.back() != '/') out += '/';
        out += part.text;
    }
    return out;
}

// The lexical walk shared by normalize and join.
std::string lexical(std::string_view path) {
    bool rooted = false;
    std::vector<std::string_view> names;
    for (const Component& part : components(path)) {
        switch (part.kind) {
            case Component::Kind::root:
                rooted = true;
                break;
            case Component::Kind::current:
                break;
            case Component::Kind::parent:
                if (!names.empty()) names.pop_back();
                break;
            case Component::Kind::name:
                names.push_back(part.text);
                break;
        }
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += '/';
        out += names[i];
    }
    return out;
}

bool ends_in_separator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The name of the last component, if that component is a name.
std::optional<std::string_view> last_name(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind != Component::Kind::name) return std::nullopt;
    return parts.back().text;
}

// `tail` appended to `out` in place: no copy of what `out` already holds.
void append_to(std::string& out, std::string_view tail) {
    if (is_absolute(tail)) {
        out.assign(tail);
        return;
    }
    if (tail.empty()) return;
    if (!out.empty() && out.back() != '/') out += '/';
    out += tail;
}

}  // namespace

std::string too_long_text() {
    return "path would be longer than " + std::to_string(kMaxPathLength) + " bytes";
}

std::string append(std::string_view base, std::string_view tail) {
    std::string out(base);
    append_to(out, tail);
    return out;
}

Result<std::string> resolve(std::string_view current_dir, std::span<const std::string> paths) {
    // An absolute element replaces all before it, so the walk starts at the
    // last one. From there the path only grows, and the first element that
    // takes it past the limit settles the answer.
    std::size_t start = paths.size();
    while (start > 0 && !is_absolute(paths[start - 1])) --start;
    std::string out(start > 0 ? std::string_view(paths[start - 1]) : current_dir);
    if (out.size() > kMaxPathLength) return make_error(too_long_text());
    for (std::size_t i = start; i < paths.size(); ++i) {
        append_to(out, paths[i]);
        if (out.size() > kMaxPathLength) return make_error(too_long_text());
    }
    return out;
}

Result<std::string> current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    return make_error("failed to read current dir: " + std::generic_category().message(errno));
}

Result<std::string> resolve(std::span<const std::string> paths) {
    auto current = current_directory();
    if (!current) return std::move(current).error();
    return resolve(*current, paths);
}

std::string normalize(std::string_view path) {
    std::string out = lexical(path);
    if (out.empty()) {
        if (path == "." || path == "..") return std::string(path);
        return out;
    }
    if (ends_in_separator(path) && out.back() != '/') out += '/';
    return out;
}

Result<std::string> join(std::span<const std::string> paths) {
    std::string joined;
    for (const std::string& element : paths) {
        joined += element;
        if (!element.empty() && !ends_in_separator(element)) joined += '/';
    }
    // The text before normalising may be long ("a/.." many times over): only
    // the answer is held to the limit.
    std::string out = lexical(joined);
    if (out.size() > kMaxPathLength) return make_error(too_long_text());
    return out;
}

Result<std::string> dirname(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind == Component::Kind::root) {
        return make_error(std::string(kNoParent));
    }
    parts.pop_back();
    return render(parts);
}

Result<std::string> extname(std::string_view path) {
    auto name = last_name(path);
    if (!name) return make_error(std::string(kNoExtension));
    std::string text = utf8::lossy(*name);
    std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return make_error(std::string(kNoExtension));
    return text.substr(dot + 1);
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
    auto name = last_name(path);
    if (!name) return make_error(std::string(kNoBasename));
    std::string_view out = *name;
    if (ext && out.ends_with(*ext)) out.remove_suffix(ext->size());
    return std::string(out);
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string confined(std::string_view path) {
    std::string out;
    for (const Component& part : components(path)) {
        std::string_view text;
        switch (part.kind) {
            case Component::Kind::root:
                text = "_root_";
                break;
            case Component::Kind::current:
                continue;
            case Component::Kind::parent:
                text = "_up_";
                break;
            case Component::Kind::name:
                text = part.text;
                break;
        }
        if (!out.empty()) out += '/';
        out += text;
    }
    return out;
}

}  // namespace vireo::commands::path
