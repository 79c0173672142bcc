/*
 * Records who listens to which event and turns an emit into script requests for pages and direct
 * calls for application callbacks. Page listeners sit in pages_ by label, event name and id, while
 * counts_ holds a total per label that has to change in step with pages_; app_ holds the
 * callbacks. One non-recursive mutex guards the three maps and stays locked while an evaluator,
 * filter or predicate runs, so none of those may call back into the table. Application callbacks
 * run only after it is released.
 */
#include "vireo/bridge/listener_table.hpp"

#include <utility>

#include "vireo/bridge/event_scripts.hpp"

namespace vireo::bridge {

namespace {

// The ids of one web view's listeners of one event that pass `filter`, per
// origin of the page that listened; each list in ascending order.
template <typename Listeners>
std::map<std::string_view, std::vector<std::uint32_t>> passing_by_origin(
    const Listeners& listeners, const EventFilter& filter) {
    // The keys are views of the origin strings inside `listeners`, so the result may be used only
    // while the lock keeps those entries in place.
    std::map<std::string_view, std::vector<std::uint32_t>> out;
    for (const auto& [id, listener] : listeners) {
        // The entry is made before the filter is asked, so an origin whose listeners all fail
        // still appears, with an empty list. With ids 3 and 7 from one origin and only 7 passing,
        // the list is {7}; with neither passing it is {}.
        auto& ids = out[listener.origin];
        if (filter.passes(listener.target)) ids.push_back(id);
    }
    return out;
}

}  // namespace

std::string too_many_listeners_text(std::size_t limit) {
    return "a web view may have at most " + std::to_string(limit) +
           " event listeners; unlisten some before listening for more";
}

Result<std::uint32_t> ListenerTable::listen(std::string_view webview_label, std::string_view origin,
                                            const EventName& event, const EventTarget& target,
                                            std::uint32_t handler,
                                            const BoundScriptEvaluator& evaluate) {
    // Requesting the script and recording the listener under one lock keeps
    // an emit from another thread from listing the id before the page could
    // know it.
    std::lock_guard lock(mutex_);
    if (count_locked(webview_label) >= per_webview_) {
        return make_error(too_many_listeners_text(per_webview_), ErrorKind::over_limit);
    }
    // From here the id is spent: if the request below fails it is not handed out again, so
    // recorded ids can have gaps.
    const std::uint32_t id = take_id();
    std::string script = listen_script(event, id, target, handler);
    auto requested = evaluate(webview_label, origin, std::move(script), ScriptDelivery::joined);
    if (!requested) return requested.error();
    auto webview = pages_.find(webview_label);
    if (webview == pages_.end())
        webview = pages_.emplace(std::string(webview_label), ByEvent{}).first;
    auto listeners = webview->second.find(event.text());
    if (listeners == webview->second.end()) {
        listeners = webview->second.emplace(event.text(), PageListeners{}).first;
    }
    // Once the counter has wrapped, the id may still be in use under this event. The new listener
    // then replaces the old one, and the total must not grow, or it would never fall back to zero.
    const bool added =
        listeners->second.insert_or_assign(id, PageListener{target, std::string(origin)}).second;
    if (added) {
        auto count = counts_.find(webview_label);
        if (count == counts_.end()) count = counts_.emplace(std::string(webview_label), 0).first;
        ++count->second;
    }
    return id;
}

void ListenerTable::unlisten(std::string_view event, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // The walk covers all web views because the caller gives no label, and after a wrap the same
    // id may stand under more than one.
    for (auto webview = pages_.begin(); webview != pages_.end();) {
        auto listeners = webview->second.find(event);
        if (listeners != webview->second.end()) {
            if (listeners->second.erase(id) > 0) {
                // The total drops only when an entry was really erased, and a label that reaches
                // zero loses its row, which count_locked reads as 0.
                auto count = counts_.find(webview->first);
                if (count != counts_.end() && --count->second == 0) counts_.erase(count);
            }
            // An event nobody listens to any more gets no emit script.
            if (listeners->second.empty()) webview->second.erase(listeners);
        }
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns. Web
        // views left without events are dropped here.
        webview = webview->second.empty() ? pages_.erase(webview) : std::next(webview);
    }
}

void ListenerTable::remove_webview(std::string_view webview_label) {
    std::lock_guard lock(mutex_);
    // Both maps are cleared under one lock; a total left behind would count against the next
    // document's limit.
    auto webview = pages_.find(webview_label);
    if (webview != pages_.end()) pages_.erase(webview);
    auto count = counts_.find(webview_label);
    if (count != counts_.end()) counts_.erase(count);
}

std::size_t ListenerTable::count(std::string_view webview_label) const {
    std::lock_guard lock(mutex_);
    return count_locked(webview_label);
}

// The caller must hold mutex_. listen needs the total while it has the lock, and calling count
// there would lock the same mutex twice.
std::size_t ListenerTable::count_locked(std::string_view webview_label) const {
    auto count = counts_.find(webview_label);
    return count == counts_.end() ? 0 : count->second;
}

std::vector<Delivery> ListenerTable::deliveries(std::string_view event,
                                                const EventFilter& filter) const {
    std::vector<Delivery> out;
    std::lock_guard lock(mutex_);
    for (const auto& [label, by_event] : pages_) {
        auto listeners = by_event.find(event);
        if (listeners == by_event.end()) continue;
        for (auto& [origin, ids] : passing_by_origin(listeners->second, filter)) {
            // The origin is copied into a string because its view points into the table, which may
            // change once the lock is released. The ids can be moved, since the grouping is a
            // temporary.
            out.push_back(Delivery{label, std::move(ids), std::string(origin)});
        }
    }
    return out;
}

bool ListenerTable::has_page_listener(std::string_view event,
                                      const std::function<bool(const EventTarget&)>& wanted) const {
    std::lock_guard lock(mutex_);
    for (const auto& [label, by_event] : pages_) {
        auto listeners = by_event.find(event);
        if (listeners == by_event.end()) continue;
        for (const auto& [id, listener] : listeners->second) {
            // The predicate runs under the lock, and the first match ends the search.
            if (wanted(listener.target)) return true;
        }
    }
    return false;
}

Result<void> ListenerTable::emit(const EventName& event, const EventFilter& filter,
                                 const EventPayload& payload,
                                 const BoundScriptEvaluator& evaluate) {
    // The shared pointers keep each callback alive after the lock is released. A listener removed
    // between the collection and its call is therefore still called for this emit.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<const AppListener>>> app_listeners;
    {
        // Held while the scripts are requested, so that two emits reach
        // every page in the same order.
        std::lock_guard lock(mutex_);
        for (const auto& [label, by_event] : pages_) {
            auto listeners = by_event.find(event.text());
            if (listeners == by_event.end()) continue;
            for (const auto& [origin, ids] : passing_by_origin(listeners->second, filter)) {
                auto requested = evaluate(label, origin, emit_script(event, payload, ids, origin),
                                          ScriptDelivery::joined);
                if (!requested) return requested.error();
            }
        }
        for (const auto& [id, entry] : app_) {
            if (entry.event == event.text() && filter.passes(entry.target)) {
                app_listeners.emplace_back(id, entry.listener);
            }
        }
    }
    // Without a passing application listener the payload is never parsed.
    if (app_listeners.empty()) return {};

    // The payload text is ours and always reads back.
    const nlohmann::json value = nlohmann::json::parse(payload.json(), nullptr, false);
    // Listeners run in ascending id order and share one parsed value. It is local to this emit, so
    // a listener that wants to keep it has to copy it.
    for (const auto& [id, listener] : app_listeners) {
        (*listener)(AppEvent{event.text(), value, id});
    }
    return {};
}

std::uint32_t ListenerTable::listen_app(const EventName& event, EventTarget target,
                                        AppListener listener) {
    // The counter is atomic, so the id can be taken before the lock.
    const std::uint32_t id = take_id();
    std::lock_guard lock(mutex_);
    app_.insert_or_assign(id, AppEntry{event.text(), std::move(target),
                                       std::make_shared<const AppListener>(std::move(listener))});
    return id;
}

bool ListenerTable::unlisten_app(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // This drops only the table's reference; an emit that has already collected the callback still
    // calls it.
    return app_.erase(id) > 0;
}

}  // namespace vireo::bridge
