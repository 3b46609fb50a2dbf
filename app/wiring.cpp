#include "wiring.hpp"

// The build defines these when the back end's dispatcher and setup hook are part of it.
#ifdef QH_HAVE_DISPATCHER
#include "commands/dispatcher.hpp"
#endif
#ifdef QH_HAVE_SETUP
#include "state/setup.hpp"
#endif
#ifdef QH_HAVE_SIGN_IN_CONTROL
#include "state/sign_in_control.hpp"
#endif
#ifdef QH_HAVE_PENDING_UPDATE
#include "commands/update.hpp"
#endif

namespace qh::app {

host::CommandHandler command_handler(ManagedState& managed) {
#ifdef QH_HAVE_DISPATCHER
    return [&managed](const std::string& name, nlohmann::json args, Responder respond) {
        return commands::invoke_handler(managed, name, std::move(args), std::move(respond));
    };
#else
    (void)managed;
    return [](const std::string&, nlohmann::json, Responder) { return false; };
#endif
}

void manage_start_state(ManagedState& managed) {
#ifdef QH_HAVE_SIGN_IN_CONTROL
    managed.manage<state::SignInControl>(std::make_shared<state::SignInControl>());
#endif
#ifdef QH_HAVE_PENDING_UPDATE
    managed.manage<commands::PendingUpdate>(std::make_shared<commands::PendingUpdate>());
#endif
    (void)managed;
}

SetupHook setup_hook() {
#ifdef QH_HAVE_SETUP
    // The one call site of the setup hook.
    return [](ManagedState& managed, std::function<void()> start_fallback) -> VoidResult {
        state::SetupContext context;
        context.start_fallback = std::move(start_fallback);
        return state::app_setup(managed, context);
    };
#else
    return {};
#endif
}

}  // namespace qh::app
