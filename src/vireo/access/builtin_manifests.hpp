#pragma once
// The permission manifests of the shell's built-in command groups.

#include "vireo/access/manifest.hpp"

namespace vireo::access {

// Every built-in manifest, keyed by manifest key: one per command group plus
// the bundle manifest "core", whose default set names the groups' default
// sets. Each command has an allow- and a deny-permission in its group's
// manifest; nothing is granted by merely existing here.
Manifests builtin_manifests();

}  // namespace vireo::access
