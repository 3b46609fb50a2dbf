/*
 * Checks for a new release, installs it, or opens its download page, with `PendingUpdate` carrying
 * the result from one command to the next. `update_check` stores the release it found;
 * `update_install` and `update_open_download` copy what they need out of that slot and release the
 * lock before any slow work. Installing therefore needs an earlier successful check, while opening
 * the download works without one. The atomic `installing` flag, not the lock, keeps installations
 * from overlapping.
 */
#include "commands/update.hpp"

#include <cstdlib>

#include "commands/mod.hpp"
#include "lib/log.hpp"
#include "update/semver.hpp"
#include "update/url.hpp"

namespace qh::commands {

namespace {

// Only the presence of the variable counts, so setting it to "0" switches the check off as well.
constexpr const char* no_update_check_variable = "QUILLHAVEN_NO_UPDATE_CHECK";

// Clears the install flag on every way out of a failed installation.
struct InstallFlag {
    std::atomic<bool>& flag;
    ~InstallFlag() { flag.store(false); }
};

AppError browser_error(const AppError& opener_failure) {
    return AppError::internal("Browser: " + opener_failure.message());
}

}  // namespace

// A null reply covers a disabled check, a failed check and no new release alike; only the log
// tells a failure apart. In these cases the slot is left alone, so a release found earlier stays
// installable. An updater that cannot be built, by contrast, is an error.
Result<nlohmann::ordered_json> update_check(PendingUpdate& pending) {
    if (std::getenv(no_update_check_variable) != nullptr) return nlohmann::ordered_json(nullptr);
    auto updater = update::Updater::build(pending.config);
    if (!updater) return AppError::internal("Updater: " + updater.error().message());
    auto checked = updater->check();
    if (!checked) {
        log_info(update_log_target, "Keine Update-Prüfung möglich: " + checked.error().message());
        return nlohmann::ordered_json(nullptr);
    }
    if (!checked->has_value()) return nlohmann::ordered_json(nullptr);
    // Two layers are unwrapped, the result and the optional inside it; both were tested above.
    update::UpdateDescription found = std::move(**checked);
    bool required = update::is_update_required(found.manifest, found.current_version);
    log_info(update_log_target,
             "Update verfügbar: " + found.version + " (Pflicht: " + (required ? "true" : "false") + ")");

    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["version"] = found.version;
    reply["notes"] = found.notes ? nlohmann::ordered_json(*found.notes) : nlohmann::ordered_json(nullptr);
    reply["required"] = required;
    // Taken only after the reply is complete, because storing moves `found` away.
    auto slot = QH_TRY(pending.update.lock());
    *slot = std::move(found);
    return reply;
}

Result<nlohmann::ordered_json> update_install(PendingUpdate& pending, HostServices& host) {
    update::UpdateDescription update;
    {
        // The copy lets the download run without the lock, so a check or `update_open_download` is
        // not blocked meanwhile.
        auto slot = QH_TRY(pending.update.lock());
        if (!slot->has_value()) return AppError::not_found("Es ist kein Update geladen.");
        update = **slot;
    }
    // `exchange` sets the flag and returns its old value in one step: of two overlapping calls one
    // sees false and goes on, the other sees true. The guard below must come after this test, or a
    // rejected call would clear the flag of the running installation.
    if (pending.installing.exchange(true)) return AppError::conflict("Ein Update wird bereits installiert.");
    InstallFlag flag {pending.installing};

    auto failed = [](const AppError& e) {
        return AppError::network("Das Update ließ sich nicht installieren: " + e.message());
    };
    auto updater = update::Updater::build(pending.config);
    if (!updater) return failed(updater.error());

    std::uint64_t received = 0;
    auto on_piece = [&](std::size_t length, std::optional<std::uint64_t> total) {
        // Pieces are summed, so the event carries a running total: pieces of 1000 and 500 bytes
        // report 1000, then 1500. `total` stays null while the full size is unknown.
        received += length;
        nlohmann::json payload = {{"downloaded", received}, {"total", nullptr}};
        if (total) payload["total"] = *total;
        // Progress is only informative, so an exception from `emit` is logged and the download
        // goes on.
        try {
            host.emit(std::string(update_progress_event), payload);
        } catch (const std::exception& e) {
            log_warn(update_log_target, std::string("Fortschritt nicht gemeldet: ") + e.what());
        }
    };
    auto on_downloaded = [] { log_info(update_log_target, "Update geladen, Installation beginnt"); };
    auto installed = updater->download_and_install(update, on_piece, on_downloaded);
    if (!installed) return failed(installed.error());
    host.restart();
    // Only a host that cannot restart gets here; the new program is in place.
    return nlohmann::ordered_json(nullptr);
}

// Both scheme and host must match exactly. An `http` address, another host, an unparsable text or
// no address at all leads to the web site's root instead.
std::string update_download_address(const std::optional<std::string>& download_url) {
    if (download_url) {
        auto parts = update::parse_url(*download_url);
        if (parts && parts->scheme == "https" && parts->host == update::website_host) return *download_url;
    }
    return update::website_root();
}

// Without a remembered release `remembered` stays empty, and the web site is opened. The slot is
// released before the browser is called.
Result<nlohmann::ordered_json> update_open_download(PendingUpdate& pending, HostServices& host) {
    std::optional<std::string> remembered;
    {
        auto slot = QH_TRY(pending.update.lock());
        if (slot->has_value()) remembered = (*slot)->download_url;
    }
    std::string address = update_download_address(remembered);
    auto opened = host.open_url(address);
    if (!opened) return browser_error(opened.error());
    return nlohmann::ordered_json(nullptr);
}

void register_update_commands(CommandTable& table) {
    table.add("update_check", CommandKind::Network, update_check, arg::managed<PendingUpdate>("pending"));
    table.add("update_install", CommandKind::Network, update_install, arg::managed<PendingUpdate>("pending"),
              arg::host());
    table.add("update_open_download", CommandKind::Inline, update_open_download,
              arg::managed<PendingUpdate>("pending"), arg::host());
}

}  // namespace qh::commands
