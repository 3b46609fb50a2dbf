// The account commands: who is signed in (`account_status`, local data only), the account
// check against the service (`account_refresh`), the sign-out, and the browser sign-in and
// its cancellation. (The account pages are opened by the dispatcher's own account_open_page.)
//
// The status, refresh, sign-out and sign-in bodies run on the blocking pool; cancelling runs
// inline in the dispatcher. No lock of the application state is taken; the
// sign-in control's lock is held only while its cancel flag is swapped. Service failures never
// fail refresh or sign-out: they are logged and the local answer stands.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/login.hpp"
#include "account/profile.hpp"
#include "lib/result.hpp"

namespace qh {
class HostServices;
}  // namespace qh

namespace qh::state {
struct AppState;
struct SignInControl;
}  // namespace qh::state

namespace qh::commands {

class CommandTable;

inline constexpr std::string_view account_command_log_target = "app_lib::commands::account";
inline constexpr std::string_view sign_in_url_event = "account://sign-in-url";
inline constexpr std::string_view sign_in_aborted_text = "Die Anmeldung ist unterwegs abgebrochen.";

Result<account::AccountStatus> account_status_of(const state::AppState& state);
Result<account::AccountStatus> account_refresh_of(const state::AppState& state);

Result<nlohmann::ordered_json> account_status(state::AppState& state);
Result<nlohmann::ordered_json> account_refresh(state::AppState& state);
Result<nlohmann::ordered_json> account_sign_out(state::AppState& state);

// The sign-in after its flag was put into the control: PKCE values, listener, event, browser,
// callback, exchange, storing. `host` may be null (no window: no event, no browser).
Result<account::AccountUser> run_sign_in(const state::AppState& state, HostServices* host, const std::atomic<bool>& cancel,
                                const account::CallbackTimes& times = {});

// Puts a new cancel flag into the control (setting the one before it) and runs the sign-in;
// answers the bare profile {"id", "name", "email"}.
Result<nlohmann::ordered_json> account_sign_in(state::AppState& state, state::SignInControl& control, HostServices& host);
// Takes the flag out of the control and sets it; null also when no sign-in runs.
Result<nlohmann::ordered_json> account_cancel_sign_in(state::SignInControl& control);

void register_account_commands(CommandTable& table);

}  // namespace qh::commands
