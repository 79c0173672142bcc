/*
 * Keeps the objects behind numeric ids. A ResourceRegistry creates the application's table and one
 * for each web view or window label, all drawing from one ResourceIds counter. Objects enter a
 * table through add and leave through take, clear or close, with the pixel total updated under the
 * same lock as the entries. The registry's own lock guards its label maps and is released before a
 * table is emptied.
 */
#include "vireo/model/resource_table.hpp"

#include <limits>
#include <utility>

namespace vireo::model::resources {

std::string invalid_id_text(ResourceId id) {
    return "The resource id " + std::to_string(id) + " is invalid.";
}

std::string too_many_resources_text(std::size_t entries) {
    return "a web view holds at most " + std::to_string(entries) +
           " menus, menu items and images; close some before making more";
}

std::string too_many_pixels_text(std::uint64_t pixels) {
    return "the images of a web view hold at most " + std::to_string(pixels) +
           " pixels in all; close some before making more";
}

std::optional<ResourceId> ResourceIds::next() {
    // A 64-bit counter cannot wrap in practice, so once past the 32-bit range
    // it stays past it and no id comes round a second time.
    std::uint64_t id = next_.fetch_add(1, std::memory_order_relaxed);
    // 4294967295 is still handed out; from 4294967296 on there is nothing. Relaxed ordering is
    // enough because only the uniqueness of the number matters.
    if (id > std::numeric_limits<ResourceId>::max()) return std::nullopt;
    return static_cast<ResourceId>(id);
}

ResourceTable::ResourceTable() : ResourceTable(std::make_shared<ResourceIds>()) {}

ResourceTable::ResourceTable(std::shared_ptr<ResourceIds> ids, TableLimits limits)
    : ids_(std::move(ids)), limits_(limits) {}

ResourceTable::~ResourceTable() = default;

Result<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    if (closed_) return make_error("the owner of this resource table is gone");
    if (entries_.size() >= limits_.entries) {
        return make_error(too_many_resources_text(limits_.entries), ErrorKind::over_limit);
    }
    // A null object is accepted and counts as an entry without pixels.
    const std::uint64_t pixels = resource ? resource->pixels() : 0;
    // Comparing with the room left avoids a sum that could overflow. With a limit of 100 and 90
    // held, 10 more fit and 11 are refused.
    if (pixels > limits_.pixels - pixels_) {
        return make_error(too_many_pixels_text(limits_.pixels), ErrorKind::over_limit);
    }
    // Drawn after the limit checks, so a refused object uses up no id.
    auto id = ids_->next();
    if (!id) return make_error("no resource id is left to hand out");
    entries_.emplace(*id, std::move(resource));
    pixels_ += pixels;
    return *id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> ResourceTable::take(ResourceId id) {
    std::lock_guard lock(mutex_);
    // Unlinks the entry without destroying the object; an unknown id gives an empty node.
    auto node = entries_.extract(id);
    if (!node) return nullptr;
    // This must equal what add counted, so an object's pixels() may not change while it is in a
    // table.
    if (node.mapped()) pixels_ -= node.mapped()->pixels();
    return std::move(node.mapped());
}

void ResourceTable::close() {
    std::map<ResourceId, std::shared_ptr<Resource>> gone;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock as the swap, so no add can slip an object in between.
        closed_ = true;
        gone.swap(entries_);
        pixels_ = 0;
    }
    // `gone` destroys the objects here, after the lock is released.
}

void ResourceTable::clear() {
    // Declared outside the locked block so that the old objects are destroyed after the unlock, as
    // in close().
    std::map<ResourceId, std::shared_ptr<Resource>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(entries_);
        pixels_ = 0;
    }
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::uint64_t ResourceTable::pixels() const {
    std::lock_guard lock(mutex_);
    return pixels_;
}

// ids_ is declared before application_, so the counter exists when the application's table takes
// its share of it.
ResourceRegistry::ResourceRegistry()
    : ids_(std::make_shared<ResourceIds>()), application_(std::make_unique<ResourceTable>(ids_)) {}

std::shared_ptr<ResourceTable> ResourceRegistry::add(Tables& tables, std::string_view label) {
    std::lock_guard lock(mutex_);
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto it = tables.find(label);
    if (it != tables.end()) return it->second;
    auto table = std::make_shared<ResourceTable>(ids_);
    tables.emplace(std::string(label), table);
    return table;
}

std::shared_ptr<ResourceTable> ResourceRegistry::find(const Tables& tables,
                                                      std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = tables.find(label);
    return it == tables.end() ? nullptr : it->second;
}

void ResourceRegistry::remove(Tables& tables, std::string_view label) {
    std::shared_ptr<ResourceTable> table;
    {
        std::lock_guard lock(mutex_);
        auto it = tables.find(label);
        if (it == tables.end()) return;
        table = std::move(it->second);
        tables.erase(it);
    }
    // Runs after the registry's lock is released, because the destructors it sets off may come
    // back to the registry. Holders of the shared pointer keep a closed, empty table.
    table->close();
}

std::shared_ptr<ResourceTable> ResourceRegistry::add_webview(std::string_view label) {
    return add(webviews_, label);
}
std::shared_ptr<ResourceTable> ResourceRegistry::add_window(std::string_view label) {
    return add(windows_, label);
}
std::shared_ptr<ResourceTable> ResourceRegistry::webview(std::string_view label) const {
    return find(webviews_, label);
}
std::shared_ptr<ResourceTable> ResourceRegistry::window(std::string_view label) const {
    return find(windows_, label);
}
void ResourceRegistry::remove_webview(std::string_view label) { remove(webviews_, label); }
void ResourceRegistry::clear_webview(std::string_view label) {
    // An unknown label is silently ignored.
    if (auto table = webview(label)) table->clear();
}
void ResourceRegistry::remove_window(std::string_view label) { remove(windows_, label); }

Result<void> close(ResourceRegistry& registry, std::string_view webview_label,
                   const std::optional<std::string>& window_label, ResourceId id) {
    // Holds the object until return, so its destructor runs with no table locked.
    std::shared_ptr<Resource> taken;
    if (auto table = registry.webview(webview_label)) taken = table->take(id);
    if (!taken && window_label) {
        if (auto table = registry.window(*window_label)) taken = table->take(id);
    }
    if (!taken) taken = registry.application().take(id);
    if (!taken) return make_error(invalid_id_text(id), ErrorKind::invalid_resource);
    return {};
}

}  // namespace vireo::model::resources
