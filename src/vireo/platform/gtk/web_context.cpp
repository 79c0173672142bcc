/*
 * Builds a WebKit context in a fixed order: the data store, ephemeral or on disk, then its proxy,
 * then the context around it, then the custom schemes. Proxy and schemes are therefore set before
 * the caller can load anything. The caller owns the returned reference.
 */
#include "vireo/platform/gtk/web_context.hpp"

#include "vireo/platform/gtk/gobject_ptr.hpp"
#include "vireo/platform/gtk/scheme.hpp"

namespace vireo::platform::gtk {
namespace {

// `options.config` must not be null. An incognito window returns early, so its data_directory is
// ignored and no cookie file is set up.
GObjectPtr<WebKitWebsiteDataManager> make_data_store(const WebViewOptions& options) {
    const config::WindowConfig& config = *options.config;
    if (config.incognito) {
        return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
    }
    // The default persistent data store, in the application's own
    // directories: cookies and local storage survive a restart.
    GCharPtr data_dir(
        config.data_directory
            ? g_strdup(config.data_directory->c_str())
            : g_build_filename(g_get_user_data_dir(), options.app_identifier.c_str(), nullptr));
    // data_directory does not move the cache: windows with different data directories but one
    // identifier share this path.
    GCharPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), options.app_identifier.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> store(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    // Created before the cookie file inside it is named; 0700 admits only the user, but an
    // existing directory keeps its mode.
    g_mkdir_with_parents(data_dir.get(), 0700);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(store.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return store;
}

}  // namespace

WebKitWebContext* make_web_context(GtkPlatform& platform, const WebViewOptions& options) {
    const config::WindowConfig& config = *options.config;
    GObjectPtr<WebKitWebsiteDataManager> store = make_data_store(options);
    if (config.proxy_url) {
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(config.proxy_url->href().c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(
            store.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    // The context takes its own reference to the store, so the local one can drop on return.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(store.get());
    register_schemes(context, platform);
    return context;
}

}  // namespace vireo::platform::gtk
