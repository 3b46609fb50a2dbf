#include "storage/backup.hpp"
#include "lib/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <unistd.h>

namespace qh::storage {

namespace {

class SystemBackupFileSystem final : public BackupFileSystem {
public:
    std::error_code create_directories(const std::filesystem::path& dir) override {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return ec;
    }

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
};

// A decimal signed 64-bit integer: an optional sign, then at least one digit, within range.
std::optional<std::int64_t> parse_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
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
    std::size_t dot = name->rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? *name : name->substr(0, dot);
    return utf8_lossy(stem);
}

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
    if (auto ec = fs.create_directories(backups_dir)) return filesystem_error_to_app_error(ec);

    const std::string stem = backup_stem(file_path);
    const std::filesystem::path target =
        backups_dir / (stem + "-v" + std::to_string(version) + "-" + std::to_string(now_ms) + ".bak");
    const std::string target_text = target.string();
    if (!is_valid_utf8(target_text)) return AppError::storage(backup_path_not_utf8);

    {
        Statement vacuum = QH_TRY(conn.prepare("VACUUM INTO ?1"));
        QH_TRY(vacuum.bind(1, target_text));
        QH_TRY(vacuum.run());
    }

    std::vector<std::string> names;
    if (auto ec = fs.list_directory(backups_dir, names)) return filesystem_error_to_app_error(ec);
    std::vector<Candidate> backups;
    for (const auto& name : names)
        if (auto time = backup_time(name, stem)) backups.push_back({*time, backups_dir / name});

    if (backups.size() > backups_kept_per_stem) {
        std::stable_sort(backups.begin(), backups.end(),
                         [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
        for (std::size_t i = backups_kept_per_stem; i < backups.size(); ++i)
            if (auto ec = fs.remove_file(backups[i].path)) return filesystem_error_to_app_error(ec);
    }
    return target;
}

}  // namespace qh::storage
