#pragma once
// Murmurlet's application context: identity, build settings, the capsule
// window, security settings, the default window icon and the access data.

#include "vireo/config/context.hpp"

namespace murmurlet::config {

// The values every build shares.
inline constexpr const char* kProductName = "Murmurlet";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kIdentifier = "com.murmurlet.app";
inline constexpr const char* kDescription = "Murmurlet \u2014 Say it softly; it is written down.";
inline constexpr const char* kDevUrl = "http://localhost:3000/capsule";
inline constexpr const char* kFrontendUrl = "https://murmurlet.app/capsule";

// Whether this binary is a development build (loads the development URL).
bool development_build();

// The capsule window's record.
vireo::config::WindowConfig capsule_window();

// The 32 x 32 default window icon.
vireo::config::Icon default_window_icon();

// Builds the whole context. Fails only if a constant does not parse.
vireo::Result<vireo::config::Context> build_context();

}  // namespace murmurlet::config
