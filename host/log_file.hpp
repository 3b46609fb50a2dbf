// The log plugin: every record of Info and above goes to standard output and to
// "<product>.log" in the log folder, in the format of lib/log.hpp.
//
// Rotation: a file that holds `max_size` bytes or more when opened is rotated before the first
// write; a record that would take a non-empty file past `max_size` rotates it first (records
// are never split). A rotated file is named "<product>_YYYY-MM-DD_HH-MM-SS.log" in local time;
// an existing file of that name first gets ".bak" appended. Before each rotation the oldest
// rotated files (".log" and ".log.bak" alike) are deleted so that `keep` remain after it.
// Thread-safe: writes are serialised by the object's mutex (the log's own mutex also holds
// while a sink runs).
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lib/log.hpp"
#include "lib/result.hpp"

namespace qh::host {

class RotatingLog {
public:
    struct Options {
        std::filesystem::path folder;
        std::string product {"Quillhaven"};
        std::uintmax_t max_size {1'000'000};
        std::size_t keep {5};
        bool to_stdout {true};
        // The time used for rotated names; local time by default.
        std::function<std::tm()> clock;
    };

    explicit RotatingLog(Options options);
    ~RotatingLog();
    RotatingLog(const RotatingLog&) = delete;
    RotatingLog& operator=(const RotatingLog&) = delete;

    // Creates the folder, opens (and if needed rotates) the current file.
    VoidResult open();
    // Writes one formatted record (a line feed is added).
    void write_line(const std::string& line);
    void write(LogLevel level, std::string_view target, std::string_view message);

    std::filesystem::path current_path() const;
    // Rotated files in the order retention deletes them (oldest first).
    std::vector<std::filesystem::path> rotated_files() const;

private:
    void rotate();
    std::string rotated_name() const;

    Options m_options;
    mutable std::mutex m_mutex;
    std::FILE* m_file {nullptr};
    std::uintmax_t m_size {0};
};

// Opens the log in the program's log folder and installs it as the back end's log sink.
// Fails only when the folder or file cannot be made; the log then stays on standard output.
VoidResult install_log_plugin();

}  // namespace qh::host
