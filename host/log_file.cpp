/*
 * Keeps a size-limited log file and a bounded set of older ones beside it. A record passes the
 * level filter, is formatted, goes to standard output and then, under the mutex, to the file,
 * which is rotated first if the record would not fit. A running byte count decides that without
 * asking the file system for each record. open() must succeed before records reach the file; until
 * then they go to standard output only.
 */
#include "log_file.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "config.hpp"
#include "paths.hpp"

namespace qh::host {

namespace fs = std::filesystem;

namespace {

std::tm local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    // localtime_r fails when the year cannot be represented; UTC is then tried.
    if (!localtime_r(&t, &tm)) gmtime_r(&t, &tm);
    return tm;
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

RotatingLog::RotatingLog(Options options) : m_options(std::move(options)) {
    if (!m_options.clock) m_options.clock = local_now;
}

RotatingLog::~RotatingLog() {
    if (m_file) std::fclose(m_file);
}

fs::path RotatingLog::current_path() const { return m_options.folder / (m_options.product + ".log"); }

VoidResult RotatingLog::open() {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    fs::create_directories(m_options.folder, ec);
    if (ec) return AppError::storage("Dateisystem: " + ec.message());
    m_file = std::fopen(current_path().c_str(), "ab");
    if (!m_file) return AppError::storage("Dateisystem: " + std::error_code(errno, std::generic_category()).message());
    // The file is opened for appending, so what an earlier run left counts towards the limit; a
    // failed size query counts as 0.
    std::uintmax_t size = fs::file_size(current_path(), ec);
    m_size = ec ? 0 : size;
    if (m_size >= m_options.max_size) rotate();
    return {};
}

// The underscore in the prefix keeps the current "<product>.log" out of the list. An unreadable
// folder gives an empty list. Takes no lock, since rotate() calls it with the mutex already held.
std::vector<fs::path> RotatingLog::rotated_files() const {
    const std::string prefix = m_options.product + "_";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_options.folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && (ends_with(name, ".log") || ends_with(name, ".log.bak")))
            files.push_back(entry.path());
    }
    // Oldest first: by name, and a ".bak" before the file that replaced it in the same second.
    auto order_key = [](const fs::path& p) {
        std::string name = p.filename().string();
        bool bak = ends_with(name, ".bak");
        if (bak) name.resize(name.size() - 4);
        // "X.log.bak" gives ("X.log", 0) and "X.log" gives ("X.log", 1), so the backup sorts
        // first.
        return std::pair(name, bak ? 0 : 1);
    };
    std::sort(files.begin(), files.end(), [&](const fs::path& a, const fs::path& b) { return order_key(a) < order_key(b); });
    return files;
}

std::string RotatingLog::rotated_name() const {
    std::tm tm = m_options.clock();
    char stamp[32];
    // Zero-padded fields from year down to second make name order equal time order, which the sort
    // in rotated_files() relies on.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    return m_options.product + "_" + stamp + ".log";
}

// The caller holds m_mutex, which is not recursive, so this must not lock it again.
void RotatingLog::rotate() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::error_code ec;
    std::vector<fs::path> rotated = rotated_files();
    // Leaves room for the file about to be rotated: with keep 5 and five old files, remain is 4,
    // only index 0 is deleted, and the new one makes five again.
    const std::size_t remain = m_options.keep > 0 ? m_options.keep - 1 : 0;
    for (std::size_t i = 0; i + remain < rotated.size(); ++i) fs::remove(rotated[i], ec);
    fs::path target = m_options.folder / rotated_name();
    if (fs::exists(target, ec)) fs::rename(target, fs::path(target.string() + ".bak"), ec);
    fs::rename(current_path(), target, ec);
    m_file = std::fopen(current_path().c_str(), "wb");
    m_size = 0;
}

void RotatingLog::write_line(const std::string& line) {
    std::string record = line + "\n";
    if (m_options.to_stdout) {
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
    }
    std::lock_guard lock(m_mutex);
    // With a limit of 1,000,000 and 999,990 bytes written, a 10-byte record still fits and an
    // 11-byte one rotates. The check for 0 lets an oversized record go into an empty file instead
    // of rotating that.
    if (m_size > 0 && m_size + record.size() > m_options.max_size) rotate();
    if (!m_file) return;
    if (std::fwrite(record.data(), 1, record.size(), m_file) == record.size()) m_size += record.size();
    std::fflush(m_file);
}

void RotatingLog::write(LogLevel level, std::string_view target, std::string_view message) {
    if (!log_enabled(level)) return;
    write_line(format_log_line(level, target, message));
}

VoidResult install_log_plugin() {
    fs::path folder = QH_TRY(log_dir());
    RotatingLog::Options options;
    options.folder = folder;
    options.product = std::string(product_name);
    auto log = std::make_shared<RotatingLog>(std::move(options));
    QH_TRY(log->open());
    // The sink shares ownership of the log, which keeps the file open after this function returns.
    // It is installed only once open() has succeeded.
    set_log_sink([log](LogLevel level, std::string_view target, std::string_view message) {
        log->write(level, target, message);
    });
    return {};
}

}  // namespace qh::host
