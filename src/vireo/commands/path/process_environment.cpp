// The directory environment of the running process on Linux, read through
// GLib so that the answers agree with what GTK's own dialogs show.

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "vireo/commands/path/directories.hpp"

namespace vireo::commands::path {
namespace {

std::string text_or_empty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::string variable(const char* name) { return text_or_empty(g_getenv(name)); }

std::string user_directory(GUserDirectory which) {
    return text_or_empty(g_get_user_special_dir(which));
}

std::string own_executable() {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : target.string();
}

}  // namespace

DirectoryEnvironment process_environment(std::string identifier) {
    DirectoryEnvironment env;
    env.resource = resource_directory_for(own_executable(), identifier);
    env.identifier = std::move(identifier);
    env.home = text_or_empty(g_get_home_dir());
    env.temp = text_or_empty(g_get_tmp_dir());
    env.xdg_cache_home = variable("XDG_CACHE_HOME");
    env.xdg_config_home = variable("XDG_CONFIG_HOME");
    env.xdg_data_home = variable("XDG_DATA_HOME");
    env.xdg_state_home = variable("XDG_STATE_HOME");
    env.xdg_runtime_dir = variable("XDG_RUNTIME_DIR");
    // GLib reads user-dirs.dirs once and keeps what it read; it already
    // falls back to home + "Desktop" for the desktop.
    env.user.desktop = user_directory(G_USER_DIRECTORY_DESKTOP);
    env.user.documents = user_directory(G_USER_DIRECTORY_DOCUMENTS);
    env.user.download = user_directory(G_USER_DIRECTORY_DOWNLOAD);
    env.user.music = user_directory(G_USER_DIRECTORY_MUSIC);
    env.user.pictures = user_directory(G_USER_DIRECTORY_PICTURES);
    env.user.public_share = user_directory(G_USER_DIRECTORY_PUBLIC_SHARE);
    env.user.templates = user_directory(G_USER_DIRECTORY_TEMPLATES);
    env.user.videos = user_directory(G_USER_DIRECTORY_VIDEOS);
    return env;
}

}  // namespace vireo::commands::path
