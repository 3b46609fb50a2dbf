// One thread that runs the jobs posted to it one after another, in the order they came. The
// destructor runs what is still queued, then joins the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qh::host {

class SerialWorker {
public:
    explicit SerialWorker(std::string thread_name);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop {false};
    std::string m_name;
    std::thread m_thread;
};

}  // namespace qh::host
