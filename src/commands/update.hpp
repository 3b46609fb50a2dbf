// Update commands. `PendingUpdate` remembers the release found by the last check that found
// one; `update_install` copies it (never empties it) so a failed installation can be retried.
// The lock "Updatezustand" is held only while the description is stored or copied, never
// during a request or an installation. One installation at a time: an overlapping
// `update_install` fails with Conflict. Log target "app_lib::commands::update".
#pragma once

#include <atomic>
#include <optional>

#include <nlohmann/json.hpp>

#include "lib/host_services.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "lib/named_lock.hpp"
#include "update/config.hpp"
#include "update/updater.hpp"

namespace qh::commands {

class CommandTable;

inline constexpr std::string_view update_log_target = "app_lib::commands::update";
inline constexpr std::string_view update_progress_event = "update://progress";

struct PendingUpdate {
    explicit PendingUpdate(update::UpdaterConfig updater_config = update::built_in_updater_config())
        : config(std::move(updater_config)), update(state::pending_update_lock_broken) {}

    const update::UpdaterConfig config;
    state::NamedLock<std::optional<update::UpdateDescription>> update;  // "Updatezustand"
    std::atomic<bool> installing {false};
};

// null, or {"version","notes","required"}.
Result<nlohmann::ordered_json> update_check(PendingUpdate& pending);
// Never answers on success: restarts through `host`.
Result<nlohmann::ordered_json> update_install(PendingUpdate& pending, HostServices& host);
// Opens the remembered download when it is https on the web site's host, else the web site.
Result<nlohmann::ordered_json> update_open_download(PendingUpdate& pending, HostServices& host);

// The address `update_open_download` opens for a remembered download address (or none).
std::string update_download_address(const std::optional<std::string>& download_url);

void register_update_commands(CommandTable& table);

}  // namespace qh::commands
