/*
 * Copies raw RGBA bytes into a GdkPixbuf and, on request, stretches it to a square without keeping
 * its proportions.
 */
#include "vireo/platform/gtk/pixbuf.hpp"

#include <glib.h>

namespace vireo::platform::gtk {

GdkPixbuf* pixbuf_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                     std::uint32_t height, int size) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return nullptr;
    // g_bytes_new copies the pixels and the pixbuf holds its own reference to that copy, so `rgba`
    // may change afterwards.
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* full =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(width * 4));
    g_bytes_unref(bytes);
    if (size <= 0 || !full) return full;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    return scaled;
}

}  // namespace vireo::platform::gtk
