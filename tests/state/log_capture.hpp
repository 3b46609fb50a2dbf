// Collects log records for the duration of a test.
#pragma once

#include <mutex>
#include <string>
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
    LogCapture() {
        set_log_sink([this](LogLevel level, std::string_view target, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_records.push_back({level, std::string(target), std::string(message)});
        });
    }
    ~LogCapture() { set_log_sink({}); }
    std::vector<LogRecord> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    bool has(LogLevel level, const std::string& part) const {
        for (const auto& r : records())
            if (r.level == level && r.message.find(part) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

}  // namespace qh::test
