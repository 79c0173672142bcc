/*
 * Turns a directory code into a path by text work alone, from a table row and a
 * DirectoryEnvironment. A number from a payload passes through read_directory_code;
 * resolve_directory then hands the code to base_directory, which looks up the row, finds its
 * anchor in the environment and appends the part below it. The helpers report an unknown place as
 * an empty string or nullopt, and base_directory turns both into the kUnknownPath error.
 * resource_directory_for stands apart from that path: it works out a resource directory from an
 * executable's location.
 */
#include "vireo/commands/path/directories.hpp"

#include "vireo/commands/path/path.hpp"

namespace vireo::commands::path {
namespace {

using enum BaseDirectory;

// The rows below must spell the field exactly like this: fill_identifier searches for this text,
// and any other spelling would stay in the finished path.
constexpr std::string_view kIdentifierField = "{identifier}";

// The XDG base directories and user directories, with the application's own
// directories named by its identifier below them. Logs count as state in the
// XDG sense (kept between runs, not worth a backup), so they go below the
// state home. The three codes macOS has no directory for are the user's
// executables (~/.local/bin, which the XDG rules name), the runtime directory
// and the templates directory.
constexpr DirectoryTable kLinux = {{
    {audio, Anchor::music_dir, ""},
    {cache, Anchor::cache_home, ""},
    {config, Anchor::config_home, ""},
    {data, Anchor::data_home, ""},
    {local_data, Anchor::data_home, ""},
    {document, Anchor::documents_dir, ""},
    {download, Anchor::download_dir, ""},
    {picture, Anchor::pictures_dir, ""},
    {public_share, Anchor::public_share_dir, ""},
    {video, Anchor::videos_dir, ""},
    {resource, Anchor::resource, ""},
    {temp, Anchor::temp, ""},
    {app_config, Anchor::config_home, "{identifier}"},
    {app_data, Anchor::data_home, "{identifier}"},
    {app_local_data, Anchor::data_home, "{identifier}"},
    {app_cache, Anchor::cache_home, "{identifier}"},
    {app_log, Anchor::state_home, "{identifier}/logs"},
    {desktop, Anchor::desktop_dir, ""},
    {executable, Anchor::home, ".local/bin"},
    {font, Anchor::data_home, "fonts"},
    {home, Anchor::home, ""},
    {runtime, Anchor::runtime_dir, ""},
    {templates, Anchor::templates_dir, ""},
}};

// Kept for a macOS backend: everything lies below the home directory in the
// places Finder shows, except the bundle's resources and the temporary
// directory.
constexpr DirectoryTable kMacos = {{
    {audio, Anchor::home, "Music"},
    {cache, Anchor::home, "Library/Caches"},
    {config, Anchor::home, "Library/Application Support"},
    {data, Anchor::home, "Library/Application Support"},
    {local_data, Anchor::home, "Library/Application Support"},
    {document, Anchor::home, "Documents"},
    {download, Anchor::home, "Downloads"},
    {picture, Anchor::home, "Pictures"},
    {public_share, Anchor::home, "Public"},
    {video, Anchor::home, "Movies"},
    {resource, Anchor::resource, ""},
    {temp, Anchor::temp, ""},
    {app_config, Anchor::home, "Library/Application Support/{identifier}"},
    {app_data, Anchor::home, "Library/Application Support/{identifier}"},
    {app_local_data, Anchor::home, "Library/Application Support/{identifier}"},
    {app_cache, Anchor::home, "Library/Caches/{identifier}"},
    {app_log, Anchor::home, "Library/Logs/{identifier}"},
    {desktop, Anchor::home, "Desktop"},
    {executable, Anchor::none, ""},
    {font, Anchor::home, "Library/Fonts"},
    {home, Anchor::home, ""},
    {runtime, Anchor::none, ""},
    {templates, Anchor::none, ""},
}};

// base_directory finds a row by position, at code - 1, and never compares the row's own code, so a
// misplaced row would answer with another code's directory.
constexpr bool rows_in_code_order(const DirectoryTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].code) != i + 1) return false;
    }
    return true;
}
// Checked at compile time. A row left out is caught too: the array fills its end with zeroed rows,
// whose code 0 cannot equal i + 1.
static_assert(rows_in_code_order(kLinux) && rows_in_code_order(kMacos));

// An XDG base directory: the variable when it holds an absolute path,
// otherwise its default below home.
std::string xdg_home(std::string_view variable, std::string_view home, std::string_view below) {
    if (is_absolute(variable)) return std::string(variable);
    // Appending to an empty home would give ".cache", a relative path that depends on the current
    // directory; empty means unknown instead.
    if (home.empty()) return {};
    return append(home, below);
}

std::string anchor_directory(Anchor anchor, const DirectoryEnvironment& env) {
    const auto& user = env.user;
    switch (anchor) {
        case Anchor::none:
            return {};
        case Anchor::home:
            return env.home;
        case Anchor::temp:
            return env.temp;
        case Anchor::resource:
            return env.resource;
        case Anchor::cache_home:
            return xdg_home(env.xdg_cache_home, env.home, ".cache");
        case Anchor::config_home:
            return xdg_home(env.xdg_config_home, env.home, ".config");
        case Anchor::data_home:
            return xdg_home(env.xdg_data_home, env.home, ".local/share");
        case Anchor::state_home:
            return xdg_home(env.xdg_state_home, env.home, ".local/state");
        case Anchor::runtime_dir:
            // A relative value counts as unset, and with no default below home the runtime code
            // then fails in base_directory.
            return is_absolute(env.xdg_runtime_dir) ? env.xdg_runtime_dir : std::string();
        case Anchor::desktop_dir:
            if (!user.desktop.empty()) return user.desktop;
            return env.home.empty() ? std::string() : append(env.home, "Desktop");
        case Anchor::documents_dir:
            return user.documents;
        case Anchor::download_dir:
            return user.download;
        case Anchor::music_dir:
            return user.music;
        case Anchor::pictures_dir:
            return user.pictures;
        case Anchor::public_share_dir:
            return user.public_share;
        case Anchor::templates_dir:
            return user.templates;
        case Anchor::videos_dir:
            return user.videos;
    }
    return {};
}

// `below` with the identifier filled in; nothing when it needs an
// identifier and there is none.
std::optional<std::string> fill_identifier(std::string_view below, std::string_view identifier) {
    std::string out(below);
    std::size_t at = out.find(kIdentifierField);
    // Rows without the field need no identifier, so they work even when it is empty.
    if (at == std::string::npos) return out;
    // An empty identifier would turn "{identifier}/logs" into "/logs", which append takes as
    // absolute and puts in place of the state home; a bare "{identifier}" would give the shared
    // base directory itself.
    if (identifier.empty()) return std::nullopt;
    out.replace(at, kIdentifierField.size(), identifier);
    return out;
}

std::string directory_codes_text() {
    std::string out;
    for (std::uint16_t code = kFirstDirectoryCode; code <= kLastDirectoryCode; ++code) {
        if (!out.empty()) out += ", ";
        out += std::to_string(code);
    }
    return out;
}

}  // namespace

Result<BaseDirectory> read_directory_code(const bridge::Json& value) {
    // A number with a fraction part, even 3.0, is a type error here and not a range error.
    if (!value.is_number_integer()) return bridge::args::invalid_type(value, "u16");
    // The range is tested at 64 bits, before narrowing: 65537 cut to 16 bits would be 1 and pass
    // as audio. Negative numbers are compared as signed for the same reason, since -65535 would
    // also narrow to 1.
    bool in_range = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() >= kFirstDirectoryCode &&
                              value.get<std::uint64_t>() <= kLastDirectoryCode
                        : value.get<std::int64_t>() >= kFirstDirectoryCode &&
                              value.get<std::int64_t>() <= kLastDirectoryCode;
    if (!in_range) {
        return bridge::args::invalid_value(value, "one of: " + directory_codes_text());
    }
    return static_cast<BaseDirectory>(value.get<std::uint16_t>());
}

const DirectoryTable& linux_directories() { return kLinux; }
const DirectoryTable& macos_directories() { return kMacos; }

Result<std::string> base_directory(BaseDirectory code, const DirectoryEnvironment& env,
                                   const DirectoryTable& table) {
    auto index = static_cast<std::size_t>(code);
    // An enum value can hold a number outside its named codes; 0 would wrap index - 1 round to a
    // huge index.
    if (index < kFirstDirectoryCode || index > table.size()) {
        return make_error(std::string(kUnknownPath));
    }
    // For example, app_log is 17, so row 16: with home "/home/u", no XDG_STATE_HOME and identifier
    // "com.example.app" the answer is "/home/u/.local/state/com.example.app/logs".
    const DirectoryRow& row = table[index - 1];
    std::string anchor = anchor_directory(row.anchor, env);
    auto below = fill_identifier(row.below, env.identifier);
    // A platform without the directory, an unset place and a missing identifier all give the same
    // error.
    if (anchor.empty() || !below) return make_error(std::string(kUnknownPath));
    return append(anchor, *below);
}

Result<std::string> resolve_directory(BaseDirectory code, const std::optional<std::string>& path,
                                      const DirectoryEnvironment& env,
                                      const DirectoryTable& table) {
    auto base = base_directory(code, env, table);
    if (!base || !path) return base;
    // Below "/usr/share/app", "../x" becomes "/usr/share/app/_up_/x" and "/etc" becomes
    // "/usr/share/app/_root_/etc".
    if (code == BaseDirectory::resource) return append(*base, confined(*path));
    return append(*base, *path);
}

std::string resource_directory_for(std::string_view executable, std::string_view identifier) {
    // Without a "/", rfind gives npos and npos + 1 is 0, so the directory is empty. The loop after
    // it trims trailing slashes but keeps a lone "/".
    std::string_view directory = executable.substr(0, executable.rfind('/') + 1);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    std::size_t slash = directory.rfind('/');
    // A bare "bin" with no slash before it is not taken as an installed prefix. Without an
    // identifier the executable's own directory is used, not the whole of "share".
    if (slash != std::string_view::npos && directory.substr(slash + 1) == "bin" &&
        !identifier.empty()) {
        // The prefix keeps its slash, so "/bin/app" leads to "/share/<identifier>" and not to a
        // relative path; "/usr/bin/app" leads to "/usr/share/<identifier>".
        return append(append(directory.substr(0, slash + 1), "share"), identifier);
    }
    return std::string(directory);
}

}  // namespace vireo::commands::path
