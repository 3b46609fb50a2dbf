// A desktop host for tests: records what the back end sends and opens, answers file dialogs
// from a queue (cancel when it is empty) and counts restarts. Safe to call from any thread;
// set `open_fails_with` and `answers` before the calls that use them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/host_services.hpp"

namespace qh::test {

class RecordingHost : public HostServices {
public:
    struct Event {
        std::string name;
        nlohmann::json payload;
    };
    struct Dialog {
        std::string title;
        std::string suggested;  // empty for open dialogs
        std::vector<FileFilter> filters;
        std::filesystem::path folder;  // the save dialog's first folder
    };

    void emit(const std::string& event, const nlohmann::json& payload) override;
    VoidResult open_url(const std::string& url) override;
    std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                        const std::vector<FileFilter>& filters) override;
    std::optional<std::filesystem::path> pick_save_file(const std::string& title, const std::string& suggested,
                                                        const std::vector<FileFilter>& filters,
                                                        const std::filesystem::path& folder) override;
    void restart() override { ++restarts; }

    std::vector<Event> events() const;
    void clear_events();
    // The payload of the n-th (1-based) event called `name`; throws when it does not come in time.
    nlohmann::json wait_for_event(std::string_view name, std::size_t n = 1,
                                  std::chrono::seconds timeout = std::chrono::seconds(30));
    std::vector<std::string> opened() const;

    std::optional<std::string> open_fails_with;  // opening fails with Internal of this text
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<Dialog> shown;
    std::atomic<int> restarts {0};

private:
    std::optional<std::filesystem::path> next_answer();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<std::string> m_opened;
};

}  // namespace qh::test
