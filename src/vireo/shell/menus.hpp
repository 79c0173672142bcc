#pragma once
// The menus the application has installed: the application menu, each
// window's menu, the window-menu and help-menu registrations, and the
// channels that hear about clicks. The menu objects themselves live in the
// resource tables; this only references them. Main thread only, except
// where a method says otherwise.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"
#include "vireo/bridge/channel.hpp"
#include "vireo/config/context.hpp"
#include "vireo/platform/platform.hpp"

namespace vireo::model::menu {
class MenuItem;
}  // namespace vireo::model::menu

namespace vireo::shell {

// The menu handlers one web view's pages may register, until another
// document commits in it.
inline constexpr std::size_t kMenuHandlersPerWebView = 10000;
std::string too_many_menu_handlers_text(std::size_t limit);

class MenuHost {
public:
    using MenuPtr = std::shared_ptr<model::menu::MenuItem>;
    // Finds the native window labelled `label`, or null.
    using FindWindow = std::function<platform::Window*(std::string_view label)>;

    MenuHost(platform::Platform& platform, FindWindow find_window);

    // Builds the default application menu, installs it and registers its
    // Window and Help submenus.
    Result<void> install_default(const config::Context& context);
    // A new menu built like the default one.
    MenuPtr make_default() const;
    // The name the Hide, Quit and About texts carry: the product name of the
    // context the default menu was installed from.
    std::string app_name() const;

    const MenuPtr& app_menu() const { return app_menu_; }
    // Installs `menu` as the application menu; returns the one it replaces.
    Result<MenuPtr> set_app_menu(MenuPtr menu);
    // Installs `menu` as the window's menu; returns the one it replaces.
    Result<MenuPtr> set_window_menu(const std::string& label, MenuPtr menu);
    MenuPtr window_menu(const std::string& label) const;
    Result<void> popup(const std::string& label, MenuPtr menu,
                       std::optional<LogicalPosition> position);

    void register_window_menu(MenuPtr submenu) { window_menu_registration_ = std::move(submenu); }
    void register_help_menu(MenuPtr submenu) { help_menu_registration_ = std::move(submenu); }
    const MenuPtr& registered_window_menu() const { return window_menu_registration_; }
    const MenuPtr& registered_help_menu() const { return help_menu_registration_; }

    // Any thread: clicks on items with menu id `id` go to `channel` from now
    // on, until the document that opened the channel is gone. Refused (an
    // over_limit error) when the channel's web view already has
    // kMenuHandlersPerWebView handlers and `id` is not one of them.
    Result<void> register_handler(const std::string& id, bridge::Channel channel);
    // Any thread: another document has committed in the web view: the
    // channels its pages opened are dropped, without an end message (no
    // script of the new document knows them).
    void drop_handlers_of(std::string_view webview_label);
    bool has_handler(const std::string& id) const;

    // Nothing when every installed menu (application, window and context
    // menus) is within the size limits, else the failure of the first that
    // is not. A change to a menu object is checked with this before the
    // platform rebuilds anything.
    Result<void> check_installed() const;
    // A menu object changed: installed menus and open context menus showing
    // it are brought up to date (the drawn ones in place).
    Result<void> refresh();
    // The window has gone, and its menu with it.
    void forget_window(const std::string& label);

private:
    struct Installed {
        MenuPtr menu;
        platform::MenuTree tree;  // as the platform has it
    };
    // Reports the clicks of a menu whose root is `root`.
    platform::MenuActivated activation(MenuPtr root);
    void on_activated(const MenuPtr& root, const std::string& id);

    platform::Platform& platform_;
    FindWindow find_window_;
    std::string product_name_;
    std::string version_;
    MenuPtr app_menu_;
    platform::MenuTree app_tree_;
    std::map<std::string, Installed, std::less<>> window_menus_;
    // The last context menu shown over each window; dropped once the platform
    // says it is closed.
    std::map<std::string, Installed, std::less<>> popups_;
    MenuPtr window_menu_registration_;
    MenuPtr help_menu_registration_;
    mutable std::mutex channels_mutex_;
    std::map<std::string, bridge::Channel, std::less<>> channels_;
    // How many of `channels_` each web view has (under the same lock).
    std::map<std::string, std::size_t, std::less<>> handlers_per_webview_;
};

}  // namespace vireo::shell
