// Project files: opening one (`open_project_file`) and the process's cache of open projects
// (`open_project`, `project_close`). A project file is opened once per process: the check of
// its application id, the migration (with a backup first) and the switch to WAL happen on the
// first opening; later openings are a lookup under "Projektliste".
// Locks: `open_project` holds "Projektliste" only for the lookup and the insertion and
// "Bibliothek" only for the row read, never two at once and none while the file is opened;
// the first openings of one project are serialised by a per-project gate taken with no state
// lock held, so only one of two concurrent first openings migrates the file.
// Never call these while holding a state lock. Safe from any worker thread.
// Messages name the file, never its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/library_state.hpp"

namespace qh::storage {

inline constexpr const char* project_file_not_found_prefix = "Projektdatei nicht gefunden: ";
inline constexpr const char* not_a_project_file_suffix = " ist keine gültige Projektdatei.";
inline constexpr const char* no_project_data_suffix = " enthält keine Projektdaten.";
inline constexpr const char* other_project_prefix = "Die Datei gehört zu einem anderen Projekt (";
inline constexpr const char* invalid_index_file_name_prefix = "Der Bibliothekseintrag des Projekts ";
inline constexpr const char* invalid_index_file_name_suffix = " nennt keinen gültigen Dateinamen.";

// The last component of `path` as text (invalid sequences as U+FFFD), or the whole path.
std::string file_display_name(const std::filesystem::path& path);

std::filesystem::path project_file_path(const std::filesystem::path& projects_dir, std::string_view file_name);
std::filesystem::path project_file_path(const LibraryState& state, std::string_view file_name);

// The names of a folder's files: all of them in one block of text, found through a table of
// places into it (no allocation per name).
class FileNames {
public:
    void insert(std::string_view name);
    bool contains(std::string_view name) const;
    std::size_t size() const { return m_count; }

private:
    struct Slot {
        std::uint32_t end {0};  // one past the name's last byte in `m_text`
        std::uint32_t size {0};
        bool used {false};
    };
    std::size_t find(std::string_view name, std::size_t hash) const;
    void grow();
    std::string m_text;
    std::vector<Slot> m_slots;
    std::size_t m_count {0};
};

// The names of the regular files in `projects_dir` (links followed), from one read of the
// folder; none when the folder cannot be read.
std::optional<FileNames> present_project_files(const std::filesystem::path& projects_dir);

// Opens, checks ("SPLY"), migrates and switches to WAL one project file; the caller owns the
// handle. `now_ms` only names the backup taken before a migration.
Result<std::shared_ptr<ProjectHandle>> open_project_file(const std::filesystem::path& path,
                                                         const std::filesystem::path& backups_dir,
                                                         std::int64_t now_ms);

// The shared handle of the project `project_id` (a UUID text, used exactly as given).
Result<std::shared_ptr<ProjectHandle>> open_project(LibraryState& state, std::string_view project_id, std::int64_t now_ms);
inline Result<std::shared_ptr<ProjectHandle>> open_project(LibraryState& state, std::string_view project_id) {
    return open_project(state, project_id, now_ms());
}

// Drops the cache's reference; the connection closes when the last command lets go of it.
// An id that is not open is no error. Takes only "Projektliste".
VoidResult project_close(LibraryState& state, std::string_view project_id);

}  // namespace qh::storage
