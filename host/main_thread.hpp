// Handing work to the thread that runs the default GLib main context: the GTK main thread in
// the desktop program, the server loop in the dev host. Window, web-view and server calls
// happen there only; other threads reach it through these.
#pragma once

#include <functional>
#include <future>
#include <memory>

namespace qh::host {

// Runs `fn` once on the main thread: at once on it while it runs the loop, else queued after
// what is queued already. From another thread it is queued also while no loop runs: before
// the loop starts it waits for it, after the loop ended it never runs.
void run_on_main(std::function<void()> fn);

// True on the thread that owns the default main context.
bool on_main_thread();

// Runs `fn` on the main thread and waits for its result; on the main thread it runs at once.
// From another thread after the loop ended it waits for ever.
template <typename T>
T run_on_main_wait(std::function<T()> fn) {
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    return future.get();
}

// The end of a program whose loop has ended while work it started still runs: logs that, flushes
// the standard streams and ends the process at once, without destructors, so that no state
// goes from under that work.
[[noreturn]] void end_under_running_work(int code);

}  // namespace qh::host
