#include "wiring.hpp"

#include "commands/dispatcher.hpp"
#include "commands/update.hpp"
#include "state/setup.hpp"
#include "state/sign_in_control.hpp"

namespace qh::app {

host::CommandHandler command_handler(ManagedState& managed) {
    return [&managed](const std::string& name, nlohmann::json args, Responder respond) {
        return commands::invoke_handler(managed, name, std::move(args), std::move(respond));
    };
}

void manage_start_state(ManagedState& managed) {
    managed.manage<state::SignInControl>(std::make_shared<state::SignInControl>());
    managed.manage<commands::PendingUpdate>(std::make_shared<commands::PendingUpdate>());
}

SetupHook setup_hook() {
    // The one call site of the setup hook.
    return [](ManagedState& managed, std::function<void()> start_fallback) -> VoidResult {
        state::SetupContext context;
        context.start_fallback = std::move(start_fallback);
        return state::app_setup(managed, context);
    };
}

}  // namespace qh::app
