// Captures every log record while it lives (the log's sink is restored afterwards).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log.hpp"

namespace qh::test {

struct LogRecord {
    LogLevel level;
    std::string target;
    std::string message;
};

class LogCapture {
public:
    using Record = LogRecord;

    LogCapture() {
        set_log_sink([this](LogLevel level, std::string_view target, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_records.push_back({level, std::string(target), std::string(message)});
        });
    }
    ~LogCapture() { set_log_sink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // Records whose message begins with `prefix`.
    std::vector<LogRecord> starting_with(const std::string& prefix) const {
        std::vector<LogRecord> out;
        for (auto& r : records())
            if (r.message.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    // A record of `level` whose message contains `part`.
    bool has(LogLevel level, const std::string& part) const {
        for (const auto& r : records())
            if (r.level == level && r.message.find(part) != std::string::npos) return true;
        return false;
    }
    // A record of `level` and `target` whose message begins with `prefix`.
    bool has(LogLevel level, const std::string& target, const std::string& prefix) const {
        for (const auto& r : records())
            if (r.level == level && r.target == target && r.message.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

}  // namespace qh::test
