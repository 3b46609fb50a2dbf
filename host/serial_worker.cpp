/*
 * Runs posted jobs on one thread through a queue behind a mutex: post appends and wakes the loop,
 * which takes a job out under the lock but runs it outside, so a job may itself post more.
 */
#include "serial_worker.hpp"

#include <pthread.h>

namespace qh::host {

// The thread is the last member declared, so the queue, mutex and name exist before loop first
// uses them.
SerialWorker::SerialWorker(std::string thread_name) : m_name(std::move(thread_name)), m_thread([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::loop() {
    // Linux refuses thread names above 15 characters plus the terminator, so a longer name is cut.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}  // namespace qh::host
