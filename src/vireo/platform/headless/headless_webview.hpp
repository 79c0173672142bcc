#pragma once
// The headless web view: records the scripts the shell evaluates in it.

#include <string>
#include <vector>

#include "vireo/platform/platform.hpp"

namespace vireo::platform::headless {

class HeadlessPlatform;

class HeadlessWebView final : public WebView {
public:
    // Fills `window`'s content area; the window outlives it.
    HeadlessWebView(HeadlessPlatform& platform, const Window& window, WebViewOptions options,
                    WebViewEvents events);
    ~HeadlessWebView() override;

    void load_url(const std::string& url) override;
    std::string url() const override;
    void evaluate_script(const std::string& script) override;
    PhysicalPosition position() const override;
    PhysicalSize size() const override;

    // Test view and controls.
    const WebViewOptions& options() const { return options_; }
    const std::vector<std::string>& evaluated() const { return evaluated_; }
    const WebViewEvents& events() const { return events_; }

private:
    HeadlessPlatform& platform_;
    const Window& window_;
    WebViewOptions options_;
    WebViewEvents events_;
    std::string url_;
    std::vector<std::string> evaluated_;
};

}  // namespace vireo::platform::headless
