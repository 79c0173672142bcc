/*
 * Installs menu trees on the platform and routes clicks back to script channels. Each install
 * takes the same path: the expansion limits are checked, a snapshot is taken and handed to the
 * platform with an activation callback, and menu and snapshot are stored once the platform has
 * accepted them. refresh() later compares new snapshots with the stored ones to find the menus
 * that need an update. The handler maps have their own mutex because other threads may use them.
 */
#include "vireo/shell/menus.hpp"

#include <utility>
#include <vector>

#include "vireo/brand.hpp"
#include "vireo/model/menu/default_menu.hpp"
#include "vireo/model/menu/menu_bounds.hpp"
#include "vireo/model/menu/menu_model.hpp"
#include "vireo/model/menu/menu_tree.hpp"

namespace vireo::shell {

using model::menu::Kind;
using model::menu::MenuItem;

namespace {

// Looks at the direct children only, and passes over an item that has the id but is not a submenu.
// Null when there is none.
std::shared_ptr<MenuItem> submenu_with_id(const MenuItem& menu, std::string_view id) {
    for (const auto& item : menu.items) {
        if (item->kind == Kind::submenu && item->id == id) return item;
    }
    return nullptr;
}

Error menu_error(const Error& error) { return make_error("menu error: " + error.message); }

}  // namespace

MenuHost::MenuHost(platform::Platform& platform, FindWindow find_window)
    : platform_(platform), find_window_(std::move(find_window)) {}

// The product's own name: the name the system has for the process may be
// only its program name ("murmurlet").
std::string MenuHost::app_name() const { return product_name_; }

MenuHost::MenuPtr MenuHost::make_default() const {
    return model::menu::make_default_menu(product_name_, version_, app_name());
}

Result<void> MenuHost::install_default(const config::Context& context) {
    // The name and version must be stored before make_default() runs, since it reads both from the
    // members.
    product_name_ = context.config.identity.product_name;
    version_ = context.package_info.version.to_string();
    auto menu = make_default();
    auto installed = set_app_menu(menu);
    if (!installed) return std::move(installed).error();
    // Reached only after a successful install. A submenu that is not found leaves its registration
    // as it was.
    if (auto window = submenu_with_id(*menu, brand::kWindowMenuId)) register_window_menu(window);
    if (auto help = submenu_with_id(*menu, brand::kHelpMenuId)) register_help_menu(help);
    return {};
}

// The callback shares ownership of the root, so the menu objects live as long as the platform
// holds it. It also holds a plain `this`, so the host must outlive every callback it has handed
// out.
platform::MenuActivated MenuHost::activation(MenuPtr root) {
    return [this, root = std::move(root)](const std::string& id) { on_activated(root, id); };
}

void MenuHost::on_activated(const MenuPtr& root, const std::string& id) {
    if (auto item = model::menu::find_by_id(*root, id); item && item->kind == Kind::check) {
        item->checked = !item->checked;
        // The clicked mark has toggled itself; every menu showing the item,
        // the clicked one too (it may show the item twice), is brought up to
        // date in place, which leaves a mark that is already right alone. The
        // application menu is drawn nowhere here: it holds shortcuts only, and
        // is not rebuilt while its item is being activated.
        if (root == app_menu_) app_tree_ = model::menu::snapshot(*root);
        // refresh() finds the application tree equal to the snapshot stored just above and passes
        // it by. A failed refresh is ignored, so the click still reaches its channel below.
        static_cast<void>(refresh());
    }
    std::optional<bridge::Channel> channel;
    {
        // The channel is copied under the lock and used after it, so send() runs with the mutex
        // free.
        std::lock_guard lock(channels_mutex_);
        if (auto found = channels_.find(id); found != channels_.end()) channel = found->second;
    }
    if (channel) static_cast<void>(channel->send(bridge::Json(id)));
}

// On failure the former menu and its snapshot stay as they are. On success the returned pointer is
// null if no menu was installed before.
Result<MenuHost::MenuPtr> MenuHost::set_app_menu(MenuPtr menu) {
    platform::require_main_thread("MenuHost::set_app_menu");
    if (auto fits = model::menu::check_expansion(*menu); !fits) return std::move(fits).error();
    auto tree = model::menu::snapshot(*menu);
    // The callback gets its own copy of the pointer, because `menu` itself is moved into the
    // member below.
    if (auto installed = platform_.set_application_menu(tree, activation(menu)); !installed) {
        return menu_error(installed.error());
    }
    app_tree_ = std::move(tree);
    return std::exchange(app_menu_, std::move(menu));
}

Result<MenuHost::MenuPtr> MenuHost::set_window_menu(const std::string& label, MenuPtr menu) {
    platform::require_main_thread("MenuHost::set_window_menu");
    platform::Window* window = find_window_(label);
    if (!window) return make_error("window not found");
    if (auto fits = model::menu::check_expansion(*menu); !fits) return std::move(fits).error();
    auto tree = model::menu::snapshot(*menu);
    if (auto installed = platform_.set_window_menu(*window, tree, activation(menu)); !installed) {
        return menu_error(installed.error());
    }
    // The slot is created only after the platform accepted the menu. A failed install therefore
    // leaves no entry with a null menu, which check_installed() and refresh() would dereference.
    Installed& slot = window_menus_[label];
    MenuPtr previous = std::exchange(slot.menu, std::move(menu));
    slot.tree = std::move(tree);
    return previous;
}

MenuHost::MenuPtr MenuHost::window_menu(const std::string& label) const {
    auto found = window_menus_.find(label);
    return found == window_menus_.end() ? nullptr : found->second.menu;
}

Result<void> MenuHost::popup(const std::string& label, MenuPtr menu,
                             std::optional<LogicalPosition> position) {
    platform::require_main_thread("MenuHost::popup");
    platform::Window* window = find_window_(label);
    if (!window) return make_error("window not found");
    if (auto fits = model::menu::check_expansion(*menu); !fits) return std::move(fits).error();
    auto tree = model::menu::snapshot(*menu);
    auto shown = platform_.popup_menu(*window, tree, position, activation(menu));
    if (!shown) return menu_error(shown.error());
    // An earlier context menu of the same window loses its entry here, so refresh() no longer
    // updates it.
    popups_.insert_or_assign(label, Installed{std::move(menu), std::move(tree)});
    return {};
}

std::string too_many_menu_handlers_text(std::size_t limit) {
    return "a web view may have at most " + std::to_string(limit) +
           " menu handlers; they go when another page loads in it";
}

Result<void> MenuHost::register_handler(const std::string& id, bridge::Channel channel) {
    std::lock_guard lock(channels_mutex_);
    auto found = channels_.find(id);
    const std::string& webview = channel.webview_label();
    // Replacing a handler the same web view already holds skips the count, so it works at the
    // limit too. Taking over an id moves the count: with "open" held by web view A and registered
    // by B, B goes up by one and A down by one.
    if (found == channels_.end() || found->second.webview_label() != webview) {
        // A handler the web view does not have yet.
        std::size_t& held = handlers_per_webview_[webview];
        if (held >= kMenuHandlersPerWebView) {
            return make_error(too_many_menu_handlers_text(kMenuHandlersPerWebView),
                              ErrorKind::over_limit);
        }
        ++held;
        if (found != channels_.end()) --handlers_per_webview_[found->second.webview_label()];
    }
    channels_.insert_or_assign(id, std::move(channel));
    return {};
}

void MenuHost::drop_handlers_of(std::string_view webview_label) {
    std::vector<bridge::Channel> gone;
    {
        std::lock_guard lock(channels_mutex_);
        for (auto it = channels_.begin(); it != channels_.end();) {
            if (it->second.webview_label() != webview_label) {
                ++it;
                continue;
            }
            it->second.abandon();
            gone.push_back(std::move(it->second));
            it = channels_.erase(it);
        }
        // Every channel of this web view was erased above, so its count can go as a whole and no
        // entry stays behind for a label that is no longer used.
        if (auto count = handlers_per_webview_.find(webview_label);
            count != handlers_per_webview_.end())
            handlers_per_webview_.erase(count);
    }
    // The channels go here, outside the lock.
}

bool MenuHost::has_handler(const std::string& id) const {
    std::lock_guard lock(channels_mutex_);
    return channels_.find(id) != channels_.end();
}

Result<void> MenuHost::check_installed() const {
    if (app_menu_) {
        if (auto fits = model::menu::check_expansion(*app_menu_); !fits) return fits;
    }
    for (const auto& [label, installed] : window_menus_) {
        if (auto fits = model::menu::check_expansion(*installed.menu); !fits) return fits;
    }
    // `popups_` can still hold a context menu that has closed, since refresh() asks the platform
    // about one only when its tree has changed.
    for (const auto& [label, shown] : popups_) {
        if (auto fits = model::menu::check_expansion(*shown.menu); !fits) return fits;
    }
    return {};
}

// Each new snapshot is stored only after the platform took it, so a menu whose update failed still
// differs and is tried again by the next refresh. The first failure ends the run and leaves the
// later menus for that next call.
Result<void> MenuHost::refresh() {
    platform::require_main_thread("MenuHost::refresh");
    if (app_menu_) {
        auto tree = model::menu::snapshot(*app_menu_);
        if (tree != app_tree_) {
            // The application menu is installed anew with a fresh callback, while window menus and
            // popups are updated in place without passing one.
            if (auto installed = platform_.set_application_menu(tree, activation(app_menu_));
                !installed) {
                return menu_error(installed.error());
            }
            app_tree_ = std::move(tree);
        }
    }
    for (auto& [label, installed] : window_menus_) {
        auto tree = model::menu::snapshot(*installed.menu);
        if (tree == installed.tree) continue;
        platform::Window* window = find_window_(label);
        // The stored tree stays old here, so the menu still counts as changed if the window is
        // found later.
        if (!window) continue;
        if (auto done = platform_.update_window_menu(*window, tree); !done) {
            return menu_error(done.error());
        }
        installed.tree = std::move(tree);
    }
    for (auto each = popups_.begin(); each != popups_.end();) {
        auto& [label, shown] = *each;
        auto tree = model::menu::snapshot(*shown.menu);
        if (tree == shown.tree) {
            ++each;
            continue;
        }
        platform::Window* window = find_window_(label);
        // A window that cannot be found counts as a closed popup, and its entry is dropped below.
        auto done = window ? platform_.update_popup(*window, tree) : Result<bool>(false);
        if (!done) return menu_error(done.error());
        if (!*done) {
            each = popups_.erase(each);
            continue;
        }
        shown.tree = std::move(tree);
        ++each;
    }
    return {};
}

// Click handlers are not touched: they belong to web views, and drop_handlers_of() removes them.
void MenuHost::forget_window(const std::string& label) {
    if (auto found = window_menus_.find(label); found != window_menus_.end())
        window_menus_.erase(found);
    if (auto found = popups_.find(label); found != popups_.end()) popups_.erase(found);
}

}  // namespace vireo::shell
