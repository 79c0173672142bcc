/*
 * Defines the single capability the application grants and resolves it against the built-in
 * manifests into the authority that later judges calls.
 */
#include "murmurlet/config/main_capability.hpp"

#include <utility>

#include "vireo/access/builtin_manifests.hpp"

namespace murmurlet::config {

vireo::access::Capability main_capability() {
    vireo::access::Capability capability;
    capability.identifier = "main-capability";
    capability.description = "What the capsule page may do in the capsule window";
    // Has to equal the label set in capsule_window, or the grant would not cover that window.
    capability.windows = {"main"};
    capability.local = true;
    // The window group's default set leaves out `set_size`, so it is granted by name.
    capability.permissions = {"core:default", "core:window:allow-set-size"};
    return capability;
}

vireo::Result<std::shared_ptr<vireo::access::Authority>> build_authority() {
    vireo::access::Manifests manifests = vireo::access::builtin_manifests();
    const vireo::access::Capability capabilities[] = {main_capability()};
    auto tables = vireo::access::resolve_capabilities(manifests, capabilities);
    if (!tables) return std::move(tables).error();
    return std::make_shared<vireo::access::Authority>(std::move(manifests),
                                                      std::move(tables).value());
}

}  // namespace murmurlet::config
