#pragma once
// What Murmurlet grants its capsule window, and the access data built from
// it and the shell's built-in manifests.

#include <memory>

#include "vireo/access/authority.hpp"
#include "vireo/access/capability.hpp"
#include "vireo/base/result.hpp"

namespace murmurlet::config {

// The capsule window (label "main") with the application's own pages only:
// the built-in groups' default sets through "core:default", plus setting the
// window size.
vireo::access::Capability main_capability();

// The built-in manifests and the tables resolved from `main_capability()`,
// owned by a new authority. Fails only if the capability names a permission
// the manifests do not have.
vireo::Result<std::shared_ptr<vireo::access::Authority>> build_authority();

}  // namespace murmurlet::config
