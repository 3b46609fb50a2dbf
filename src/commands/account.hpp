// The account commands: who is signed in (`account_status`, local data only), the account
// check against the service (`account_refresh`), the sign-out, the browser sign-in and its
// cancellation, and the service's account pages.
//
// The status, refresh, sign-out and sign-in bodies run on the blocking pool; cancel and
// open-page run inline in the dispatcher. No lock of the application state is taken; the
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

struct AppState;
class HostServices;
class CommandTable;

inline constexpr std::string_view account_command_log_target = "app_lib::commands::account";
inline constexpr std::string_view sign_in_url_event = "account://sign-in-url";
inline constexpr std::string_view sign_in_aborted_text = "Die Anmeldung ist unterwegs abgebrochen.";
inline constexpr std::string_view unknown_account_page_prefix = "Unbekannte Kontoseite: ";
inline constexpr std::string_view browser_failure_prefix = "Browser: ";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

Result<AccountStatus> account_status_of(const AppState& state);
Result<AccountStatus> account_refresh_of(const AppState& state);

Result<nlohmann::ordered_json> account_status(AppState& state);
Result<nlohmann::ordered_json> account_refresh(AppState& state);
Result<nlohmann::ordered_json> account_sign_out(AppState& state);
Result<nlohmann::ordered_json> account_open_page(HostServices& host, std::string page);

// The sign-in after its flag was put into the control: PKCE values, listener, event, browser,
// callback, exchange, storing. `host` may be null (no window: no event, no browser).
Result<AccountUser> run_sign_in(const AppState& state, HostServices* host, const std::atomic<bool>& cancel,
                                const CallbackTimes& times = {});

// "/sign-up", "/account" or "/account/teams" for the three page names, else nullopt.
std::optional<std::string> account_page_path(const std::string& page);

}  // namespace qh
