#pragma once
// Pixbufs from the RGBA pixels the shell's images hold.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

namespace vireo::platform::gtk {

// A new pixbuf of `rgba` (width x height, 4 bytes a pixel), scaled to a
// `size` square when size > 0; null when the pixels do not fit the size.
// The caller owns the reference.
GdkPixbuf* pixbuf_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                     std::uint32_t height, int size);

}  // namespace vireo::platform::gtk
