// The back end's log. Records go to one sink; by default standard output in the log format,
// the desktop host's log plugin replaces it with stdout + the rotated log file.
// Safe from any thread; the sink is called under the log's own mutex.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qh {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

using LogSink = std::function<void(LogLevel level, std::string_view target, std::string_view message)>;

// Replaces the sink; an empty function restores the default (standard output).
void set_log_sink(LogSink sink);

// Records below Info are dropped.
bool log_enabled(LogLevel level);
void log(LogLevel level, std::string_view target, std::string_view message);

inline void log_info(std::string_view target, std::string_view message) { log(LogLevel::Info, target, message); }
inline void log_warn(std::string_view target, std::string_view message) { log(LogLevel::Warn, target, message); }
inline void log_error(std::string_view target, std::string_view message) { log(LogLevel::Error, target, message); }

// "INFO", "WARN", "ERROR", …
std::string_view log_level_name(LogLevel level);
// "[2026-12-15][18:40:01][INFO][app_lib] message" in local time.
std::string format_log_line(LogLevel level, std::string_view target, std::string_view message);

}  // namespace qh
