/*
 * Turns a description of a project into a finished SQLite file and an open handle. create_project
 * validates the input, builds the file under a temporary name, moves it, then opens the final file
 * afresh and reads its answer from there, not from the input. The existence check, move, folder
 * sync, removal and the hook before the commit go through ProjectFileOps, so a caller can replace
 * them. Validation has to come before insertion, because the inserting code turns document keys
 * into ids and relies on the keys being unique and complete.
 */
#include "storage/project/create.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <span>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "branding/branding.hpp"
#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "lib/uuid7.hpp"
#include "storage/held_file.hpp"
#include "storage/migrations.hpp"
#include "storage/project/course.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/titles.hpp"
#include "storage/project_files.hpp"

namespace qh::storage {

namespace {

constexpr const char* kind_structure_mismatch = "Projektart und Projektstruktur passen nicht zusammen.";
constexpr const char* no_document = "Ein Projekt braucht mindestens ein Dokument.";
constexpr const char* bad_document_keys = "Dokumentschlüssel müssen eindeutig und nicht leer sein.";
constexpr const char* unknown_document_key = "Unbekannter Dokumentschlüssel: ";
constexpr const char* key_named_twice = "Ein Dokument darf nur einmal in der Struktur vorkommen.";
constexpr const char* key_coverage = "Jedes Dokument muss genau einmal in der Struktur vorkommen.";
constexpr const char* too_many_entries = "Zu viele Einträge.";
constexpr const char* temp_infix = ".tmp-";

// Reads errno at the moment of the call, so nothing that may change errno can stand between the
// failed system call and this function.
AppError errno_error() { return filesystem_error_to_app_error(std::error_code(errno, std::system_category())); }

// Asks the kernel for a rename that refuses an existing target, since a plain rename would
// silently replace it.
VoidResult move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL and ENOSYS say that this kind of rename is not supported. Any other error, EEXIST
    // above all, is the real outcome and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return errno_error();
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno_error();
    // The link has given the same file a second name, so removing the first one leaves the data in
    // place.
    if (::unlink(from.c_str()) != 0) return errno_error();
    return {};
}

// A move changes the folder's entries, not the file's content, so the folder itself has to be
// synced; a sync of the file would not cover its new name.
VoidResult sync_folder(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_error();
    int rc = ::fsync(fd);
    // close may overwrite errno, so the value left by fsync is kept first.
    int saved = errno;
    ::close(fd);
    if (rc != 0) return filesystem_error_to_app_error(std::error_code(saved, std::system_category()));
    return {};
}

// Positions are stored as signed 64-bit integers, while a 64-bit size_t reaches twice as far; the
// cast is made only after the range check.
Result<std::int64_t> position_of(std::size_t index) {
    if (index > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
        return AppError::invalid_input(too_many_entries);
    return static_cast<std::int64_t>(index);
}

// Keys exist only in the input, while the rows carry generated ids. After validate_create_input a
// lookup cannot miss; the error covers a caller that skipped the check.
Result<std::string> id_of_key(const std::unordered_map<std::string, std::string>& ids, const std::string& key) {
    auto it = ids.find(key);
    if (it == ids.end()) return AppError::invalid_input(unknown_document_key + key);
    return it->second;
}

// Building the file, the move and the folder's sync; the caller removes the temporary files on failure.
VoidResult build_and_move_project_file(const std::filesystem::path& temp_path, const std::filesystem::path& final_path,
                                       const std::string& project_id, const CreateProjectInput& input,
                                       const std::filesystem::path& backups_dir, std::int64_t now, const ProjectFileOps& ops) {
    // Held until the file has its final name: another process's start-up cleanup leaves it.
    HeldFile held(temp_path);
    // Checked before the database is opened, so nothing is built at a path that could not be held.
    if (held.error()) return filesystem_error_to_app_error(held.error());
    // Returns success only once the connection is closed, which the move needs. The final name is
    // not touched before that.
    QH_TRY(build_project_file(temp_path, backups_dir, now, Transaction::Mode::Immediate, ops,
                              [&](Connection& conn) { return insert_project_structure(conn, project_id, input, now); }));
    QH_TRY(ops.move_no_replace(temp_path, final_path));
    sync_projects_folder(final_path.parent_path(), ops);
    return {};
}

}  // namespace

// The steps depend on their order: SQLite does not change the journal mode inside a transaction,
// and `fill` needs the tables that the migrations create.
VoidResult build_project_file(const std::filesystem::path& temp_path, const std::filesystem::path& backups_dir,
                              std::int64_t now, Transaction::Mode mode, const ProjectFileOps& ops,
                              const std::function<VoidResult(Connection&)>& fill) {
    Connection conn = QH_TRY(open_connection(temp_path.string(), open_read_write | open_create | open_no_mutex));
    QH_TRY(set_journal_mode(conn, "DELETE"));
    QH_TRY(write_application_id(conn, project_application_id));
    QH_TRY(run_migrations(conn, SchemaKind::Project, temp_path, backups_dir, now));
    {
        // The inner block ends the transaction object's life before the connection is closed.
        auto tx = QH_TRY(Transaction::begin(conn, mode));
        QH_TRY(fill(conn));
        // Calling an empty std::function would throw, so the hook is tested first. Its error
        // leaves the block before the commit, just as an error of `fill` does.
        if (ops.before_commit) QH_TRY(ops.before_commit(conn));
        QH_TRY(tx.commit());
    }
    // Nothing may hold the file when it is moved to its final name.
    return conn.close();
}

void sync_projects_folder(const std::filesystem::path& dir, const ProjectFileOps& ops) {
    // The file is in place under its final name; a folder that cannot be synced is worth a
    // warning, not a failure that would hide a project which exists.
    if (auto synced = ops.sync_directory(dir); !synced.ok())
        log_warn(create_log_target, "Projektordner konnte nicht synchronisiert werden: " + display_app_error(synced.error()));
}

// The suffix is added to the whole path, so the temporary file lies in the same folder as the
// final one and the move stays within one file system. The new id keeps two attempts apart.
std::filesystem::path temp_project_file_path(const std::filesystem::path& final_path) {
    return final_path.string() + temp_infix + new_uuid_v7_string();
}

const ProjectFileOps& system_project_file_ops() {
    // Built on the first call and kept until the program ends; C++ makes this initialisation
    // thread-safe, and the returned reference stays valid for use as a default argument.
    static const ProjectFileOps ops {
        .exists =
            [](const std::filesystem::path& p) {
                std::error_code ec;
                // status follows links, so a link whose target is missing counts as absent. The
                // overload with an error code keeps a failed lookup from throwing.
                return std::filesystem::exists(std::filesystem::status(p, ec));
            },
        .move_no_replace = move_without_replacing,
        .sync_directory = sync_folder,
        .remove =
            [](const std::filesystem::path& p) {
                std::error_code ec;
                // A path that is already gone gives an empty error code, so it does not count as a
                // failure.
                std::filesystem::remove(p, ec);
                return ec;
            },
        .before_commit = nullptr,
    };
    return ops;
}

VoidResult validate_create_input(const CreateProjectInput& input) {
    QH_TRY(check_title(input.title, project_title_label, title_limit, EmptyText::Refused));
    QH_TRY(check_title(input.logline, logline_label, logline_limit, EmptyText::Allowed));
    bool film = std::holds_alternative<FilmStructure>(input.structure);
    // The two flags must differ. A film structure with a series kind gives true == true, and
    // seasons with a non-series kind give false == false; both are refused.
    if (film == is_series_kind(input.kind)) return AppError::invalid_input(kind_structure_mismatch);
    if (input.documents.empty()) return AppError::invalid_input(no_document);

    std::unordered_set<std::string> keys;
    for (const auto& document : input.documents) {
        // insert answers false in `second` when the key is already there, so one condition catches
        // empty and repeated keys.
        if (document.key.empty() || !keys.insert(document.key).second) return AppError::invalid_input(bad_document_keys);
        QH_TRY(check_new_document(document));
    }

    // Holds pointers into the input, which outlives this call, so no key is copied.
    std::vector<const std::string*> named;
    if (film) {
        named.push_back(&std::get<FilmStructure>(input.structure).document_key);
    } else {
        for (const auto& season : std::get<SeriesStructure>(input.structure).seasons) {
            // All titles are answered before any key: a title that is too long in the last season
            // is reported ahead of an unknown key in the first.
            QH_TRY(check_title(season.title, season_title_label, title_limit, EmptyText::Allowed));
            for (const auto& episode : season.episodes)
                QH_TRY(check_title(episode.title, episode_title_label, title_limit, EmptyText::Allowed));
        }
        for (const auto& season : std::get<SeriesStructure>(input.structure).seasons)
            for (const auto& episode : season.episodes) named.push_back(&episode.document_key);
    }
    std::unordered_set<std::string> seen;
    for (const std::string* key : named) {
        if (!keys.contains(*key)) return AppError::invalid_input(unknown_document_key + *key);
        if (!seen.insert(*key).second) return AppError::invalid_input(key_named_twice);
    }
    // Every entry of `seen` is a known key and none came twice, so equal sizes mean full coverage.
    // With documents a, b and c and episodes naming a and c, 2 is not 3 and the input is refused.
    // A film names one key, so it passes only with exactly one document.
    if (seen.size() != input.documents.size()) return AppError::invalid_input(key_coverage);
    return {};
}

// Writes the rows so that an id exists before another row refers to it: the project without a
// primary document, the documents, then the references to them.
VoidResult insert_project_structure(Connection& conn, const std::string& project_id, const CreateProjectInput& input,
                                    std::int64_t now) {
    {
        Statement stmt = QH_TRY(conn.prepare(
            "INSERT INTO project (id, title, kind, logline, primary_document_id, created_at, updated_at) VALUES (?1, "
            "?2, ?3, ?4, NULL, ?5, ?5)"));
        QH_TRY(stmt.bind(1, project_id));
        QH_TRY(stmt.bind(2, trim_unicode_whitespace(input.title)));
        QH_TRY(stmt.bind(3, project_kind_text(input.kind)));
        QH_TRY(stmt.bind(4, trim_unicode_whitespace(input.logline)));
        QH_TRY(stmt.bind(5, now));
        QH_TRY(stmt.run());
    }
    // Maps each input key to the id of its new row. A repeated key would overwrite the earlier id
    // here, which is why uniqueness has to be checked beforehand.
    std::unordered_map<std::string, std::string> ids;
    for (const auto& document : input.documents) ids[document.key] = QH_TRY(insert_document_row(conn, document, now));
    if (input.project_doc) {
        Statement stmt = QH_TRY(conn.prepare("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES ('project', ?1, ?2)"));
        QH_TRY(stmt.bind_blob(1, std::span<const std::uint8_t>(*input.project_doc)));
        QH_TRY(stmt.bind(2, now));
        QH_TRY(stmt.run());
    }

    // A film's only link is the project's primary_document_id, so its work ends in this branch.
    // For a series that column stays NULL and the episodes carry the links.
    if (const auto* film = std::get_if<FilmStructure>(&input.structure)) {
        std::string document_id = QH_TRY(id_of_key(ids, film->document_key));
        Statement stmt = QH_TRY(conn.prepare("UPDATE project SET primary_document_id = ?1 WHERE id = ?2"));
        QH_TRY(stmt.bind(1, document_id));
        QH_TRY(stmt.bind(2, project_id));
        return stmt.run();
    }
    const auto& seasons = std::get<SeriesStructure>(input.structure).seasons;
    for (std::size_t i = 0; i < seasons.size(); ++i) {
        const NewSeason& season = seasons[i];
        // The position is the index in the input, counted from 0 and independent of the number:
        // seasons numbered 3 and 1, given in that order, get positions 0 and 1.
        std::int64_t position = QH_TRY(position_of(i));
        std::string season_id = new_uuid_v7_string();
        {
            Statement stmt = QH_TRY(conn.prepare(
                "INSERT INTO seasons (id, number, title, position, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
                "?5, ?5)"));
            QH_TRY(stmt.bind(1, season_id));
            QH_TRY(stmt.bind(2, static_cast<std::int64_t>(season.number)));
            QH_TRY(stmt.bind(3, trim_unicode_whitespace(season.title)));
            QH_TRY(stmt.bind(4, position));
            QH_TRY(stmt.bind(5, now));
            QH_TRY(stmt.run());
        }
        for (std::size_t j = 0; j < season.episodes.size(); ++j) {
            const NewEpisode& episode = season.episodes[j];
            std::string episode_id = new_uuid_v7_string();
            std::string document_id = QH_TRY(id_of_key(ids, episode.document_key));
            // Episode positions start again at 0 in each season.
            std::int64_t episode_position = QH_TRY(position_of(j));
            Statement stmt = QH_TRY(conn.prepare(
                "INSERT INTO episodes (id, season_id, number, title, document_id, position, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)"));
            QH_TRY(stmt.bind(1, episode_id));
            QH_TRY(stmt.bind(2, season_id));
            QH_TRY(stmt.bind(3, static_cast<std::int64_t>(episode.number)));
            QH_TRY(stmt.bind(4, trim_unicode_whitespace(episode.title)));
            QH_TRY(stmt.bind(5, document_id));
            QH_TRY(stmt.bind(6, episode_position));
            QH_TRY(stmt.bind(7, now));
            QH_TRY(stmt.run());
        }
    }
    return {};
}

// A failed removal is logged and the loop goes on, so one file that stays does not keep the others
// from being removed.
void remove_temp_project_file(const std::filesystem::path& temp_path, const ProjectFileOps& ops) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::path path = temp_path.string() + suffix;
        if (!ops.exists(path)) continue;
        std::error_code ec = ops.remove(path);
        if (ec)
            log_warn(create_log_target,
                     "Temporäre Datei " + path.string() + " konnte nicht entfernt werden: " + ec.message());
    }
}

Result<ProjectStructure> create_project(LibraryState& state, const CreateProjectInput& input, const ProjectFileOps& ops) {
    // One time serves the rows, the migrations, the opening and the library entry, so a new
    // project's created_at equals its last-opened time.
    std::int64_t now = now_ms();
    QH_TRY(validate_create_input(input));
    std::string project_id = new_uuid_v7_string();
    std::string file_name = project_id + "." + branding::load_branding().project_extension;
    std::filesystem::path final_path = state.paths.projects_dir / file_name;
    // Only an early answer. The name can still appear while the file is being built, and then the
    // move's refusal to replace decides.
    if (ops.exists(final_path)) return AppError::internal("Projektdatei " + file_name + " existiert bereits.");
    std::filesystem::path temp_path = temp_project_file_path(final_path);

    if (auto built = build_and_move_project_file(temp_path, final_path, project_id, input, state.paths.backups_dir, now, ops);
        !built.ok()) {
        // The connection and the held file lived inside the helper and are gone by now, so the
        // removal runs after both.
        remove_temp_project_file(temp_path, ops);
        return std::move(built).error();
    }

    // From here on the project exists under its final name, and an error no longer leads to the
    // removal of files.
    std::shared_ptr<ProjectHandle> handle = QH_TRY(open_project_file(final_path, state.paths.backups_dir, now));
    ProjectStructure structure;
    {
        // The block gives up the project's lock before the project list is locked, and the handle
        // is moved into the list only after its last use here.
        auto conn = QH_TRY(lock_project(*handle));
        structure = QH_TRY(load_project_structure(*conn));
        refresh_library(state, *handle, *conn, now);
    }
    auto list = QH_TRY(lock_project_list(state));
    (*list)[project_id] = std::move(handle);
    return structure;
}

}  // namespace qh::storage
