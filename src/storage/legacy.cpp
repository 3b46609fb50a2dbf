/*
 * Takes over the library of a former application into an empty new library folder, working on
 * copies so that the old databases are only read. The old data is first copied and checked in a
 * staging folder beside the new one; then whatever occupies the new folder is moved into staging
 * or removed, and one rename puts the staged library in place. When the former program is running,
 * nothing is copied and a marker file is left, which lets a later call replace the still empty
 * library made in the meantime. The order matters: up to that rename, a failure leaves the former
 * library as it was.
 */
#include "storage/legacy.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "platform/process_list.hpp"
#include "storage/library.hpp"

namespace fs = std::filesystem;

namespace qh::storage {

namespace {

constexpr const char* legacy_log_target = "app_lib::storage::legacy";
constexpr const char* side_suffixes[] = {"-wal", "-shm", "-journal"};

// Appends to the whole name instead of replacing the extension, because SQLite names its side
// files that way: "a.db" gives "a.db-wal".
fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    return fs::path(path.string() + std::string(suffix));
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Looks at the name itself and not at what a link points to, so a dangling symbolic link counts as
// present and is not overwritten by a later rename.
bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Ok(true) when the folder has at least one entry; a first entry that cannot be read counts.
Result<bool> folder_has_entry(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return filesystem_error_to_app_error(ec);
    return it != fs::directory_iterator();
}

// Side files go with their database: a "-wal" or "-journal" left behind could be applied to
// another database made later under the same name. Missing files are no error, and failures are
// ignored.
void remove_files(const fs::path& base) {
    std::error_code ec;
    fs::remove(base, ec);
    for (const char* suffix : side_suffixes) fs::remove(with_suffix(base, suffix), ec);
}

// True while the library made after a postponed take-over holds no project.
bool interim_library_is_empty(const LibraryPaths& paths) {
    // Every failure to open or query answers false, so an index that cannot be read is treated as
    // one with projects and is never replaced. An index without a `projects` table counts as
    // empty.
    auto opened = open_connection(paths.database_file.string(), open_read_write | open_no_mutex);
    if (!opened.ok()) return false;
    auto has_table = opened.value().query_int64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'projects'");
    if (!has_table.ok()) return false;
    if (has_table.value() == 0) return true;
    auto rows = opened.value().query_int64("SELECT COUNT(*) FROM projects");
    return rows.ok() && rows.value() == 0;
}

// `adopt` tests only that the marker exists; its text is for people who come across the file. A
// failed write is logged and does not change the outcome of the start.
void write_pending_marker(const fs::path& marker) {
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "Die Übernahme der alten Bibliothek steht noch aus.\n";
    if (!out) log_warn(legacy_log_target, "Vormerkung der Übernahme nicht geschrieben: " + marker.string());
}

void clear_pending_marker(const fs::path& marker) {
    std::error_code ec;
    fs::remove(marker, ec);
}

// Removes a folder when it has no entry; a folder with content stays.
VoidResult remove_if_empty(const fs::path& dir) {
    // A folder that does not exist is already out of the way, so this is a success.
    if (!is_folder(dir)) return {};
    if (QH_TRY(folder_has_entry(dir))) return {};
    std::error_code ec;
    fs::remove(dir, ec);
    if (ec) return filesystem_error_to_app_error(ec);
    return {};
}

// After a postponed start the new library folder holds what that start made meanwhile (its
// index, an account file, …). The index goes; everything else moves into the staged library
// unless the former library brought an entry of the same name (then it stays and the move of
// the library is refused below).
void carry_over_interim(const LibraryPaths& interim, const LibraryPaths& staged) {
    // The interim index goes first. Otherwise the second pass below would carry it into the staged
    // library whenever the former library had no index of its own.
    remove_files(interim.database_file);
    auto move_entries = [](const fs::path& from, const fs::path& to, auto&& skip) {
        std::error_code ec;
        // The entries are listed in full before the first one is moved, so the renames do not
        // change a folder that is still being iterated.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            entries.push_back(it->path());
        for (const auto& entry : entries) {
            if (skip(entry.filename())) continue;
            const fs::path target = to / entry.filename();
            // A rename would silently replace a file of the same name; what the former library
            // brought has precedence.
            if (exists_no_follow(target)) continue;
            std::error_code move_ec;
            fs::rename(entry, target, move_ec);
            if (move_ec) log_warn(legacy_log_target, entry.string() + " nicht verschoben: " + move_ec.message());
        }
    };
    // Backups are moved one by one because the staged backups folder already exists, and moving
    // the folder as a whole would be skipped. The second pass therefore leaves out the backups
    // folder, and the projects folder too, which `adopt` has found to be empty or absent.
    move_entries(interim.backups_dir, staged.backups_dir, [](const fs::path&) { return false; });
    move_entries(interim.library_dir, staged.library_dir, [&](const fs::path& name) {
        return name == interim.projects_dir.filename() || name == interim.backups_dir.filename();
    });
}

// The regular files directly in `folder`, in listing order (none when it is no folder); a
// failure to list it or to tell an entry's type fails.
Result<std::vector<fs::path>> regular_files(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!is_folder(folder)) return files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return filesystem_error_to_app_error(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return filesystem_error_to_app_error(ec);
        std::error_code status_ec;
        bool regular = it->is_regular_file(status_ec);
        if (status_ec) return filesystem_error_to_app_error(status_ec);
        if (regular) files.push_back(it->path());
    }
    // An increment that fails turns the iterator into the end iterator, so the loop stops without
    // reaching its own check. Without this line a listing cut short would pass for a complete one.
    if (ec) return filesystem_error_to_app_error(ec);
    return files;
}

// A missing source folder yields an empty list and thus success. The first file that cannot be
// copied ends the whole copy with its error.
VoidResult copy_backups(const fs::path& from, const fs::path& to) {
    for (const fs::path& file : QH_TRY(regular_files(from))) {
        if (file.filename().empty()) continue;
        std::error_code ec;
        fs::copy_file(file, to / file.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return filesystem_error_to_app_error(ec);
    }
    return {};
}

// Rows of the copied index whose file name is no plain name would point outside the
// projects folder: they are dropped.
VoidResult drop_rows_with_unsafe_names(Connection& index) {
    // Rows are collected first and deleted once the SELECT has ended, so no row is removed from
    // the table while it is being read.
    std::vector<std::pair<std::string, std::string>> unsafe;
    {
        Statement stmt = QH_TRY(index.prepare("SELECT id, file_name FROM projects"));
        while (QH_TRY(stmt.step())) {
            // Read as bytes because `column_text` refuses other storage classes: a name stored as
            // a BLOB is then checked like any other instead of failing the take-over.
            std::string id = stmt.is_null(0) ? std::string() : QH_TRY(stmt.column_blob(0));
            std::string name = stmt.is_null(1) ? std::string() : QH_TRY(stmt.column_blob(1));
            if (!is_plain_file_name(name)) unsafe.emplace_back(std::move(id), std::move(name));
        }
    }
    for (const auto& [id, name] : unsafe) {
        Statement del = QH_TRY(index.prepare("DELETE FROM projects WHERE id = ?1"));
        QH_TRY(del.bind(1, id));
        QH_TRY(del.run());
        log_warn(legacy_log_target, "Nicht übernommen: Bibliothekseintrag " + id + " mit ungültigem Dateinamen");
    }
    return {};
}

// Fills the staging folder in three steps: project files, index, backups. A project file that is
// no valid database of the application is logged and left out; any other error ends the staging,
// and the caller removes the folder.
VoidResult stage_library(const LibraryPaths& old_paths, const LibraryPaths& staged,
                         const std::vector<fs::path>& project_files, const LegacyApp& app,
                         std::string_view extension) {
    for (const auto& source : project_files) {
        std::string stem = source.stem().string();
        if (stem.empty() || !is_valid_utf8(stem)) continue;
        // Only the extension changes: with `extension` "new", "Roman.old" becomes "Roman.new". The
        // index rows are renamed to match further down.
        fs::path target = staged.projects_dir / (stem + "." + std::string(extension));
        auto copied = copy_database(source, target, static_cast<std::uint32_t>(project_application_id));
        if (!copied.ok()) {
            // `copy_database` reports this kind only before it has begun to write the target, so a
            // skipped file leaves no partial copy in the staged projects folder.
            if (copied.error().kind() != ErrorKind::InvalidProjectFile) return copied;
            log_warn(legacy_log_target, "Nicht übernommen: " + source.string() + " (" + copied.error().message() + ")");
        }
    }

    // A former library without an index is still taken over with its project files. An index that
    // exists must copy without error, even where a project file would merely be skipped.
    if (is_regular(old_paths.database_file)) {
        QH_TRY(copy_database(old_paths.database_file, staged.database_file,
                             static_cast<std::uint32_t>(library_application_id)));
        auto opened = open_connection(staged.database_file.string(), open_read_write | open_no_mutex);
        if (!opened.ok()) return opened.error();
        Connection index = std::move(opened).value();
        const std::string old_suffix = "." + std::string(app.file_extension);
        {
            // Cuts the old suffix and appends the new one. With ".old" (4) and ".new",
            // "Märchen.old" has length 11, so the first 7 characters "Märchen" are kept and the
            // result is "Märchen.new". SQLite counts characters here while `old_suffix.size()`
            // counts bytes, so the former extension has to be ASCII.
            Statement stmt = QH_TRY(index.prepare(
                "UPDATE projects SET file_name = substr(file_name, 1, length(file_name) - ?1) || ?2 WHERE file_name LIKE ?3"));
            QH_TRY(stmt.bind(1, static_cast<std::int64_t>(old_suffix.size())));
            QH_TRY(stmt.bind(2, "." + std::string(extension)));
            QH_TRY(stmt.bind(3, "%" + old_suffix));
            QH_TRY(stmt.run());
        }
        // Runs after the renaming, so the names checked are those the new library will use.
        QH_TRY(drop_rows_with_unsafe_names(index));
        // Closed explicitly because the destructor would hide a failed close, and because the
        // folder holding this database is about to be renamed.
        QH_TRY(index.close());
    }

    return copy_backups(old_paths.backups_dir, staged.backups_dir);
}

Result<std::vector<fs::path>> former_project_files(const fs::path& projects_dir, std::string_view file_extension) {
    const std::string wanted = "." + std::string(file_extension);
    std::vector<fs::path> files = QH_TRY(regular_files(projects_dir));
    // The comparison is exact, including case. A file named only ".old" has no extension by the
    // rules of `std::filesystem` and is not taken.
    std::erase_if(files, [&](const fs::path& file) {
        std::string ext = file.extension().string();
        return !is_valid_utf8(ext) || ext != wanted;
    });
    // A directory listing has no defined order; sorting makes the order of copying and of log
    // lines repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Returns the first row only: "ok" for a sound database, otherwise the first problem found. No row
// at all is an error, so an empty answer cannot pass for a good one.
Result<std::string> quick_check(Connection& conn) {
    Statement stmt = QH_TRY(conn.prepare("PRAGMA quick_check"));
    if (!QH_TRY(stmt.step())) return sqlite_error_to_app_error("quick_check lieferte keine Zeile");
    return stmt.column_text(0);
}

// Copies source and side files to a scratch name, lets SQLite write a fresh database from there
// with VACUUM INTO, then reopens the result and checks it. `target` must not exist yet or must be
// empty, as VACUUM INTO demands. A source that cannot be opened or has another application id
// gives InvalidProjectFile; later failures give other errors and may leave a target behind for the
// caller to remove.
VoidResult copy_database(const fs::path& source, const fs::path& target, std::uint32_t expected_application_id) {
    const AppError foreign = AppError::invalid_project_file(source.string() + " ist keine gültige Datei dieser Anwendung.");
    if (!is_valid_utf8(target.string())) return AppError::storage("Zielpfad ist kein gültiges UTF-8.");

    // SQLite is pointed at a scratch copy only, so nothing is ever written beside the source.
    const fs::path scratch = with_suffix(target, ".quelle");
    // Removes the scratch copy and its side files on every return. It is declared before the
    // connection to the scratch copy, so that connection is closed by the time the files go.
    struct ScratchGuard {
        fs::path path;
        ~ScratchGuard() { remove_files(path); }
    } guard {scratch};
    {
        std::ifstream probe(source, std::ios::binary);
        if (!probe) return foreign;
    }
    std::error_code ec;
    fs::copy_file(source, scratch, fs::copy_options::overwrite_existing, ec);
    if (ec) return filesystem_error_to_app_error(ec);
    // The side files can hold committed pages not yet in the main file, or what is needed to undo
    // an unfinished transaction. SQLite finds them only under the matching name, so for target
    // "Roman.new" the log becomes "Roman.new.quelle-wal". "-shm" is left out because SQLite
    // rebuilds it from the log.
    for (const char* side : {"-wal", "-journal"}) {
        if (!is_regular(with_suffix(source, side))) continue;
        fs::copy_file(with_suffix(source, side), with_suffix(scratch, side), fs::copy_options::overwrite_existing, ec);
        if (ec) return filesystem_error_to_app_error(ec);
    }

    {
        auto opened = open_connection(scratch.string(), open_read_write | open_no_mutex);
        if (!opened.ok()) return foreign;
        Connection src = std::move(opened).value();
        auto id = read_application_id(src);
        if (!id.ok() || static_cast<std::uint32_t>(id.value()) != expected_application_id) return foreign;
        Statement vacuum = QH_TRY(src.prepare("VACUUM INTO ?1"));
        QH_TRY(vacuum.bind(1, target.string()));
        QH_TRY(vacuum.run());
    }

    auto opened = open_connection(target.string(), open_read_write | open_no_mutex);
    if (!opened.ok()) return opened.error();
    Connection copy = std::move(opened).value();
    std::string answer = QH_TRY(quick_check(copy));
    if (answer == "ok") {
        // The id is read again from the finished copy, since the earlier check saw only the
        // scratch file. If just the id is wrong, the error below carries the answer "ok".
        std::int32_t id = QH_TRY(read_application_id(copy));
        if (static_cast<std::uint32_t>(id) == expected_application_id) return {};
    }
    return AppError::storage("Kopie von " + source.string() + " ist fehlerhaft (" + answer + ").");
}

Result<AdoptionOutcome> adopt_legacy_library(const LibraryPaths& new_paths, const fs::path& local_data_dir,
                                             std::string_view extension, std::int64_t now_ms) {
    return adopt_legacy_library(new_paths, local_data_dir, extension, now_ms, legacy_apps);
}

namespace {

// Goes through the former applications in order and acts on the first one that has an index or
// project files: it is either adopted or postponed, and later ones are not looked at. The checks
// before staging change nothing on disk.
Result<AdoptionOutcome> adopt(const LibraryPaths& new_paths, const fs::path& local_data_dir, std::string_view extension,
                              std::int64_t now_ms, std::span<const LegacyApp> apps, const fs::path& marker) {
    const AdoptionOutcome not_needed {};
    const bool pending = exists_no_follow(marker);

    // Only an empty library takes over a former one.
    bool interim = false;
    if (exists_no_follow(new_paths.database_file)) {
        // An existing index normally ends the matter. Only the marker of a postponed take-over
        // together with an index without projects allows it to be replaced.
        if (!pending || !interim_library_is_empty(new_paths)) return not_needed;
        interim = true;
    }
    if (is_folder(new_paths.projects_dir) && QH_TRY(folder_has_entry(new_paths.projects_dir))) return not_needed;

    // The former data folders are siblings of ours.
    const fs::path parent = local_data_dir.parent_path();
    // Without a real parent there are no siblings to search: a bare relative name has an empty
    // parent, and the root is its own parent.
    if (parent.empty() || parent == local_data_dir) return not_needed;

    for (const LegacyApp& app : apps) {
        const LibraryPaths old_paths = library_paths(parent / std::string(app.folder_name) / "library");
        if (old_paths.library_dir.lexically_normal() == new_paths.library_dir.lexically_normal()) continue;

        auto project_files = QH_TRY(former_project_files(old_paths.projects_dir, app.file_extension));
        if (!is_regular(old_paths.database_file) && project_files.empty()) continue;

        // Asked only once there is something to adopt, so a running program without a library
        // postpones nothing. While it runs, its files could change between the individual copies.
        if (platform::is_process_running(app.executable_name)) return AdoptionOutcome {.kind = AdoptionKind::Postponed, .old_library_dir = {}};

        // Staging folder beside the new library folder.
        const fs::path staging_dir = new_paths.library_dir.parent_path() / (staging_prefix + std::to_string(now_ms));
        const LibraryPaths staged = library_paths(staging_dir);
        std::error_code ec;
        fs::create_directories(staged.projects_dir, ec);
        if (!ec) fs::create_directories(staged.backups_dir, ec);
        if (ec) return filesystem_error_to_app_error(ec);

        // Copy and verify; on failure remove the staging folder.
        auto staged_ok = stage_library(old_paths, staged, project_files, app, extension);
        if (!staged_ok.ok()) {
            fs::remove_all(staging_dir, ec);
            if (ec) log_warn(legacy_log_target, "Zwischenordner der Übernahme nicht entfernt: " + ec.message());
            return staged_ok.error();
        }

        // Clear the way: the folder's lock file (the program holding it holds it on, wherever
        // the file moves), what a postponed start made meanwhile, then the empty folders.
        const fs::path lock = new_paths.library_dir / library_lock_name;
        const fs::path staged_lock = staged.library_dir / library_lock_name;
        bool lock_moved = false;
        // The lock file would keep the library folder from being empty and so from being removed.
        // Inside the staging folder it returns to its old path with the final rename.
        if (exists_no_follow(lock)) {
            fs::rename(lock, staged_lock, ec);
            if (ec) return filesystem_error_to_app_error(ec);
            lock_moved = true;
        }
        // On the way out without a take-over the lock file goes back where it was.
        auto give_back_lock = [&](AppError error) -> AppError {
            if (!lock_moved) return error;
            std::error_code back_ec;
            // The library folder may already have been removed when the final rename fails, so it
            // is made again before the lock file is put back.
            fs::create_directories(new_paths.library_dir, back_ec);
            fs::rename(staged_lock, lock, back_ec);
            if (back_ec) log_warn(legacy_log_target, "Sperrdatei der Bibliothek nicht zurückgelegt: " + back_ec.message());
            return error;
        };
        if (interim) carry_over_interim(new_paths, staged);
        // Inner folders come first, since the library folder can only be empty once they are gone.
        for (const fs::path& dir : {new_paths.projects_dir, new_paths.backups_dir, new_paths.library_dir})
            if (auto removed = remove_if_empty(dir); !removed.ok()) return give_back_lock(removed.error());
        if (exists_no_follow(new_paths.library_dir))
            return give_back_lock(AppError::storage(new_paths.library_dir.string() +
                                                    " ist nicht leer; die alte Bibliothek wird nicht übernommen."));

        // The library appears under its final name in one step, complete and already checked.
        fs::rename(staging_dir, new_paths.library_dir, ec);
        if (ec) return give_back_lock(filesystem_error_to_app_error(ec));

        {
            // The take-over is complete at this point, so a notice that cannot be written is only
            // logged.
            std::ofstream notice(old_paths.library_dir / notice_file_name, std::ios::binary | std::ios::trunc);
            notice << "Diese Bibliothek wurde übernommen nach:\n"
                   << new_paths.library_dir.string()
                   << "\n\nDie Dateien hier sind unverändert und können gelöscht werden, sobald alles geprüft ist.\n";
            notice.flush();
            if (!notice)
                log_warn(legacy_log_target, std::string("Hinweisdatei in der alten Bibliothek nicht geschrieben: ") +
                                         std::error_code(errno, std::generic_category()).message());
        }
        return AdoptionOutcome {.kind = AdoptionKind::Adopted, .old_library_dir = old_paths.library_dir};
    }
    return not_needed;
}

}  // namespace

Result<AdoptionOutcome> adopt_legacy_library(const LibraryPaths& new_paths, const fs::path& local_data_dir,
                                             std::string_view extension, std::int64_t now_ms,
                                             std::span<const LegacyApp> apps) {
    // The marker lies beside the library folder, not in it, so it neither counts as content there
    // nor moves with the rename. `adopt` has to read it before it is rewritten or removed below.
    const fs::path marker = new_paths.library_dir.parent_path() / pending_marker_name;
    auto outcome = adopt(new_paths, local_data_dir, extension, now_ms, apps, marker);
    if (outcome.ok() && outcome.value().kind == AdoptionKind::Postponed)
        write_pending_marker(marker);
    else
        clear_pending_marker(marker);
    return outcome;
}

}  // namespace qh::storage
