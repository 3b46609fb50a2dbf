#include "storage/reconcile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "storage/held_file.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

namespace {

constexpr const char* reconcile_log_target = "app_lib::storage::reconcile";

// The library row of a project file as it stands, without an opening time (an upsert keeps the stored one).
Result<LibraryProject> entry_of_file(Connection& conn, const ProjectRow& row, const std::string& name) {
    ProjectStats stats = QH_TRY(document_summaries(conn));
    std::optional<std::string> owner = QH_TRY(read_cloud_owner(conn));
    return LibraryProject {
        .id = row.id,
        .title = row.title,
        .kind = row.kind,
        .file_name = name,
        .created_at = row.created_at,
        .updated_at = row.updated_at,
        .last_opened_at = std::nullopt,
        .stats = std::move(stats),
        .cloud_owner_id = std::move(owner),
    };
}

// Registers one unlisted project file. Ok(false): a second file of a known project.
Result<bool> register_file(Connection& index, const std::filesystem::path& path, const std::string& name,
                           const std::filesystem::path& backups_dir, std::int64_t now_ms) {
    auto handle = QH_TRY(open_project_file(path, backups_dir, now_ms));
    auto conn = QH_TRY(lock_project(*handle));
    ProjectRow row = QH_TRY(read_project_row(*conn));
    if (QH_TRY(library_get_project(index, row.id))) {
        log_warn(reconcile_log_target, name + " enthält Projekt " + row.id + " erneut (Kopie?) und wird übersprungen");
        return false;
    }
    QH_TRY(library_upsert_project(index, QH_TRY(entry_of_file(*conn, row, name))));
    return true;
}

// Rewrites the row of a listed file from the file, unless the project's row names another file
// (this one is then a copy, and the row is not its own).
VoidResult rewrite_row(Connection& index, const std::filesystem::path& path, const std::string& name,
                       const std::filesystem::path& backups_dir, std::int64_t now_ms) {
    auto handle = QH_TRY(open_project_file(path, backups_dir, now_ms));
    auto conn = QH_TRY(lock_project(*handle));
    ProjectRow row = QH_TRY(read_project_row(*conn));
    std::optional<LibraryProject> stored = QH_TRY(library_get_project(index, row.id));
    if (stored && stored->file_name != name) return {};
    return library_upsert_project(index, QH_TRY(entry_of_file(*conn, row, name)));
}

// A row mark left by an interrupted change: the listed row of its file is rewritten from the
// file (an unlisted file is registered by the walk anyway), then the mark goes. While the row
// cannot be rewritten the mark stays for the next start.
void mend_marked_row(Connection& index, const std::filesystem::path& mark, const std::string& file_name,
                     const std::filesystem::path& backups_dir, std::int64_t now_ms) {
    const std::filesystem::path file = mark.parent_path() / file_name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        auto listed = library_has_project_file(index, file_name);
        if (!listed.ok()) {
            log_warn(reconcile_log_target, "Bibliothek konnte nicht geprüft werden: " + display_app_error(listed.error()));
            return;
        }
        if (listed.value()) {
            if (auto rewritten = rewrite_row(index, file, file_name, backups_dir, now_ms); !rewritten.ok()) {
                log_warn(reconcile_log_target, "Bibliothekseintrag von " + file_name +
                                         " konnte nicht abgeglichen werden: " + display_app_error(rewritten.error()));
                return;
            }
            log_info(reconcile_log_target, "Bibliothekseintrag nach Unterbrechung abgeglichen: " + file_name);
        }
    }
    if (::unlink(mark.c_str()) != 0 && errno != ENOENT)
        log_warn(reconcile_log_target, mark.filename().string() + " konnte nicht entfernt werden: " + std::strerror(errno));
}

std::error_code errno_code() { return {errno, std::generic_category()}; }

}  // namespace

RowMark::RowMark(const std::filesystem::path& projects_dir, std::string_view file_name)
    : m_path(projects_dir / (std::string(file_name) + std::string(row_mark_suffix))) {
    // A mark of an earlier run that ended early; one held by a live process stays, and this one
    // then cannot be made.
    (void)remove_unheld(m_path);
    m_held.emplace(m_path);
    if (m_held->error()) {
        m_error = m_held->error();
        m_held.reset();
        return;
    }
    m_error = m_held->sync();
    if (!m_error) {
        int fd = ::open(projects_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_error = errno_code();
        } else {
            if (::fsync(fd) != 0) m_error = errno_code();
            ::close(fd);
        }
    }
    if (m_error) clear();
}

void RowMark::clear() {
    if (!m_held) return;
    ::unlink(m_path.c_str());
    m_held.reset();
}

bool is_temporary_leftover(std::string_view name, std::string_view extension) {
    const std::string marker = "." + std::string(extension) + ".tmp-";
    std::size_t at = name.find(marker);
    return at != std::string_view::npos && at > 0 && at + marker.size() < name.size();
}

Result<bool> library_has_project_file(Connection& index, std::string_view file_name) {
    Statement stmt = QH_TRY(index.prepare("SELECT 1 FROM projects WHERE file_name = ?1"));
    QH_TRY(stmt.bind(1, file_name));
    return stmt.step();
}

std::uint32_t reconcile_projects_folder(Connection& index, const std::filesystem::path& projects_dir,
                                        const std::filesystem::path& backups_dir, std::string_view extension,
                                        std::int64_t now_ms) {
    std::error_code ec;
    std::filesystem::directory_iterator it(projects_dir, ec);
    if (ec) {
        log_warn(reconcile_log_target, "Projektordner konnte nicht gelesen werden: " + ec.message());
        return 0;
    }
    const std::string wanted_extension = "." + std::string(extension);
    std::uint32_t registered = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || !is_plain_file_name(name)) continue;

        if (is_temporary_leftover(name, extension)) {
            // A file that a live process is creating is no leftover, nor are SQLite's files of it.
            std::string holder = path.string();
            for (std::string_view suffix : {"-journal", "-wal", "-shm"})
                if (name.ends_with(suffix)) holder.resize(holder.size() - suffix.size());
            // Removed only under the holder's lock (what has no file as its holder is a leftover
            // too): a creator between making its file and locking it makes it again.
            std::optional<LeftoverHold> hold;
            std::error_code holder_ec;
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(holder, holder_ec))) {
                hold.emplace(holder);
                if (!hold->taken()) continue;
            }
            if (name.ends_with(row_mark_suffix)) {
                mend_marked_row(index, path, name.substr(0, name.size() - row_mark_suffix.size()), backups_dir, now_ms);
                continue;
            }
            // unlink, not remove: a folder of that name must stay.
            if (::unlink(path.c_str()) == 0)
                log_info(reconcile_log_target, "Unvollständige Projektdatei entfernt: " + name);
            else
                log_warn(reconcile_log_target, name + " konnte nicht entfernt werden: " + std::strerror(errno));
            continue;
        }

        if (path.extension().string() != wanted_extension) continue;
        std::error_code status_ec;
        if (!std::filesystem::is_regular_file(it->status(status_ec)) || status_ec) continue;

        auto listed = library_has_project_file(index, name);
        if (!listed.ok()) {
            log_warn(reconcile_log_target, "Bibliothek konnte nicht geprüft werden: " + display_app_error(listed.error()));
            continue;
        }
        if (listed.value()) continue;

        auto added = register_file(index, path, name, backups_dir, now_ms);
        if (!added.ok())
            log_warn(reconcile_log_target, "Projektdatei " + name + " wurde nicht aufgenommen: " + display_app_error(added.error()));
        else if (added.value())
            ++registered;
    }
    if (ec) log_warn(reconcile_log_target, "Projektordner konnte nicht gelesen werden: " + ec.message());
    return registered;
}

}  // namespace qh::storage
