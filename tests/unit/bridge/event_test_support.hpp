#pragma once
// What the event tests share: event names that are known to be valid, and the
// development page's origin.

#include <string>
#include <string_view>
#include <utility>

#include "vireo/bridge/events.hpp"

namespace vireo::bridge::test_support {

inline EventName name(std::string text) { return EventName::make(std::move(text)).value(); }

inline constexpr std::string_view kLocal = "http://localhost:3000";

}  // namespace vireo::bridge::test_support
