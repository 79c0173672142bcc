#pragma once
// What a transport asks the access layer before it reads or parses the body
// of a call: a page that may not make the call costs no more than its
// headers, or the few fields that name the call.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vireo/url/url.hpp"

namespace vireo::bridge {

struct AccessGate {
    // The refusal text the page gets for a call of `command` from `origin`
    // in web view `webview_label`, or nothing when the call may go on.
    std::function<std::optional<std::string>(std::string_view command, const url::Url& origin,
                                             std::string_view webview_label)>
        refusal;
    // Whether a page of `origin` in that web view may make any call at all.
    std::function<bool(const url::Url& origin, std::string_view webview_label)> admits_origin;
    // The most bytes a call of `command` may carry, when its group holds it
    // to fewer than the transport does (0: the transport's own limit). Read
    // before the body is, or from the first bytes of a message.
    std::function<std::size_t(std::string_view command)> body_limit;
};

}  // namespace vireo::bridge
