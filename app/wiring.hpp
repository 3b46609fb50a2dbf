// What the host hands the back end: the command dispatcher, the state put in at start and
// the setup hook. Shared by the desktop program and the dev host.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge.hpp"
#include "lib/managed.hpp"
#include "lib/result.hpp"

namespace qh::app {

// The program's dispatcher over `managed`.
host::CommandHandler command_handler(ManagedState& managed);

// Puts the sign-in control and the pending update into the managed state.
void manage_start_state(ManagedState& managed);

// The setup hook. It calls `start_fallback` once, last, when it succeeds.
using SetupHook = std::function<VoidResult(ManagedState&, std::function<void()> start_fallback)>;
SetupHook setup_hook();

// The desktop program's hold on its library folder (the setup hook's folder): the refusal text
// when another program holds it. The dev host and the command-line tool take no hold.
std::optional<std::string> claim_library(ManagedState& managed);

}  // namespace qh::app
