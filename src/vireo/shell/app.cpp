#include "vireo/shell/app.hpp"

#include <utility>

#include "vireo/bridge/ipc_request.hpp"
#include "vireo/shell/assets.hpp"
#include "vireo/shell/fatal.hpp"
#include "vireo/shell/menus.hpp"

namespace vireo::shell {

namespace {

// The context's access data; a context without any admits no command but
// those every page may call (the bridge's own channel fetch).
const access::Authority& ensure_authority(config::Context& context) {
    if (!context.authority) {
        context.authority =
            std::make_shared<access::Authority>(access::Manifests{}, access::ResolvedTables{});
    }
    return *context.authority;
}

}  // namespace

App::App(std::unique_ptr<platform::Platform> platform, config::Context context,
         std::string invoke_key, InvokeHandler handler)
    : platform_(std::move(platform)),
      context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
      handler_(std::move(handler)),
      base_url_(config::base_url(context_.config.build)),
      channel_queue_(std::make_shared<bridge::ChannelDataQueue>()),
      scripts_(*platform_,
               [this](std::string_view label, std::string_view origin, const std::string& script) {
                   return evaluate_now(label, origin, script);
               }),
      evaluator_(make_evaluator()),
      menus_(std::make_unique<MenuHost>(*platform_,
                                        [this](std::string_view label) -> platform::Window* {
                                            WindowEntry* entry = find(label);
                                            return entry ? entry->window.get() : nullptr;
                                        })),
      dispatch_env_{
          .authority = ensure_authority(context_),
          .base_url = base_url_,
          .extra_schemes = {},
          .window_of = [this](std::string_view webview) { return window_of(webview); },
          .find_group = [this](std::string_view group) -> const access::GroupHandler* {
              auto found = groups_.find(group);
              return found == groups_.end() ? nullptr : &found->second;
          },
          .router = [this](bridge::Invocation& call) { return handler_(*this, call); },
          .body_limit_of = [this](std::string_view group) -> std::size_t {
              auto found = group_body_limits_.find(group);
              return found == group_body_limits_.end() ? 0 : found->second;
          },
      },
      gate_(access::access_gate(dispatch_env_)) {
    // A request whose web view is gone is answered as the transport answers
    // any request for a web view that is gone.
    platform_->on_unclaimed_request(
        [](platform::Scheme scheme, bridge::HttpRequest request, bridge::HttpResponder respond) {
            respond(scheme == platform::Scheme::ipc
                        ? *bridge::answer_before_parse(request.method, bridge::WebViewState::gone)
                        : unclaimed_asset_answer());
        });
}

App::~App() {
    // Worker tasks may still reach into the application: let them finish
    // (with the loop out of their reach) before anything here goes.
    platform_->shut_down();
    // Menu channels send their end while the web views can still be looked up.
    menus_.reset();
    // Web views go before their windows.
    for (auto& [label, entry] : windows_) entry->webview.reset();
    windows_.clear();
}

int App::run(SetupHook setup) {
    // SIGTERM, SIGINT and the Quit item: exit handling runs, no close
    // request reaches the page, status 0.
    platform_->on_terminate([] {});
    status_ = platform_->run([this, setup = std::move(setup)] {
        auto created = create_windows();
        if (created) {
            created = setup(*this);
        }
        if (!created) {
            report_fatal("Failed to setup app: " + created.error().message);
            exit(kFatalStatus);
        }
    });
    return status_;
}

void App::exit(int code) { platform_->exit(code); }

Result<void> App::install_default_menu() { return menus_->install_default(context_); }

void App::on_document_committed(const std::string& label) {
    // Listeners are per document: the new one's registry starts empty, and
    // an old entry would only ever be skipped (or hold the window open).
    listeners_.remove_webview(label);
    resources_.clear_webview(label);
    channel_queue_->drop_webview(label);
    if (menus_) menus_->drop_handlers_of(label);
}

}  // namespace vireo::shell
