// The gate in front of the library while the setup hook still runs on its own thread. A host
// that runs the hook off its main thread puts a closed gate into the managed state first;
// calls that need the library are then held here and run, in the order they came, once the
// host opens the gate after the hook has put the library in. Without a gate in the managed
// state nothing waits. Safe from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace qh {

class StartGate {
public:
    // Open: runs `job` now, on this thread. Closed: holds it; it runs on the thread that opens
    // the gate, after the jobs held before it.
    void run_or_hold(std::function<void()> job);

    // Runs the held jobs in order, then lets every later call through. Jobs held while these
    // run still queue behind them, so the order of arrival is kept.
    void open();

    bool is_open() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_held;
    bool m_open {false};
    bool m_opening {false};
};

}  // namespace qh
