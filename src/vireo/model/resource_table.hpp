#pragma once
// Tables of the live objects a page refers to by number (images, menus, menu
// items), one per web view, one per window and one for the application.
//
// Each table has its own lock, held for one lookup, insertion or removal and
// never while an object is destroyed: an object's destructor may reach for a
// table again. Ids come from one counter shared by every table of a registry,
// so an id names at most one object in all of them and is never handed out
// twice while the registry lives.
//
// A table holds a bounded number of objects and of image pixels: a page that
// makes objects without closing them is refused past the bound rather than
// growing the application without end.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vireo/base/result.hpp"

namespace vireo::model::resources {

using ResourceId = std::uint32_t;

// Anything a table can hold. Users look an entry up as the type they expect
// (ResourceTable::get_as); an entry of another type counts as missing.
class Resource {
public:
    virtual ~Resource() = default;
    // The pixels the object holds (an image's), counted against its table's
    // pixel bound.
    virtual std::uint64_t pixels() const { return 0; }
};

// How much one table may hold.
struct TableLimits {
    std::size_t entries = 0;
    std::uint64_t pixels = 0;
};
// Every table's bounds: room for far more menus and images than a page
// shows at once, and at most 1 GiB of RGBA pixels.
inline constexpr TableLimits kTableLimits{4096, std::uint64_t{256} << 20};

// The refusals past the bounds.
std::string too_many_resources_text(std::size_t entries);
std::string too_many_pixels_text(std::uint64_t pixels);

// "The resource id <id> is invalid."
std::string invalid_id_text(ResourceId id);

// Hands out ids 1, 2, ... up to the largest 32-bit number, then no more.
class ResourceIds {
public:
    ResourceIds() = default;
    // Starts further on; for tests of what happens near the end.
    explicit ResourceIds(std::uint64_t first) : next_(first) {}

    std::optional<ResourceId> next();

private:
    std::atomic<std::uint64_t> next_{1};
};

class ResourceTable {
public:
    ResourceTable();
    explicit ResourceTable(std::shared_ptr<ResourceIds> ids, TableLimits limits = kTableLimits);
    ~ResourceTable();
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;

    // Stores the object under a new id. Fails once the table's owner is gone
    // (after close()), the ids are used up, or the object would take the
    // table past its limits (an over_limit error).
    Result<ResourceId> add(std::shared_ptr<Resource> resource);

    // The object under `id`, or null.
    std::shared_ptr<Resource> get(ResourceId id) const;
    template <class T>
    std::shared_ptr<T> get_as(ResourceId id) const {
        return std::dynamic_pointer_cast<T>(get(id));
    }

    // Removes the entry and gives it to the caller (null when there is none),
    // so that the object goes when the caller lets go, outside the lock.
    std::shared_ptr<Resource> take(ResourceId id);

    // Empties the table and refuses later insertions: its owner is gone.
    void close();
    // Empties the table, which stays open: the document that made the
    // objects is gone, its web view stays.
    void clear();

    std::size_t size() const;
    std::uint64_t pixels() const;

private:
    std::shared_ptr<ResourceIds> ids_;
    mutable std::mutex mutex_;
    TableLimits limits_;
    std::map<ResourceId, std::shared_ptr<Resource>> entries_;
    std::uint64_t pixels_ = 0;
    bool closed_ = false;
};

// The tables of one application: its own, and one per live web view and
// window, by label.
class ResourceRegistry {
public:
    ResourceRegistry();

    ResourceTable& application() { return *application_; }
    const ResourceTable& application() const { return *application_; }

    // A table for a web view or window that has appeared; the existing one
    // if there is one already.
    std::shared_ptr<ResourceTable> add_webview(std::string_view label);
    std::shared_ptr<ResourceTable> add_window(std::string_view label);

    // The table of a live web view or window, or null.
    std::shared_ptr<ResourceTable> webview(std::string_view label) const;
    std::shared_ptr<ResourceTable> window(std::string_view label) const;

    // Another document has committed in the web view: the objects the one
    // before made are dropped (ids are never handed out again, so an id the
    // old document kept names nothing).
    void clear_webview(std::string_view label);

    // The web view or window has gone: its table is emptied, and a command
    // still holding it can no longer add to it.
    void remove_webview(std::string_view label);
    void remove_window(std::string_view label);

private:
    using Tables = std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>>;
    std::shared_ptr<ResourceTable> add(Tables& tables, std::string_view label);
    std::shared_ptr<ResourceTable> find(const Tables& tables, std::string_view label) const;
    void remove(Tables& tables, std::string_view label);

    std::shared_ptr<ResourceIds> ids_;
    std::unique_ptr<ResourceTable> application_;
    mutable std::mutex mutex_;
    Tables webviews_;
    Tables windows_;
};

// `close` (resources group): removes `id` from the calling web view's table,
// or else from its window's table, or else from the application's, and
// fails with the invalid-id text when none holds it. `window_label` is the
// web view's window, if it still has one.
Result<void> close(ResourceRegistry& registry, std::string_view webview_label,
                   const std::optional<std::string>& window_label, ResourceId id);

}  // namespace vireo::model::resources
