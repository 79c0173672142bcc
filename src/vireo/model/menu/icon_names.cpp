/*
 * Translates native icon names into freedesktop icon names through a fixed table that is built at
 * compile time and searched from the top. The function keeps no state and changes nothing, so
 * calls may come in any order. Several native names may share one freedesktop name, as "User" and
 * "UserGuest" do, so the table cannot be read backwards to recover the native name.
 */
#include "vireo/model/menu/icon_names.hpp"

#include <array>
#include <utility>

namespace vireo::model::menu {

namespace {

// The native names and the freedesktop names of the same meaning.
constexpr std::array<std::pair<std::string_view, std::string_view>, 56> kIconNames{{
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "preferences-color"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-paged"},
    {"Folder", "folder"},
    {"FolderBurnable", "media-optical"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "user-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "network-server"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "document-print-preview"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "edit-find"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "x-office-presentation"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
}};

}  // namespace

std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name) {
    // The comparison is exact, including case: "Add" gives "list-add", but "add" matches no row.
    // The array's size is written out, so a new row needs a larger count; a count larger than the
    // rows would leave empty pairs at the end, and an empty native_name would match one.
    for (const auto& [native, freedesktop] : kIconNames) {
        // The returned view refers to a string literal, so it stays valid for the whole run and
        // does not depend on native_name.
        if (native == native_name) return freedesktop;
    }
    return std::nullopt;
}

}  // namespace vireo::model::menu
