#include "storage/project_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "branding/branding.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "storage/library.hpp"
#include "storage/migrations.hpp"
#include "storage/schema_project.hpp"

namespace qh::storage {

namespace {

constexpr const char* project_files_log_target = "app_lib::storage";

// Serialises the first opening of each project. Entries live while someone waits on them.
class OpeningGates {
public:
    std::shared_ptr<std::mutex> gate(const LibraryState& state, std::string_view id) {
        std::lock_guard lock(m_mutex);
        std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&state)) + '/' + std::string(id);
        auto& slot = m_gates[key];
        auto gate = slot.lock();
        if (!gate) {
            gate = std::make_shared<std::mutex>();
            slot = gate;
        }
        if (m_gates.size() > 256) {
            for (auto it = m_gates.begin(); it != m_gates.end();) it = it->second.expired() ? m_gates.erase(it) : std::next(it);
        }
        return gate;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::weak_ptr<std::mutex>> m_gates;
};

OpeningGates& opening_gates() {
    static OpeningGates gates;
    return gates;
}

Result<std::shared_ptr<ProjectHandle>> cached(LibraryState& state, std::string_view id) {
    auto list = QH_TRY(lock_project_list(state));
    auto it = list->find(std::string(id));
    if (it == list->end()) return std::shared_ptr<ProjectHandle>();
    return it->second;
}

}  // namespace

std::string file_display_name(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty()) name = path.string();
    return utf8_lossy(name);
}

std::filesystem::path project_file_path(const std::filesystem::path& projects_dir, std::string_view file_name) {
    return projects_dir / std::filesystem::path(std::string(file_name));
}

std::filesystem::path project_file_path(const LibraryState& state, std::string_view file_name) {
    return project_file_path(state.paths.projects_dir, file_name);
}

std::size_t FileNames::find(std::string_view name, std::size_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.used) return i;
        if (slot.size == name.size() && std::string_view(m_text).substr(slot.end - slot.size, slot.size) == name) return i;
    }
}

void FileNames::grow() {
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, m_slots.size() * 2)));
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        std::string_view name = std::string_view(m_text).substr(slot.end - slot.size, slot.size);
        m_slots[find(name, std::hash<std::string_view> {}(name))] = slot;
    }
}

void FileNames::insert(std::string_view name) {
    // Kept at most half full, so that every search ends at a free slot.
    if ((m_count + 1) * 2 > m_slots.size()) grow();
    const std::size_t i = find(name, std::hash<std::string_view> {}(name));
    if (m_slots[i].used) return;
    m_text += name;
    m_slots[i] = Slot {static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(name.size()), true};
    ++m_count;
}

bool FileNames::contains(std::string_view name) const {
    if (m_slots.empty()) return false;
    return m_slots[find(name, std::hash<std::string_view> {}(name))].used;
}

std::optional<FileNames> present_project_files(const std::filesystem::path& projects_dir) {
    DIR* dir = ::opendir(projects_dir.c_str());
    if (!dir) return std::nullopt;
    FileNames names;
    while (const dirent* entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        // A link, or a file system that does not tell the type here, needs a look of its own.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            regular = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) names.insert(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

Result<std::shared_ptr<ProjectHandle>> open_project_file(const std::filesystem::path& path,
                                                         const std::filesystem::path& backups_dir,
                                                         std::int64_t now_ms) {
    const std::string name = file_display_name(path);
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    // Anything but a regular file (a folder, a dangling link, a pipe that would block SQLite) is not found.
    if (ec || !std::filesystem::is_regular_file(status))
        return AppError::not_found(project_file_not_found_prefix + name);

    auto opened = open_connection(path.string(), open_read_write | open_no_mutex);
    // The options read the file's header (and a WAL file's index, which needs space).
    if (!opened.ok() && is_disk_full(opened.error())) return opened.error();
    if (!opened.ok()) return AppError::invalid_project_file(name + not_a_project_file_suffix);
    Connection conn = std::move(opened).value();
    auto id = read_application_id(conn);
    // A file that cannot be read for now (no space for its WAL index, locked, an I/O error) is
    // no broken file: the storage error says what stopped it.
    if (!id.ok() && !conn.last_error_says_not_a_database()) return id.error();
    if (!id.ok() || id.value() != project_application_id)
        return AppError::invalid_project_file(name + not_a_project_file_suffix);

    QH_TRY(run_migrations(conn, SchemaKind::Project, path, backups_dir, now_ms));
    // Only speed hangs on the index: a file that cannot take it opens without.
    if (auto indexed = conn.exec(documents_outline_index); !indexed.ok())
        log_warn(project_files_log_target, name + ": " + display_app_error(indexed.error()));
    QH_TRY(set_journal_mode(conn, "WAL"));

    std::string project_id;
    {
        Statement stmt = QH_TRY(conn.prepare("SELECT id FROM project LIMIT 1"));
        if (!QH_TRY(stmt.step())) return AppError::invalid_project_file(name + no_project_data_suffix);
        project_id = QH_TRY(stmt.column_text(0));
    }
    return std::make_shared<ProjectHandle>(std::move(project_id), name, std::move(conn));
}

Result<std::shared_ptr<ProjectHandle>> open_project(LibraryState& state, std::string_view project_id, std::int64_t now_ms) {
    QH_TRY(check_id(project_id));
    if (auto hit = QH_TRY(cached(state, project_id))) return hit;

    // Only one first opening per project at a time; whoever waited finds the handle cached.
    auto gate = opening_gates().gate(state, project_id);
    std::lock_guard opening(*gate);
    if (auto hit = QH_TRY(cached(state, project_id))) return hit;

    std::string file_name;
    {
        auto index = QH_TRY(lock_library(state));
        auto row = QH_TRY(library_get_project(*index, project_id));
        if (row) {
            if (!is_plain_file_name(row->file_name))
                return AppError::invalid_project_file(invalid_index_file_name_prefix + std::string(project_id) +
                                                      invalid_index_file_name_suffix);
            file_name = std::move(row->file_name);
        } else {
            file_name = std::string(project_id) + "." + branding::load_branding().project_extension;
        }
    }

    auto handle = QH_TRY(open_project_file(project_file_path(state, file_name), state.paths.backups_dir, now_ms));
    if (handle->project_id != project_id)
        return AppError::invalid_project_file(other_project_prefix + handle->project_id + ").");

    auto list = QH_TRY(lock_project_list(state));
    auto [it, inserted] = list->try_emplace(std::string(project_id), handle);
    return it->second;
}

VoidResult project_close(LibraryState& state, std::string_view project_id) {
    QH_TRY(check_id(project_id));
    std::shared_ptr<ProjectHandle> released;
    {
        auto list = QH_TRY(lock_project_list(state));
        auto it = list->find(std::string(project_id));
        if (it == list->end()) return {};
        released = std::move(it->second);
        list->erase(it);
    }
    // `released` goes here, outside the list lock: closing a connection can take a checkpoint.
    return {};
}

}  // namespace qh::storage
