#pragma once
// The top of the library: draws the invoke key, builds the application on
// this build's product backend with every built-in command group, and runs it.

#include <string>
#include <utility>

#include "vireo/base/result.hpp"
#include "vireo/config/context.hpp"
#include "vireo/shell/app.hpp"

namespace vireo {

// The builder: draws the invoke key when created, takes the setup hook
// and the invoke handler, and runs the application with a context.
class Builder {
public:
    // Fails when the entropy source fails.
    static Result<Builder> create();

    Builder& setup(shell::SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& invoke_handler(shell::InvokeHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    const std::string& invoke_key() const { return invoke_key_; }

    // Builds the application and runs it until it ends. Returns the process
    // exit status; fatal failures have been reported on standard error.
    int run(config::Context context);

private:
    explicit Builder(std::string key) : invoke_key_(std::move(key)) {}

    std::string invoke_key_;
    shell::SetupHook setup_ = [](shell::App&) { return Result<void>(); };
    shell::InvokeHandler handler_ = [](shell::App&, bridge::Invocation&) { return false; };
};

}  // namespace vireo
