/*
 * Brings the library from a folder on disk to one shared AppState. Folder choice is common to the
 * lock and the setup, so both work on the same library. The setup then runs in a fixed order:
 * take-over, folders, backup clean-up, opening the index, reconciling, handing over the state. The
 * index connection is passed along these steps and finally moved into the AppState. Trouble with
 * the lock file or the take-over is mostly logged and survived, while a missing folder or an
 * unusable index ends the start.
 */
#include "state/setup.hpp"

#include <cstdlib>
#include <memory>
#include <system_error>

#include "branding/branding.hpp"
#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "platform/folders.hpp"
#include "state/app_state.hpp"
#include "storage/backup.hpp"
#include "storage/connection.hpp"
#include "storage/exchange.hpp"
#include "storage/library.hpp"
#include "storage/migrations.hpp"
#include "storage/reconcile.hpp"

namespace qh::state {

namespace {

constexpr const char* setup_log_target = "app_lib";

// Marks a new, empty library.db "SPLB" and refuses foreign files. The unmarked case is decided
// under the write lock: another program starting on the same library may be marking and
// migrating it at this moment, and what it made is then the program's own schema.
VoidResult recognise_library_index(storage::Connection& index, const LibraryPaths& paths) {
    // Three outcomes: the program's own id is accepted at once without a write lock, any other
    // nonzero id is foreign, and 0, SQLite's default for an unmarked file, needs the closer look
    // below.
    const AppError foreign = AppError::storage(paths.database_file.string() + not_a_library_file_suffix);
    std::int32_t id = QH_TRY(storage::read_application_id(index));
    if (id == storage::library_application_id) return {};
    if (id != 0) return foreign;
    auto tx = QH_TRY(storage::Transaction::begin(index, storage::Transaction::Mode::Immediate));
    // Read again because the first answer may be out of date: two starts can both see 0, and the
    // one that gets the write lock second finds the id already set and succeeds. Without this read
    // it would count the other's new tables and call the library foreign.
    id = QH_TRY(storage::read_application_id(index));
    if (id == storage::library_application_id) return {};
    if (id != 0) return foreign;
    // An unmarked file that already has tables or other schema entries belongs to someone else;
    // only an empty one is marked.
    if (QH_TRY(index.query_int64("SELECT COUNT(*) FROM sqlite_master")) > 0) return foreign;
    QH_TRY(storage::write_application_id(index, storage::library_application_id));
    return tx.commit();
}

// Opens library.db, marks a new empty one "SPLB", refuses foreign ones, migrates, WAL.
Result<storage::Connection> open_library_index(const LibraryPaths& paths, std::int64_t now_ms) {
    storage::Connection index = QH_TRY(storage::open_connection(paths.database_file.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex));
    // Recognition comes before migrating and switching to WAL because both change the file, and a
    // foreign database must be refused untouched.
    QH_TRY(recognise_library_index(index, paths));
    QH_TRY(storage::run_migrations(index, storage::SchemaKind::Library, paths.database_file, paths.backups_dir, now_ms));
    QH_TRY(storage::set_journal_mode(index, "WAL"));
    QH_TRY(storage::configure_library_connection(index));
    return index;
}

// True when the connection keeps its WAL index in its own memory, as a connection opened on a
// full disk does.
bool opened_on_full_disk(storage::Connection& index) {
    auto mode = index.prepare("PRAGMA locking_mode");
    if (!mode.ok()) return false;
    auto row = mode.value().step();
    if (!row.ok() || !row.value()) return false;
    auto text = mode.value().column_text(0);
    return text.ok() && text.value() == "exclusive";
}

std::optional<std::filesystem::path> local_data_dir_of(const SetupContext& context) {
    return context.local_data_dir ? context.local_data_dir() : platform::local_data_dir(context.config_identifier);
}

// A variable that is set but empty counts as unset here.
std::filesystem::path library_dir_in(const std::filesystem::path& local_data_dir) {
    const char* configured = std::getenv(library_dir_variable);
    return configured && *configured ? std::filesystem::path(configured) : local_data_dir / "library";
}

}  // namespace

// The local data folder is asked for first, so without one the answer is nothing even when the
// environment names a library folder.
std::optional<std::filesystem::path> chosen_library_dir(const SetupContext& context) {
    auto local_data_dir = local_data_dir_of(context);
    if (!local_data_dir) return std::nullopt;
    return library_dir_in(*local_data_dir);
}

VoidResult hold_library(ManagedState& managed, const SetupContext& context) {
    auto library_dir = chosen_library_dir(context);
    if (!library_dir) return {};  // the setup hook fails with its own text
    std::error_code ec;
    std::filesystem::create_directories(*library_dir, ec);
    if (ec) {
        log_warn(setup_log_target, "Bibliotheksordner nicht angelegt: " + ec.message());
        return {};
    }
    auto lock = std::make_unique<storage::LockFile>(*library_dir / storage::library_lock_name);
    // Asked before `held()`, which is false in this case too: another holder must stop the start,
    // while a folder that gives no lock only costs a warning.
    if (lock->held_elsewhere()) return AppError::conflict(library_in_use_message);
    if (!lock->held()) {
        log_warn(setup_log_target, "Bibliothek nicht gesperrt: " + lock->error().message());
        return {};
    }
    // The managed state takes over the lock; left in the local variable, it would be gone on
    // return.
    managed.manage(std::make_shared<LibraryHold>(LibraryHold {std::move(lock)}));
    return {};
}

std::string format_program_version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                                   std::string_view pre_release, std::string_view build) {
    // 1, 4, 0 with "rc.1" and "7" gives "1.4.0-rc.1+7"; with both parts empty, "1.4.0".
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) text += "-" + std::string(pre_release);
    if (!build.empty()) text += "+" + std::string(build);
    return text;
}

VoidResult app_setup(ManagedState& managed, const SetupContext& context) {
    const branding::Branding& branding = branding::load_branding();
    log_info(setup_log_target, branding.product_name + " " + context.version + " startet");
    if (context.config_identifier != branding.identifier)
        log_warn(setup_log_target, "Bundle-Identifier " + context.config_identifier + " weicht von branding.json (" +
                                 branding.identifier + ") ab");

    auto local_data_dir = local_data_dir_of(context);
    if (!local_data_dir) return AppError::internal(no_local_data_dir_message);
    // What an export killed in an earlier run left in the user's folder.
    if (auto export_folder = storage::recorded_export_folder(*local_data_dir))
        storage::remove_export_leftovers(*export_folder);
    const LibraryPaths paths = library_paths(library_dir_in(*local_data_dir));
    // One time for the whole start, shared by the take-over, the migrations and the reconciling.
    const std::int64_t started_ms = now_ms();

    bool legacy_pending = false;
    if (!std::getenv(library_dir_variable)) {
        auto outcome = storage::adopt_legacy_library(paths, *local_data_dir, branding.project_extension, started_ms,
                                            context.legacy_apps);
        // A failed take-over does not end the start, which goes on with the library at `paths`.
        // Only a postponed one is remembered in the state.
        if (!outcome.ok()) {
            log_error(setup_log_target, "Alte Bibliothek nicht übernommen: " + display_app_error(outcome.error()));
        } else if (outcome.value().kind == storage::AdoptionKind::Adopted) {
            log_info(setup_log_target, "Bibliothek übernommen aus " + outcome.value().old_library_dir.string());
        } else if (outcome.value().kind == storage::AdoptionKind::Postponed) {
            legacy_pending = true;
            log_warn(setup_log_target, "Alte App läuft noch; Übernahme beim nächsten Start");
        }
    }

    for (const auto& folder : {paths.projects_dir, paths.backups_dir}) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Folders that already exist are no error, so this passes on every later start.
        if (ec) return storage::file_system_error(ec);
    }

    storage::remove_broken_backups(paths.backups_dir);
    auto index = open_library_index(paths, started_ms);
    if (!index.ok()) return index.error();

    std::uint32_t registered = storage::reconcile_projects_folder(index.value(), paths.projects_dir, paths.backups_dir,
                                                         branding.project_extension, started_ms);
    if (registered > 0)
        log_info(setup_log_target, std::to_string(registered) + " Projektdatei(en) in die Bibliothek aufgenommen");

    // Asked while `index` still owns the connection; the next statement moves it into the state.
    const bool disk_full = opened_on_full_disk(index.value());
    if (disk_full) log_warn(setup_log_target, "Bibliothek ohne freien Speicherplatz geöffnet");
    managed.manage(
        std::make_shared<AppState>(paths, context.version, std::move(index).value(), legacy_pending, disk_full));
    // Last, so that the fallback finds the state in place; every failure above returns before it.
    if (context.start_fallback) context.start_fallback();
    return {};
}

}  // namespace qh::state
