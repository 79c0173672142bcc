#include "murmurlet/app/resize_window.hpp"

namespace murmurlet::app {

void resize_window(vireo::shell::App& app, bool expanded) {
    const vireo::PhysicalSize size{380, expanded ? 360u : 76u};
    // Delivery failures are not reported: the page is answered either way.
    static_cast<void>(app.set_inner_size("main", vireo::SizeRequest::of(size)));
}

}  // namespace murmurlet::app
