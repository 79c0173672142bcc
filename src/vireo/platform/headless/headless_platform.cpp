#include "vireo/platform/headless/headless_platform.hpp"

#include <algorithm>
#include <utility>

namespace vireo::platform::headless {

HeadlessPlatform::HeadlessPlatform() {
    set_main_thread();
    monitors_.push_back(Monitor{"headless", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1.0});
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

HeadlessPlatform::~HeadlessPlatform() { shut_down(); }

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
            changed_.wait(lock, [this] {
                return !main_queue_.empty() || (worker_queue_.empty() && busy_workers_ == 0);
            });
            if (main_queue_.empty()) break;
            task = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        run_task(task);
        ++count;
    }
    return count;
}

std::size_t HeadlessPlatform::queued_main_tasks() {
    std::lock_guard lock(mutex_);
    return main_queue_.size();
}

void HeadlessPlatform::terminate() {
    if (terminate_) terminate_();
    exit(0);
}

void HeadlessPlatform::exit(int code) {
    exit_code_ = code;
    exited_ = true;
    {
        std::lock_guard lock(mutex_);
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
            if (worker_queue_.empty()) return;
            task = std::move(worker_queue_.front());
            worker_queue_.pop_front();
            ++busy_workers_;
        }
        run_task(task);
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
        if (workers_.empty()) return;
        ended_ = true;
    }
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

Result<std::unique_ptr<WebView>> HeadlessPlatform::create_webview(Window& window, const WebViewOptions& options,
                                                                 WebViewEvents events) {
    require_main_thread("HeadlessPlatform::create_webview");
    auto webview = std::make_unique<HeadlessWebView>(*this, window, options, std::move(events));
    webview->load_url(options.url);
    webviews_.push_back(webview.get());
    return std::unique_ptr<WebView>(std::move(webview));
}

void HeadlessPlatform::forget(HeadlessWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void HeadlessPlatform::forget(HeadlessWebView* webview) {
    webviews_.erase(std::remove(webviews_.begin(), webviews_.end(), webview), webviews_.end());
}

}  // namespace vireo::platform::headless
