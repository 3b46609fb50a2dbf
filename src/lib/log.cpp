/*
 * Drops records below Info and hands the rest to a replaceable sink or, when none is set, writes
 * each as one line to standard output. One mutex covers both replacing and calling the sink, so
 * records from several threads do not mix and a sink is not swapped during a call.
 */
#include "lib/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace qh {

namespace {

// Built on first use, so logging also works while other files' static objects are being
// constructed.
std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

LogSink& current_sink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void set_log_sink(LogSink sink) {
    std::lock_guard lock(log_mutex());
    current_sink() = std::move(sink);
}

bool log_enabled(LogLevel level) { return level >= LogLevel::Info; }

void log(LogLevel level, std::string_view target, std::string_view message) {
    if (!log_enabled(level)) return;
    std::lock_guard lock(log_mutex());
    if (current_sink()) {
        // The mutex is held here, so a sink must not call set_log_sink() or log at Info or above:
        // it would lock the same mutex twice.
        current_sink()(level, target, message);
        return;
    }
    std::string line = format_log_line(level, target, message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string_view log_level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    }
    // Reached only by a value outside the enumeration.
    return "INFO";
}

std::string format_log_line(LogLevel level, std::string_view target, std::string_view message) {
    std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &local);
    std::string line(stamp);
    line += "[";
    line += log_level_name(level);
    line += "][";
    line += target;
    line += "] ";
    line += message;
    return line;
}

}  // namespace qh
