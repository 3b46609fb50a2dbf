/*
 * Keeps what the back end emits, opens and asks for in memory, so that a test can inspect it
 * afterwards or wait for it. One mutex guards the recording calls, and each emitted event wakes
 * the threads blocked in wait_for_event.
 */
#include "support/recording_host.hpp"

#include <stdexcept>

namespace qh::test {

void RecordingHost::emit(const std::string& event, const nlohmann::json& payload) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({event, payload});
    m_changed.notify_all();
}

VoidResult RecordingHost::open_url(const std::string& url) {
    std::lock_guard lock(m_mutex);
    // Recorded before the failure check, so opened() also lists addresses whose opening failed.
    m_opened.push_back(url);
    if (open_fails_with) return AppError::internal(*open_fails_with);
    return {};
}

std::optional<std::filesystem::path> RecordingHost::pick_open_file(const std::string& title,
                                                                   const std::vector<FileFilter>& filters) {
    std::lock_guard lock(m_mutex);
    shown.push_back({title, "", filters});
    return next_answer();
}

std::optional<std::filesystem::path> RecordingHost::pick_save_file(const std::string& title,
                                                                   const std::string& suggested,
                                                                   const std::vector<FileFilter>& filters,
                                                                   const std::filesystem::path& folder) {
    std::lock_guard lock(m_mutex);
    shown.push_back({title, suggested, filters, folder});
    return next_answer();
}

// The caller must hold m_mutex. A queued nullopt cancels one dialog, just as an empty queue does.
std::optional<std::filesystem::path> RecordingHost::next_answer() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<RecordingHost::Event> RecordingHost::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void RecordingHost::clear_events() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

nlohmann::json RecordingHost::wait_for_event(std::string_view name, std::size_t n, std::chrono::seconds timeout) {
    std::unique_lock lock(m_mutex);
    const Event* found = nullptr;
    auto arrived = [&] {
        // Counting restarts at the first kept event, so events from before the call count too:
        // after a, b, a, the second "a" is the third record.
        std::size_t seen = 0;
        for (const Event& e : m_events)
            if (e.name == name && ++seen == n) {
                found = &e;
                return true;
            }
        return false;
    };
    if (!m_changed.wait_for(lock, timeout, arrived)) throw std::runtime_error("no event " + std::string(name));
    // The pointer leads into m_events, so the payload is copied while the lock is still held; a
    // later emit could move the elements.
    return found->payload;
}

std::vector<std::string> RecordingHost::opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

}  // namespace qh::test
