/*
 * Starts the application in a fixed order: platform, App, default menu, built-in command groups,
 * then the run itself with the setup hook. A failed platform or menu is reported and ends the run
 * early with kFatalStatus. The setup hook and invoke handler are moved out along the way, so a
 * Builder is meant for one run.
 */
#include "vireo/builder/builder.hpp"

#include "vireo/brand.hpp"
#include "vireo/commands/groups.hpp"
#include "vireo/shell/fatal.hpp"
#include "vireo/shell/fresh_key.hpp"

namespace vireo {

using shell::kFatalStatus;
using shell::report_fatal;

Result<Builder> Builder::create() {
    auto key = shell::make_invoke_key();
    if (!key) return std::move(key).error();
    return Builder(std::move(key).value());
}

int Builder::run(config::Context context) {
    auto platform = platform::make_platform();
    if (!platform) {
        report_fatal(std::string(brand::kRunFailedMessage) + ": " + platform.error().message);
        return kFatalStatus;
    }
    shell::App app(std::move(platform).value(), std::move(context), invoke_key_,
                   std::move(handler_));
    if (auto menu = app.install_default_menu(); !menu) {
        report_fatal(std::string(brand::kRunFailedMessage) + ": " + menu.error().message);
        return kFatalStatus;
    }
    commands::register_builtin_groups(app);
    return app.run(std::move(setup_));
}

}  // namespace vireo
