/*
 * Queues jobs until open() has drained them on the opening thread. One mutex guards the queue and
 * both flags, but it is released while a job runs, so a job may itself call the gate.
 */
#include "lib/start_gate.hpp"

namespace qh {

void StartGate::run_or_hold(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            m_held.push_back(std::move(job));
            return;
        }
    }
    job();
}

void StartGate::open() {
    std::unique_lock lock(m_mutex);
    if (m_open || m_opening) return;
    m_opening = true;
    while (!m_held.empty()) {
        std::function<void()> job = std::move(m_held.front());
        m_held.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    // Set only after the queue was found empty under the same lock, so no later job overtakes a
    // held one.
    m_open = true;
    m_opening = false;
}

bool StartGate::is_open() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

}  // namespace qh
