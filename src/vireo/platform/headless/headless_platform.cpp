#include "vireo/platform/headless/headless_platform.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vireo::platform::headless {

HeadlessPlatform::HeadlessPlatform() {
    monitors_.push_back(Monitor{"headless", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1.0});
}

HeadlessPlatform::~HeadlessPlatform() = default;

int HeadlessPlatform::run(Task launched) {
    post(std::move(launched));
    run_pending();
    return exit_code_;
}

int HeadlessPlatform::run_pending() {
    int count = 0;
    while (!exited_) {
        Task task;
        bool worker = false;
        {
            std::lock_guard lock(mutex_);
            if (!main_queue_.empty()) {
                task = std::move(main_queue_.front());
                main_queue_.pop_front();
            } else if (!worker_queue_.empty()) {
                task = std::move(worker_queue_.front());
                worker_queue_.pop_front();
                worker = true;
            } else {
                break;
            }
        }
        in_worker_ = worker;
        task();
        in_worker_ = false;
        ++count;
    }
    return count;
}

void HeadlessPlatform::terminate() {
    if (terminate_) terminate_();
    exit(0);
}

void HeadlessPlatform::exit(int code) {
    exit_code_ = code;
    exited_ = true;
}

void HeadlessPlatform::post(Task task) {
    std::lock_guard lock(mutex_);
    main_queue_.push_back(std::move(task));
}

bool HeadlessPlatform::on_main_thread() const { return !in_worker_; }

void HeadlessPlatform::spawn(Task task) {
    std::lock_guard lock(mutex_);
    worker_queue_.push_back(std::move(task));
}

Result<std::unique_ptr<Window>> HeadlessPlatform::create_window(const config::WindowConfig& config,
                                                               const config::Placement& placement,
                                                               const config::Icon* icon,
                                                               WindowEvents events) {
    const double scale = monitors_.empty() ? 1.0 : monitors_.front().scale_factor;
    auto window = std::make_unique<HeadlessWindow>(*this, config, placement, icon, scale,
                                                   std::move(events));
    windows_.push_back(window.get());
    return std::unique_ptr<Window>(std::move(window));
}

Result<std::unique_ptr<WebView>> HeadlessPlatform::create_webview(Window&, const WebViewOptions& options,
                                                                 WebViewEvents events) {
    auto webview = std::make_unique<HeadlessWebView>(*this, options, std::move(events));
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

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, const config::WindowConfig& config,
                               const config::Placement& placement, const config::Icon* icon,
                               double scale, WindowEvents events)
    : platform_(platform), config_(config), size_(placement.inner_size),
      position_(placement.position), icon_(icon), scale_(scale), events_(std::move(events)) {}

HeadlessWindow::~HeadlessWindow() { platform_.forget(this); }

PhysicalSize HeadlessWindow::inner_size() const {
    return {static_cast<std::uint32_t>(std::lround(size_.width * scale_)),
            static_cast<std::uint32_t>(std::lround(size_.height * scale_))};
}

PhysicalPosition HeadlessWindow::outer_position() const {
    const auto p = position_.value_or(LogicalPosition{});
    return {static_cast<std::int32_t>(std::lround(p.x * scale_)),
            static_cast<std::int32_t>(std::lround(p.y * scale_))};
}

void HeadlessWindow::set_content_size(LogicalSize size) {
    assert(platform_.on_main_thread());
    size_requests_.push_back(size);
    config::SizeConstraints::of(config_).clamp(size.width, size.height);
    size_ = size;
}

void HeadlessWindow::request_close() {
    if (destroyed_) return;
    if (events_.close_requested && events_.close_requested()) return;
    destroy();
}

void HeadlessWindow::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (events_.destroyed) events_.destroyed();
}

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, WebViewOptions options,
                                 WebViewEvents events)
    : platform_(platform), options_(std::move(options)), events_(std::move(events)) {}

HeadlessWebView::~HeadlessWebView() { platform_.forget(this); }

void HeadlessWebView::evaluate_script(const std::string& script) {
    assert(platform_.on_main_thread());
    evaluated_.push_back(script);
}

}  // namespace vireo::platform::headless
