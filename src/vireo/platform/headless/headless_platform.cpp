/*
 * An in-process platform with one main-thread task queue and a small pool of worker threads,
 * sharing one mutex and one condition variable. Tasks reach the main queue through post and the
 * workers through spawn; run_pending runs the main ones on the calling thread until both sides are
 * idle or exit is called. Windows and web views belong to their callers: the platform lists them
 * by raw pointer, and their destructors call forget, so it must outlive them. Menus are kept as
 * data, and activate and press look up an entry and hand it to perform.
 */
#include "vireo/platform/headless/headless_platform.hpp"

#include <algorithm>
#include <utility>

namespace vireo::platform::headless {

// The main thread is recorded before anything else because the other calls check against it. The
// workers start last, when the state worker_loop reads is already built.
HeadlessPlatform::HeadlessPlatform() {
    set_main_thread();
    monitors_.push_back(Monitor{"headless", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1.0});
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

HeadlessPlatform::~HeadlessPlatform() { shut_down(); }

// The launch task goes through the queue like any other, so it is refused if the loop has already
// ended. This returns as soon as no work is left, even if exit was never called; the code is then
// still 0.
int HeadlessPlatform::run(Task launched) {
    post(std::move(launched));
    run_pending();
    return exit_code_;
}

int HeadlessPlatform::run_pending() {
    require_main_thread("HeadlessPlatform::run_pending");
    int count = 0;
    while (!exited_) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            // Waking with an empty main queue means no worker task is queued or running, so
            // nothing is left that could post. If a spawned task posts one back, busy_workers_ is
            // 1 while it runs, the wait goes on, and the posted task is run and counted.
            changed_.wait(lock, [this] {
                return !main_queue_.empty() || (worker_queue_.empty() && busy_workers_ == 0);
            });
            if (main_queue_.empty()) break;
            task = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        // Run without the lock, since the task may itself call post, spawn or exit, which take it.
        run_task(task);
        ++count;
    }
    return count;
}

std::size_t HeadlessPlatform::queued_main_tasks() {
    std::lock_guard lock(mutex_);
    return main_queue_.size();
}

// The handler runs while posts are still accepted, but exit drops the queue straight after, so
// tasks it leaves there do not run. The exit code ends as 0 whatever the handler set.
void HeadlessPlatform::terminate() {
    if (terminate_) terminate_();
    exit(0);
}

void HeadlessPlatform::exit(int code) {
    exit_code_ = code;
    exited_ = true;
    {
        std::lock_guard lock(mutex_);
        // Posts must be refused before the queue is dropped, or a worker could add a task behind
        // the drop. A task that calls exit still finishes; run_pending stops at its next check.
        ended_ = true;
    }
    drop_main_queue();
}

void HeadlessPlatform::drop_main_queue() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(main_queue_);
    }
}

bool HeadlessPlatform::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        main_queue_.push_back(std::move(task));
    }
    // Main loop and workers wait on the same condition variable with different predicates, so
    // waking just one waiter could pick a thread that has no use for this task.
    changed_.notify_all();
    return true;
}

void HeadlessPlatform::spawn(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        worker_queue_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void HeadlessPlatform::worker_loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !worker_queue_.empty(); });
            // Stopping alone does not end a worker: it leaves only once the queue is empty. With
            // three tasks queued at shutdown, all three are run before the threads return.
            if (worker_queue_.empty()) return;
            task = std::move(worker_queue_.front());
            worker_queue_.pop_front();
            // Counted under the same lock as the pop, so run_pending cannot see the task as
            // neither queued nor running and stop too early.
            ++busy_workers_;
        }
        run_task(task);
        // Frees what the task captured while this worker still counts as busy. A destructor that
        // posts then does so before run_pending can decide that all is idle.
        task = nullptr;
        {
            std::lock_guard lock(mutex_);
            --busy_workers_;
        }
        changed_.notify_all();
    }
}

void HeadlessPlatform::shut_down() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, as when the destructor follows an explicit shut_down.
        if (workers_.empty()) return;
        ended_ = true;
    }
    // Dropped before the join: a worker may be blocked until something owned by a queued main task
    // is destroyed, and joining first would then wait forever.
    drop_main_queue();
    // Queued worker tasks still run: each ends its call, now with the loop
    // out of reach.
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    // A worker may have posted after the queue was dropped; nothing runs it.
    drop_main_queue();
}

Result<std::unique_ptr<Window>> HeadlessPlatform::create_window(const WindowGeometry& geometry,
                                                                WindowEvents events) {
    require_main_thread("HeadlessPlatform::create_window");
    // The scale comes from the first monitor at creation, or 1.0 without monitors; set_monitors
    // does not change it for windows already made.
    const double scale = monitors_.empty() ? 1.0 : monitors_.front().scale_factor;
    auto window = std::make_unique<HeadlessWindow>(*this, geometry, scale, std::move(events));
    windows_.push_back(window.get());
    return std::unique_ptr<Window>(std::move(window));
}

Result<PhysicalPoint> HeadlessPlatform::cursor_position() {
    require_main_thread("Platform::cursor_position");
    if (!cursor_) return make_error("failed to get cursor position");
    return *cursor_;
}

Result<std::unique_ptr<WebView>> HeadlessPlatform::create_webview(Window& window,
                                                                  const WebViewOptions& options,
                                                                  WebViewEvents events) {
    require_main_thread("HeadlessPlatform::create_webview");
    auto webview = std::make_unique<HeadlessWebView>(*this, window, options, std::move(events));
    // The load commits at once, so document_committed fires before the view is listed in webviews_
    // and before the caller holds it.
    webview->load_url(options.url);
    webviews_.push_back(webview.get());
    return std::unique_ptr<WebView>(std::move(webview));
}

Result<void> HeadlessPlatform::set_application_menu(std::optional<MenuTree> menu,
                                                    MenuActivated activated) {
    require_main_thread("Platform::set_application_menu");
    // With no menu given, the installed one stays and the install count does not move.
    if (!menu) return {};
    app_menu_ = InstalledMenu{std::move(*menu), std::move(activated)};
    ++app_menu_installs_;
    return {};
}

Result<void> HeadlessPlatform::set_window_menu(Window& window, std::optional<MenuTree> menu,
                                               MenuActivated activated) {
    require_main_thread("Platform::set_window_menu");
    if (!menu) return {};
    window_menus_[&window] = InstalledMenu{std::move(*menu), std::move(activated)};
    return {};
}

Result<void> HeadlessPlatform::popup_menu(Window& window, const MenuTree& menu,
                                          std::optional<LogicalPosition> position,
                                          MenuActivated activated) {
    require_main_thread("Platform::popup_menu");
    // Closed popups stay in the list as a record, in the order shown, so at most the last one is
    // open.
    close_popups();
    popups_.push_back(Popup{&window, menu, position, std::move(activated)});
    return {};
}

Result<bool> HeadlessPlatform::update_window_menu(Window& window, const MenuTree& menu) {
    require_main_thread("Platform::update_window_menu");
    auto found = window_menus_.find(&window);
    if (found == window_menus_.end()) return false;
    // Only the tree changes; the callback given to set_window_menu stays in force.
    found->second.tree = menu;
    ++window_menu_updates_;
    return true;
}

Result<bool> HeadlessPlatform::update_popup(Window& window, const MenuTree& menu) {
    require_main_thread("Platform::update_popup");
    for (auto& popup : popups_) {
        if (popup.window != &window || !popup.open) continue;
        popup.tree = menu;
        ++popup.updates;
        return true;
    }
    return false;
}

void HeadlessPlatform::close_popups() {
    for (auto& popup : popups_) popup.open = false;
}

const HeadlessPlatform::InstalledMenu* HeadlessPlatform::window_menu(const Window& window) const {
    auto found = window_menus_.find(&window);
    return found == window_menus_.end() ? nullptr : &found->second;
}

namespace {

// Depth first, a parent before its children, so the first of several entries with the same id
// wins. The pointer leads into the given tree and lasts only as long as that tree is unchanged.
const MenuEntry* find_entry(const std::vector<MenuEntry>& items, const std::string& id) {
    for (const auto& item : items) {
        if (item.id == id) return &item;
        if (const auto* found = find_entry(item.items, id)) return found;
    }
    return nullptr;
}

const MenuEntry* find_shortcut(const std::vector<MenuEntry>& items,
                               const Accelerator& accelerator) {
    for (const auto& item : items) {
        // A disabled item is passed over, but its children are still searched, and a later enabled
        // item with the same shortcut can match.
        if (item.enabled && item.accelerator == accelerator) return &item;
        if (const auto* found = find_shortcut(item.items, accelerator)) return found;
    }
    return nullptr;
}

}  // namespace

bool HeadlessPlatform::activate(const InstalledMenu& menu, const std::string& id, Window* target) {
    require_main_thread("HeadlessPlatform::activate");
    const MenuEntry* entry = find_entry(menu.tree.items, id);
    if (!entry || !entry->enabled) return false;
    perform(*entry, menu.activated, target);
    return true;
}

bool HeadlessPlatform::press(const Accelerator& accelerator, Window* target) {
    require_main_thread("HeadlessPlatform::press");
    if (!app_menu_) return false;
    const MenuEntry* entry = find_shortcut(app_menu_->tree.items, accelerator);
    if (!entry) return false;
    // A copy: the action may install another menu.
    const MenuEntry chosen = *entry;
    const MenuActivated activated = app_menu_->activated;
    perform(chosen, activated, target);
    return true;
}

void HeadlessPlatform::perform(const MenuEntry& entry, const MenuActivated& activated,
                               Window* target) {
    if (entry.kind != MenuEntry::Kind::standard) {
        if (activated) activated(entry.id);
        return;
    }
    // Recorded before acting, so an action shows up in performed_ even when there is no target
    // window or the switch does nothing for it.
    performed_.push_back(entry.action);
    // The target must be a window of this platform, as the cast is unchecked; null stays null and
    // is tested in each case that uses it.
    auto* window = static_cast<HeadlessWindow*>(target);
    switch (entry.action) {
        case StandardAction::close_window:
            if (window) window->request_close();
            break;
        case StandardAction::quit:
            terminate();
            break;
        case StandardAction::minimize:
            if (window) window->script().minimized = true;
            break;
        case StandardAction::maximize:
            if (window) window->toggle_maximize();
            break;
        case StandardAction::fullscreen:
            if (window) window->set_fullscreen(!window->state().fullscreen);
            break;
        case StandardAction::hide:
            for (auto* each : windows_) each->script().minimized = true;
            break;
        default:
            break;
    }
}

void HeadlessPlatform::forget(HeadlessWindow* window) {
    // The map is keyed by address, so an entry left behind could be taken for the menu of a later
    // window at the same address. Popups keep the old pointer, but once closed update_popup skips
    // them.
    window_menus_.erase(window);
    for (auto& popup : popups_) {
        if (popup.window == window) popup.open = false;
    }
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void HeadlessPlatform::forget(HeadlessWebView* webview) {
    webviews_.erase(std::remove(webviews_.begin(), webviews_.end(), webview), webviews_.end());
}

}  // namespace vireo::platform::headless
