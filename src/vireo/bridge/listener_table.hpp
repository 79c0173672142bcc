#pragma once
// The listener table: which page listens to which event with which target,
// and the application's own listeners.
//
// Pages keep their handlers themselves; the table only knows, per web view
// and event name, the listener ids with their targets and the origin of the
// page that listened. An emit evaluates one script per web view and origin
// listing the ids that should run there, bound to that origin: a page of
// another origin that the web view has navigated to hears nothing. Listeners of
// the application's own code (C++ callbacks) live in the same table and draw
// their ids from the same counter.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vireo/base/result.hpp"
#include "vireo/bridge/events.hpp"
#include "vireo/bridge/script_evaluator.hpp"

namespace vireo::bridge {

// What an application-side listener gets.
struct AppEvent {
    const std::string& event;
    const nlohmann::json& payload;
    std::uint32_t id;
};
using AppListener = std::function<void(const AppEvent&)>;

// The emit script one web view gets for the pages of one origin: its label,
// the ids of the listeners that passed (possibly none), and the origin.
struct Delivery {
    std::string webview_label;
    std::vector<std::uint32_t> ids;
    std::string origin = {};
    bool operator==(const Delivery&) const = default;
};

// The most page listeners one web view may have at once: far more than a
// page that listens for each event it shows needs, and a bound for one that
// listens in a loop.
inline constexpr std::size_t kListenersPerWebView = 10000;

// The refusal of a listen past that bound.
std::string too_many_listeners_text(std::size_t limit);

class ListenerTable {
public:
    // Ids start at `first_id` (0 in the product) and wrap at 2^32.
    explicit ListenerTable(std::uint32_t first_id = 0,
                           std::size_t per_webview = kListenersPerWebView)
        : next_id_(first_id), per_webview_(per_webview) {}
    ListenerTable(const ListenerTable&) = delete;
    ListenerTable& operator=(const ListenerTable&) = delete;

    // The next listener id of the run, for page and application listeners.
    std::uint32_t take_id() noexcept { return next_id_.fetch_add(1, std::memory_order_relaxed); }

    // A page listener of a page of `origin` (as page_origin writes it):
    // takes the next id, evaluates the listen script in that page and, if the
    // evaluation could be requested, records the listener under the web view
    // and event. A failed request records nothing and is the error; so does
    // a web view that has its bound of listeners already (an over_limit
    // error, and no id is taken).
    Result<std::uint32_t> listen(std::string_view webview_label, std::string_view origin,
                                 const EventName& event, const EventTarget& target,
                                 std::uint32_t handler, const BoundScriptEvaluator& evaluate);

    // Removes every page listener with this id under this event, in every
    // web view. Nothing is evaluated: the page drops its handler itself.
    void unlisten(std::string_view event, std::uint32_t id);

    // Forgets every page listener of one web view (when it goes, and when
    // another document commits in it: its registry starts empty).
    void remove_webview(std::string_view webview_label);

    // The page listeners of one web view.
    std::size_t count(std::string_view webview_label) const;

    // For each web view with page listeners for `event`, in label order, and
    // each origin those listeners came from, in order, the ids that pass
    // `filter`, in ascending order.
    std::vector<Delivery> deliveries(std::string_view event, const EventFilter& filter) const;

    // Whether some web view has a page listener for `event` whose target
    // satisfies `wanted`.
    bool has_page_listener(std::string_view event,
                           const std::function<bool(const EventTarget&)>& wanted) const;

    // Evaluates the emit script in every web view that has page listeners
    // for the event (one script per web view and origin, however many
    // listeners), each bound to its origin, then
    // calls the application listeners that pass. The first failed request
    // ends the emit with its error; web views served before keep their
    // delivery and application listeners are not called.
    Result<void> emit(const EventName& event, const EventFilter& filter,
                      const EventPayload& payload, const BoundScriptEvaluator& evaluate);

    // An application-side listener; its id comes from the same counter as
    // the pages'. The listener is called on the emitting thread, without the
    // table's lock held, so it may listen, unlisten and emit itself.
    std::uint32_t listen_app(const EventName& event, EventTarget target, AppListener listener);
    // Whether there was such a listener.
    bool unlisten_app(std::uint32_t id);

private:
    struct AppEntry {
        std::string event;
        EventTarget target;
        std::shared_ptr<const AppListener> listener;
    };
    struct PageListener {
        EventTarget target;
        std::string origin;
    };
    // Per web view label, per event name, page listeners by id.
    using PageListeners = std::map<std::uint32_t, PageListener>;
    using ByEvent = std::map<std::string, PageListeners, std::less<>>;

    std::size_t count_locked(std::string_view webview_label) const;

    std::atomic<std::uint32_t> next_id_;
    std::size_t per_webview_;
    mutable std::mutex mutex_;
    std::map<std::string, ByEvent, std::less<>> pages_;
    // Page listeners per web view label, kept beside pages_.
    std::map<std::string, std::size_t, std::less<>> counts_;
    std::map<std::uint32_t, AppEntry> app_;
};

}  // namespace vireo::bridge
