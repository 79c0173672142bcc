/*
 * Checks the context that build_context returns, the page address resolved from it, the icon on
 * the capsule's window, and the window record: its defaults and where the capsule departs from
 * them. The record tests share one chain: fields turns a record into a tuple of references, same
 * compares two elements, and differing_fields walks both tuples and returns the positions that
 * disagree. Those positions follow declaration order, so inserting, removing or moving a member of
 * WindowConfig shifts the numbers the tests expect. The icon test also reads a PNG below
 * VIREO_SOURCE_DIR when it runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "../commands/capsule_harness.hpp"
#include "murmurlet/config/build_context.hpp"

namespace murmurlet::config {
namespace {

using namespace vireo::config;

// Every field of a window record, in declaration order. Binding them all by
// position stops this from compiling when a field is added or removed, so a
// comparison built on it cannot skip one unnoticed.
auto fields(const WindowConfig& c) {
    // The bindings refer into c and copy nothing, so whatever is built from them is valid only
    // while the caller's record lives.
    const auto& [f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                 f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34,
                 f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50,
                 f51, f52, f53, f54, f55, f56, f57] = c;
    // std::tie yields a tuple of const references here, and that tuple is what returns by value.
    // Strings and vectors are therefore compared in place.
    return std::tie(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
                    f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34,
                    f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50,
                    f51, f52, f53, f54, f55, f56, f57);
}

// Serves the field types that have their own operator==. The plain overloads below win for their
// types, because a non-template is preferred to an equally good template. A new field whose type
// cannot be compared stops the build here until it gets an overload too.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}
// All three parts count, so two locations with the same text but a different kind are different.
bool same(const PageLocation& a, const PageLocation& b) {
    return a.kind == b.kind && a.text == b.text && a.url == b.url;
}
bool same(const std::optional<WindowEffects>& a, const std::optional<WindowEffects>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Past the check above both optionals are filled or both are empty, so testing a alone is
    // enough before b is dereferenced too.
    return !a || (a->effects == b->effects && a->state == b->state && a->radius == b->radius &&
                  a->color == b->color);
}

// The numbers (1-based, as the record's declaration counts them) of the
// fields in which two records differ.
std::vector<std::size_t> differing_fields(const WindowConfig& a, const WindowConfig& b) {
    // Both tuples point into the parameters, which outlive them even when the caller passes a
    // temporary such as WindowConfig{}.
    const auto left = fields(a);
    const auto right = fields(b);
    std::vector<std::size_t> numbers;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((same(std::get<I>(left), std::get<I>(right)) ? void() : numbers.push_back(I + 1)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(left)>>{});
    return numbers;
}

TEST(Context, CarriesTheIdentityBuildSettingsAndPackageInformation) {
    auto built = build_context();
    // Has to be an ASSERT: the next line dereferences the result, which holds a context only on
    // success.
    ASSERT_TRUE(built.ok()) << built.error().message;
    const Context& context = *built;
    const auto& identity = context.config.identity;
    EXPECT_EQ(identity.product_name, "Murmurlet");
    EXPECT_EQ(identity.version, "1.0.0");
    EXPECT_EQ(identity.identifier, "com.murmurlet.app");
    EXPECT_FALSE(identity.main_binary_name.has_value());
    EXPECT_FALSE(identity.schema.has_value());

    const auto& build = context.config.build;
    // Stops the test before the dereferences below if either address is absent.
    ASSERT_TRUE(build.dev_url && build.frontend_url);
    EXPECT_EQ(build.dev_url->href(), "http://localhost:3000/capsule");
    EXPECT_EQ(build.frontend_url->href(), "https://murmurlet.app/capsule");
    EXPECT_EQ(build.frontend_url->pathname(), "/capsule");  // no trailing slash
    EXPECT_FALSE(build.remove_unused_commands);
    EXPECT_TRUE(build.additional_watch_folders.empty());

    EXPECT_EQ(
        context.config.bundle.icons,
        (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                  "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_TRUE(context.config.plugins.empty());
    EXPECT_FALSE(context.config.app.with_global_api);
    EXPECT_FALSE(context.config.app.macos_private_api);
    EXPECT_FALSE(context.config.app.enable_gtk_app_id);

    const auto& security = context.config.app.security;
    // One negated disjunction for the three settings: it fails as soon as any of them is set.
    EXPECT_FALSE(security.csp || security.dev_csp || security.headers);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol.enabled);
    EXPECT_TRUE(security.asset_protocol.allowed_paths.empty());

    const auto& package = context.package_info;
    EXPECT_EQ(package.name, "Murmurlet");
    EXPECT_EQ(package.version, (SemVer{1, 0, 0, "", ""}));
    EXPECT_EQ(package.authors, "Murmurlet");
    // The hex escape ends at the space behind it. A hex digit placed directly after \x94 would be
    // read as part of the escape.
    EXPECT_EQ(package.description, "Murmurlet \xE2\x80\x94 Say it softly; it is written down.");
    EXPECT_EQ(package.crate_name, "murmurlet");

    EXPECT_TRUE(context.assets.empty());
    EXPECT_FALSE(context.app_icon.has_value());
    EXPECT_FALSE(context.global_scripts.has_value());
    EXPECT_NE(context.authority, nullptr);
}

TEST(Context, TheCapsulePageIsTheBuildsUrlItself) {
    auto built = build_context();
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->config.app.windows.size(), 1u);
    // Resolves the window's own location against the build settings. The result must be one of the
    // two addresses checked in the test above, picked by development_build(), so the test holds
    // for both kinds of build.
    auto url = page_url(built->config.app.windows.front().url, built->config.build);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), development_build() ? "http://localhost:3000/capsule"
                                               : "https://murmurlet.app/capsule");
}

// The window icon the capsule is given is the packaged icon's picture: the
// same pixels as icons/32x32.png.
TEST(DefaultWindowIcon, TheCapsuleWindowShowsThePackagedIcon) {
    vireo::commands::CapsuleHarness h(1);
    const Icon* shown = h.window().icon();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, 32u);
    ASSERT_EQ(shown->height, 32u);
    // Four bytes a pixel, 4096 in all. The loop below reads through a raw pointer without bounds
    // checks, so the size has to be settled first.
    ASSERT_EQ(shown->rgba.size(), 32u * 32u * 4u);

    GError* error = nullptr;
    GdkPixbuf* png = gdk_pixbuf_new_from_file(VIREO_SOURCE_DIR "/icons/32x32.png", &error);
    ASSERT_NE(png, nullptr) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(png), 32);
    // The file may decode to three or four channels and its rows may be padded, so a pixel is
    // found with the library's own channel count and row stride, never with 32 * 4.
    const int channels = gdk_pixbuf_get_n_channels(png);
    const int stride = gdk_pixbuf_get_rowstride(png);
    // This pointer belongs to png, so the unref has to wait until the loop is done.
    const guchar* pixels = gdk_pixbuf_read_pixels(png);
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            // The icon's rows are packed without padding: the pixel at x = 1, y = 2 starts at byte
            // (2 * 32 + 1) * 4 = 260.
            const std::uint8_t* q = shown->rgba.data() + std::size_t(y * 32 + x) * 4;
            // A picture without an alpha channel counts as fully opaque.
            const int alpha = channels == 4 ? p[3] : 255;
            // Counts a pixel once however many of its channels differ, so a wrong picture gives
            // one failure with a total instead of up to 1024 messages.
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || alpha != q[3]) ++differing;
        }
    }
    g_object_unref(png);
    EXPECT_EQ(differing, 0);
}

TEST(WindowConfig, DefaultsAreTheRecordsDefaults) {
    const WindowConfig d;
    EXPECT_EQ(d.label, "main");
    EXPECT_TRUE(d.create);
    EXPECT_EQ(d.url.kind, PageLocation::Kind::app);
    EXPECT_EQ(d.url.text, "index.html");
    EXPECT_TRUE(d.drag_drop_enabled);
    EXPECT_FALSE(d.center);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 600);
    EXPECT_FALSE(d.x || d.y || d.min_width || d.min_height || d.max_width || d.max_height);
    EXPECT_FALSE(d.prevent_overflow.has_value());
    EXPECT_TRUE(d.resizable && d.maximizable && d.minimizable && d.closable);
    EXPECT_EQ(d.title, "Vireo App");
    // visible and decorations are negated because they default to true, unlike the other flags in
    // this line.
    EXPECT_FALSE(d.fullscreen || d.transparent || d.maximized || !d.visible || !d.decorations);
    EXPECT_TRUE(d.focus && d.focusable);
    EXPECT_FALSE(d.always_on_bottom || d.always_on_top || d.visible_on_all_workspaces);
    EXPECT_FALSE(d.content_protected || d.skip_taskbar || d.hidden_title || d.accept_first_mouse);
    EXPECT_EQ(d.title_bar_style, TitleBarStyle::visible);
    EXPECT_TRUE(d.shadow);
    EXPECT_FALSE(d.incognito || d.zoom_hotkeys_enabled || d.browser_extensions_enabled ||
                 d.use_https_scheme || d.javascript_disabled || d.disable_input_accessory_view);
    EXPECT_TRUE(d.allow_link_preview);
    EXPECT_FALSE(d.devtools.has_value());
    EXPECT_FALSE(d.background_color || d.background_throttling || d.window_effects || d.proxy_url ||
                 d.parent || d.data_directory || d.data_store_identifier || d.user_agent ||
                 d.window_classname || d.theme || d.traffic_light_position ||
                 d.tabbing_identifier || d.additional_browser_args);
    EXPECT_EQ(d.scroll_bar_style, ScrollBarStyle::default_);
}

TEST(WindowConfig, TheCapsuleDiffersFromTheDefaultsInExactlyItsOwnFields) {
    const WindowConfig c = capsule_window();
    EXPECT_TRUE(c.center);
    EXPECT_EQ(c.width, 380);
    EXPECT_EQ(c.height, 84);
    EXPECT_EQ(c.min_width, 380);
    EXPECT_EQ(c.min_height, 84);
    EXPECT_EQ(c.max_width, 380);
    // The height has a lower limit but no upper one, which leaves the capsule room to grow when
    // resize_window asks for more than 84.
    EXPECT_FALSE(c.max_height.has_value());
    EXPECT_FALSE(c.resizable);
    EXPECT_TRUE(c.transparent);
    EXPECT_FALSE(c.decorations);
    EXPECT_TRUE(c.always_on_top);
    EXPECT_FALSE(c.shadow);
    EXPECT_EQ(c.title, "Murmurlet");

    // Nothing else differs from the defaults, whatever its type: center (6),
    // the size and its limits (9-13), resizable (16), title (20), transparent
    // (24), decorations (27), always on top (29) and shadow (41).
    EXPECT_EQ(differing_fields(c, WindowConfig{}),
              (std::vector<std::size_t>{6, 9, 10, 11, 12, 13, 16, 20, 24, 27, 29, 41}));
}

// Guards the test above: if same overlooked a difference in some type, the exact list there could
// pass wrongly. The changes cover both special overloads, plain optionals and enums.
TEST(WindowConfig, TheFieldComparisonSeesEveryKindOfField) {
    const WindowConfig d;
    WindowConfig changed;
    changed.url = PageLocation::classify("https://murmurlet.app/capsule");
    changed.user_agent = "Murmurlet";
    changed.prevent_overflow = PreventOverflowMargin{1, 2};
    changed.theme = Theme::dark;
    changed.title_bar_style = TitleBarStyle::overlay;
    changed.window_effects =
        WindowEffects{{Effect::blur}, std::nullopt, std::nullopt, std::nullopt};
    // A filled optional differs from an empty one whatever it holds.
    changed.data_store_identifier = std::array<std::uint8_t, 16>{};
    changed.scroll_bar_style = ScrollBarStyle::fluent_overlay;
    // The numbers are ascending because the comparison follows the declaration, not the order of
    // the assignments above.
    EXPECT_EQ(differing_fields(changed, d),
              (std::vector<std::size_t>{3, 4, 15, 34, 35, 42, 56, 57}));
    EXPECT_TRUE(differing_fields(d, d).empty());
}

}  // namespace
}  // namespace murmurlet::config
