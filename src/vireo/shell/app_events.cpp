// Events: the shell's own, and those the application emits, delivered
// through the one evaluator bound at construction.

#include "vireo/shell/app.hpp"

namespace vireo::shell {

void App::emit_shell(const bridge::ShellEmit& emit) {
    static_cast<void>(listeners_.emit(emit.name, emit.filter, emit.payload, evaluator_));
}

Result<void> App::emit(const bridge::EventName& event, const bridge::EventPayload& payload) {
    return listeners_.emit(event, bridge::EventFilter::everyone(), payload, evaluator_);
}

Result<void> App::emit_to(const bridge::EventTarget& target, const bridge::EventName& event,
                          const bridge::EventPayload& payload) {
    return listeners_.emit(event, bridge::EventFilter::to(target), payload, evaluator_);
}

std::uint32_t App::listen(const bridge::EventName& event, bridge::EventTarget target,
                          bridge::AppListener listener) {
    return listeners_.listen_app(event, std::move(target), std::move(listener));
}

}  // namespace vireo::shell
