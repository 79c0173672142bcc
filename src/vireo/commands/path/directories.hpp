#pragma once
// The base directories a page names by number, and where they lie.
//
// Where a directory lies depends on the platform, so each platform has a
// table (code -> anchor and the part below it), and on the user's session,
// which comes in as a DirectoryEnvironment. Working a directory out from
// those two is pure text work: tests set the environment per case, and only
// `process_environment` asks the running process.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"
#include "vireo/bridge/args.hpp"

namespace vireo::commands::path {

// The codes a page sends, 1 to 23.
enum class BaseDirectory : std::uint16_t {
    audio = 1,
    cache,
    config,
    data,
    local_data,
    document,
    download,
    picture,
    public_share,
    video,
    resource,
    temp,
    app_config,
    app_data,
    app_local_data,
    app_cache,
    app_log,
    desktop,
    executable,
    font,
    home,
    runtime,
    templates,
};

inline constexpr std::uint16_t kFirstDirectoryCode = 1;
inline constexpr std::uint16_t kLastDirectoryCode = 23;

inline constexpr std::string_view kUnknownPath = "unknown path";

// Reads a directory code out of a payload member. The error is the inner
// text of the argument failure: "invalid value: integer `24`, expected one
// of: 1, 2, ..., 23" for a number out of range, the reader's type message
// otherwise.
Result<BaseDirectory> read_directory_code(const bridge::Json& value);

// What the running session says about the user's directories. Every member
// is a path as text; an empty one is unknown (unset).
struct DirectoryEnvironment {
    std::string identifier;  // the application's identifier, e.g. com.example.app
    std::string home;
    std::string temp;
    std::string resource;  // the application's resource directory

    // The XDG base-directory variables exactly as set. A value that is not
    // an absolute path is ignored, as the XDG rules say, and the default
    // below home is used.
    std::string xdg_cache_home;
    std::string xdg_config_home;
    std::string xdg_data_home;
    std::string xdg_state_home;
    std::string xdg_runtime_dir;  // no default: unknown when unset

    // The user directories of user-dirs.dirs (XDG_DESKTOP_DIR, ...), already
    // made absolute. Only the desktop has a default (home + "Desktop").
    struct UserDirectories {
        std::string desktop, documents, download, music, pictures, public_share, templates, videos;
    } user;
};

// Where a table row starts from.
enum class Anchor {
    none,  // no such directory on this platform
    home,
    temp,
    resource,
    cache_home,
    config_home,
    data_home,
    state_home,
    runtime_dir,
    desktop_dir,
    documents_dir,
    download_dir,
    music_dir,
    pictures_dir,
    public_share_dir,
    templates_dir,
    videos_dir,
};

// One code's directory: the anchor, then `below` appended. In `below`,
// "{identifier}" stands for the application's identifier.
struct DirectoryRow {
    BaseDirectory code;
    Anchor anchor;
    std::string_view below;
};

using DirectoryTable = std::array<DirectoryRow, kLastDirectoryCode>;

// The tables, row i for code i + 1.
const DirectoryTable& linux_directories();
const DirectoryTable& macos_directories();

// The directory for `code`, or "unknown path" when this platform has none
// or the environment does not tell where it is.
Result<std::string> base_directory(BaseDirectory code, const DirectoryEnvironment& env,
                                   const DirectoryTable& table = linux_directories());

// `resolve_directory`: the base directory with `path` appended when given.
// For the resource directory the path is confined first, so that nothing
// resolved there leaves it; for every other directory an absolute path
// replaces the base.
Result<std::string> resolve_directory(BaseDirectory code, const std::optional<std::string>& path,
                                      const DirectoryEnvironment& env,
                                      const DirectoryTable& table = linux_directories());

// The resource directory of an executable at `executable`, worked out from
// where it sits. Installed under a prefix (<prefix>/bin/<program>), it is
// <prefix>/share/<identifier>, where a package puts the application's data
// files. Anywhere else (a build tree, a directory unpacked by hand) it is the
// executable's own directory, where the build puts files beside the program.
std::string resource_directory_for(std::string_view executable, std::string_view identifier);

// The environment of this process: HOME (or the password database), TMPDIR,
// the XDG variables, the user directories as GLib reads them from
// user-dirs.dirs, and the resource directory of /proc/self/exe.
DirectoryEnvironment process_environment(std::string identifier);

}  // namespace vireo::commands::path

// So that `args::get<BaseDirectory>(...)` gives the complete failure text.
template <>
struct vireo::bridge::args::Decoder<vireo::commands::path::BaseDirectory> {
    static Result<vireo::commands::path::BaseDirectory> decode(const Json& value) {
        return vireo::commands::path::read_directory_code(value);
    }
};
