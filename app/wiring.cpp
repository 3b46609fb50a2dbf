#include "wiring.hpp"

#include "commands/dispatcher.hpp"
#include "commands/update.hpp"
#include "state/setup.hpp"
#include "state/sign_in_control.hpp"
#include "update/updater.hpp"

namespace qh::app {

host::CommandHandler command_handler(ManagedState& managed) {
    return [&managed](const std::string& name, nlohmann::json args, Responder respond) {
        return commands::invoke_handler(managed, name, std::move(args), std::move(respond));
    };
}

void manage_start_state(ManagedState& managed) {
    managed.manage<state::SignInControl>(std::make_shared<state::SignInControl>());
    auto pending = std::make_shared<commands::PendingUpdate>();
    // What an installation killed in an earlier run left beside the program goes now.
    if (auto updater = update::Updater::build(pending->config); updater.ok()) updater->remove_stale_staging();
    managed.manage<commands::PendingUpdate>(std::move(pending));
}

SetupHook setup_hook() {
    // The one call site of the setup hook.
    return [](ManagedState& managed, std::function<void()> start_fallback) -> VoidResult {
        state::SetupContext context;
        context.start_fallback = std::move(start_fallback);
        return state::app_setup(managed, context);
    };
}

std::optional<std::string> claim_library(ManagedState& managed) {
    VoidResult held = state::hold_library(managed, state::SetupContext {});
    if (!held) return display_app_error(held.error());
    return std::nullopt;
}

}  // namespace qh::app
