#include "wiring.hpp"

// The build defines these when the back end's dispatcher and setup hook are part of it.
#ifdef QH_HAVE_DISPATCHER
#include "commands/dispatcher.hpp"
#endif
#ifdef QH_HAVE_SETUP
#include "state/setup.hpp"
#endif

namespace qh::app {

host::CommandHandler command_handler(ManagedState& managed) {
#ifdef QH_HAVE_DISPATCHER
    return [&managed](const std::string& name, nlohmann::json args, Responder respond) {
        return invoke_handler(managed, name, std::move(args), std::move(respond));
    };
#else
    (void)managed;
    return [](const std::string&, nlohmann::json, Responder) { return false; };
#endif
}

void manage_start_state(ManagedState& managed) {
    // WIRING: SignInControl, then PendingUpdate, both empty, once their modules exist.
    (void)managed;
}

std::function<VoidResult(ManagedState&)> setup_hook() {
#ifdef QH_HAVE_SETUP
    // WIRING: the one call site of the setup hook.
    return [](ManagedState& managed) -> VoidResult { return app_setup(managed, SetupContext {}); };
#else
    return {};
#endif
}

}  // namespace qh::app
