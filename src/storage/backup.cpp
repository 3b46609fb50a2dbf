/*
 * Copies a database into a backups folder, keeps the number of copies per stem bounded and clears
 * what interrupted copies left. A backup is claimed as a temporary file by `PartialCopy`, filled
 * by SQLite, synced and only then renamed, so a name ending in ".bak" stands for finished data.
 * The folder is then listed and the surplus pruned, with `backup_time` reading back the names that
 * `backup_database` builds from `backup_stem`. `remove_broken_backups` works on the same name
 * endings and uses the file lock to tell a copy still being written from a dead one.
 */
#include "storage/backup.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "storage/held_file.hpp"

namespace qh::storage {

namespace {

class SystemBackupFileSystem final : public BackupFileSystem {
public:
    std::error_code create_directories(const std::filesystem::path& dir) override {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return ec;
    }

    // Appends to `names` without clearing it. Only a folder that cannot be opened is an error; a
    // listing that breaks off later still returns success with the names read so far.
    std::error_code list_directory(const std::filesystem::path& dir, std::vector<std::string>& names) override {
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec);
        if (ec) return ec;
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;  // an unreadable rest of the listing is skipped like an unreadable entry
            names.push_back(it->path().filename().string());
        }
        return {};
    }

    std::error_code remove_file(const std::filesystem::path& file) override {
        if (::unlink(file.c_str()) != 0) return {errno, std::generic_category()};
        return {};
    }

    std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // The kernel checks and renames in one step, so no other process can slip a file in
        // between. A taken name gives EEXIST, which `backup_database` answers by trying the next
        // millisecond.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            return {errno, std::generic_category()};
        return {};
    }
};

constexpr std::string_view backup_log_target = "app_lib::storage::backup";
constexpr std::string_view journal_suffix = "-journal";

// The temporary copy, held for as long as it is written; removed on every way out unless
// `keep` is called after the rename.
class PartialCopy {
public:
    explicit PartialCopy(std::filesystem::path path) : m_path(std::move(path)), m_file(m_path) {}
    ~PartialCopy() {
        // With an error the file was never claimed here and may belong to another process, so it
        // must stay. After `keep` the partial name is free again and another process may have
        // claimed it.
        if (m_file.error() || m_kept) return;
        ::unlink(m_path.c_str());
        ::unlink((m_path.string() + std::string(journal_suffix)).c_str());
    }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;

    const std::error_code& error() const { return m_file.error(); }
    std::error_code sync() const { return m_file.sync(); }
    void keep() { m_kept = true; }

private:
    // Must stay declared before `m_file`: members are initialised in this order, and `m_file` is
    // built from `m_path`.
    std::filesystem::path m_path;
    HeldFile m_file;
    bool m_kept {false};
};

// The rename is an entry in the folder, so the folder needs its own sync for the new name to
// survive a power loss. This is best effort: a failure does not fail the backup.
void sync_folder(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool is_complete_backup(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path.string() + std::string(journal_suffix), ec)) return false;
    // On failure `file_size` returns the greatest uintmax_t, so without the check of `ec` a file
    // that has just vanished would count as complete.
    auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

// A file that is already gone (ENOENT) is passed over without a log line, so callers may name a
// journal that never existed.
void remove_logged(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) log_info(backup_log_target, "Unvollständiges Backup entfernt: " + path.filename().string());
    else if (errno != ENOENT)
        log_warn(backup_log_target, path.filename().string() + " konnte nicht entfernt werden: " + std::strerror(errno));
}

// A decimal signed 64-bit integer: an optional sign, then at least one digit, within range.
std::optional<std::int64_t> parse_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Only one sign was taken off, so "--5" stops here at its second '-'. A '+' is not put back
    // below because `from_chars` accepts only a minus.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse with the sign so that the smallest value is in range.
    std::string digits = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

struct Candidate {
    std::int64_t time;
    std::filesystem::path path;
};

}  // namespace

BackupFileSystem& system_backup_file_system() {
    static SystemBackupFileSystem fs;
    return fs;
}

std::string backup_stem(const std::filesystem::path& file_path) {
    // The last element that names something: "." elements and empty ones (a trailing
    // separator) are passed over; a root or ".." as the last element names no file.
    std::optional<std::string> name;
    // For "/data/library.db/" the elements are "/", "data", "library.db" and an empty one, so
    // "library.db" remains. For "data/.." the ".." clears "data" again and the result is
    // "database".
    for (const auto& element : file_path) {
        std::string text = element.string();
        if (text.empty() || text == ".") continue;
        if (text == ".." || element == file_path.root_directory() || element == file_path.root_name()) {
            name.reset();
            continue;
        }
        name = text;
    }
    if (!name) return "database";
    // Only the last extension goes: "archive.tar.gz" gives "archive.tar". A dot at position 0
    // belongs to the name.
    std::size_t dot = name->rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? *name : name->substr(0, dot);
    return utf8_lossy(stem);
}

// With the stem "library", "library-v3-1700000000000.bak" is cut down to "3-1700000000000" and
// split at the last '-', which gives version 3 and the time 1700000000000. Splitting at the last
// one leaves a negative version whole: "-1-5" is version -1, time 5.
std::optional<std::int64_t> backup_time(std::string_view file_name, std::string_view stem) {
    constexpr std::string_view marker = "-v";
    constexpr std::string_view suffix = ".bak";
    if (!file_name.starts_with(stem)) return std::nullopt;
    std::string_view rest = file_name.substr(stem.size());
    if (!rest.starts_with(marker) || !rest.ends_with(suffix)) return std::nullopt;
    if (rest.size() < marker.size() + suffix.size()) return std::nullopt;
    rest = rest.substr(marker.size(), rest.size() - marker.size() - suffix.size());
    std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    // The version is parsed only to check the form. It keeps stems apart: for the stem "a", the
    // file "a-v2-v3-100.bak" of the stem "a-v2" leaves "2-v3" here and is rejected.
    if (!parse_i64(rest.substr(0, dash))) return std::nullopt;
    return parse_i64(rest.substr(dash + 1));
}

Result<std::filesystem::path> backup_database(Connection& conn, const std::filesystem::path& file_path,
                                              const std::filesystem::path& backups_dir, std::int64_t version,
                                              std::int64_t now_ms) {
    return backup_database(conn, file_path, backups_dir, version, now_ms, system_backup_file_system());
}

Result<std::filesystem::path> backup_database(Connection& conn, const std::filesystem::path& file_path,
                                              const std::filesystem::path& backups_dir, std::int64_t version,
                                              std::int64_t now_ms, BackupFileSystem& fs) {
    if (auto ec = fs.create_directories(backups_dir)) return file_system_error(ec);

    const std::string stem = backup_stem(file_path);
    auto name_at = [&](std::int64_t time) {
        return backups_dir / (stem + "-v" + std::to_string(version) + "-" + std::to_string(time) + ".bak");
    };
    // One check covers every attempt, since later names differ only in the digits of the time. The
    // stem is valid UTF-8 already, but the folder may not be, and the path is bound below as SQL
    // text.
    if (!is_valid_utf8(name_at(now_ms).string())) return AppError::storage(backup_path_not_utf8);

    // The first free millisecond from `now_ms` on: another backup of the same file (another
    // program opening it at the same moment) may hold a name. Each name is claimed by creating
    // its temporary copy exclusively and taken by a rename that never replaces.
    std::optional<std::filesystem::path> written;
    for (std::int64_t offset = 0; !written && offset < backup_name_attempts; ++offset) {
        // Subtracting on the right keeps the test itself from overflowing. With `now_ms` one below
        // the maximum, offsets 0 and 1 are tried and offset 2 ends the loop.
        if (now_ms > std::numeric_limits<std::int64_t>::max() - offset) break;
        const std::filesystem::path target = name_at(now_ms + offset);
        std::error_code exists_ec;
        // The link itself is looked at, not its target, so a dangling symlink also counts as a
        // taken name. If the status cannot be read the attempt goes on, and the rename decides.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, exists_ec))) continue;
        const std::filesystem::path partial = target.string() + std::string(backup_partial_suffix);
        PartialCopy copy(partial);
        if (copy.error() == std::errc::file_exists) continue;
        if (copy.error()) return file_system_error(copy.error());
        // VACUUM INTO accepts an existing file only when it is empty, as the one just created is.
        // Every early return from here on runs the destructor of `copy`, which removes the
        // unfinished file.
        Statement vacuum = QH_TRY(conn.prepare("VACUUM INTO ?1"));
        QH_TRY(vacuum.bind(1, partial.string()));
        QH_TRY(vacuum.run());
        // Syncing before the rename keeps the final name from ever pointing at content that a
        // crash could still lose.
        if (auto ec = copy.sync()) return file_system_error(ec);
        if (auto ec = fs.rename_file(partial, target)) {
            // Another process took the name while the copy was written. The partial file is
            // removed and the whole copy is made again under the next millisecond.
            if (ec == std::errc::file_exists) continue;
            return file_system_error(ec);
        }
        copy.keep();
        written = target;
    }
    if (!written) return sqlite_error_to_app_error("output file already exists");
    sync_folder(backups_dir);

    std::vector<std::string> names;
    if (auto ec = fs.list_directory(backups_dir, names)) return file_system_error(ec);
    std::vector<Candidate> backups;
    // The backup just written is in this listing and counts too. The version plays no part, so
    // copies of version 2 and version 3 share one limit.
    for (const auto& name : names)
        if (auto time = backup_time(name, stem); time && is_complete_backup(backups_dir / name))
            backups.push_back({*time, backups_dir / name});

    if (backups.size() > backups_kept_per_stem) {
        // Newest first, so the surplus sits at the end: of 12 backups, those at index 10 and 11
        // are deleted.
        std::stable_sort(backups.begin(), backups.end(),
                         [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
        // A backup already gone was pruned by another program at the same moment.
        for (std::size_t i = backups_kept_per_stem; i < backups.size(); ++i)
            if (auto ec = fs.remove_file(backups[i].path); ec && ec != std::errc::no_such_file_or_directory)
                return file_system_error(ec);
    }
    return *written;
}

void remove_broken_backups(const std::filesystem::path& backups_dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(backups_dir, ec);
    if (ec) return;
    // The paths are collected before anything is deleted, because whether a running directory
    // iteration still shows a removed entry is unspecified.
    std::vector<std::filesystem::path> paths;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        paths.push_back(it->path());
    }
    const std::string partial_journal = std::string(backup_partial_suffix) + std::string(journal_suffix);
    const std::string bak_journal = ".bak" + std::string(journal_suffix);
    for (const auto& path : paths) {
        const std::string name = path.filename().string();
        std::error_code status_ec;
        // Skips folders and symlinks, and also paths that an earlier round of this loop has
        // already removed together with their partner.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, status_ec))) continue;
        if (name.ends_with(backup_partial_suffix)) {
            // A live process writing this copy holds its lock; it is removed only under ours.
            LeftoverHold hold(path);
            if (!hold.taken()) continue;
            remove_logged(path.string() + std::string(journal_suffix));
            remove_logged(path);
        } else if (name.ends_with(partial_journal)) {
            // Cuts "x.bak.partial-journal" to "x.bak.partial". While that copy exists its journal
            // is left to the branch above, which acts only under the lock.
            std::string copy = path.string().substr(0, path.string().size() - journal_suffix.size());
            if (!std::filesystem::exists(copy, status_ec)) remove_logged(path);
        } else if (name.ends_with(bak_journal)) {
            // Left by a copy that older versions wrote under the final name.
            remove_logged(path.string().substr(0, path.string().size() - journal_suffix.size()));
            // The journal goes last: if the process died between the two removals in the other
            // order, a broken ".bak" without a journal would pass `is_complete_backup`.
            remove_logged(path);
        } else if (name.ends_with(".bak") && std::filesystem::file_size(path, status_ec) == 0 && !status_ec) {
            remove_logged(path);
        }
    }
}

}  // namespace qh::storage
