/*
 * Appends timestamped event lines to a report file and reads the test script, each only when its
 * environment variable names a path. Both paths are looked up once and kept for the life of the
 * process.
 */
#include "test_report.hpp"

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace qh::host {

namespace {

// The static is set on the first call, so later changes to the environment have no effect. An
// empty variable counts as unset.
const char* report_path() {
    static const char* path = [] {
        const char* p = std::getenv("QUILLHAVEN_TEST_REPORT");
        return (p && *p) ? p : nullptr;
    }();
    return path;
}

const char* script_path() {
    static const char* path = [] {
        const char* p = std::getenv("QUILLHAVEN_TEST_SCRIPT");
        return (p && *p) ? p : nullptr;
    }();
    return path;
}

}  // namespace

bool test_report_enabled() { return report_path() != nullptr; }

void test_report(std::string_view kind, std::string_view detail) {
    const char* path = report_path();
    if (!path) return;
    // One lock for all callers keeps lines from different threads from mixing.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    std::string line = std::to_string(ms) + " " + std::string(kind);
    if (!detail.empty()) line += " " + std::string(detail);
    // A line break inside the detail would split the event in two, so "a\nb" is written as "a b".
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += '\n';
    // Closing after each line flushes it, so a waiting test can read the event at once.
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

bool test_script_enabled() { return script_path() != nullptr; }

Result<std::string> read_test_script() {
    const char* path = script_path();
    if (!path) return AppError::not_found("QUILLHAVEN_TEST_SCRIPT is not set");
    std::ifstream in(path, std::ios::binary);
    if (!in) return AppError::not_found(std::string("cannot read ") + path + ": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return AppError::storage(std::string("cannot read ") + path);
    // A script of nothing but white space counts as empty.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return AppError::invalid_input(std::string(path) + " is empty");
    return text;
}

}  // namespace qh::host
