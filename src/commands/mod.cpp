/*
 * Runs queued jobs on three worker pools and turns JSON arguments into typed values or refusal
 * texts. Jobs enter through run_blocking, run_task or run_network, wait in their pool's queue and
 * run on detached threads. One counter spans the pools: a job is added before it is queued and
 * taken off after it has run and been released, which is what finish_work waits for. Blocking work
 * has a further wrapper that turns an exception into an error outcome, logs failures and passes
 * the outcome on.
 */
#include "commands/mod.hpp"

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "lib/log.hpp"

namespace qh::commands {

namespace {

constexpr std::string_view crash_log_target = "app_lib";
constexpr std::size_t task_pool_size = 4;

// The jobs of all pools that are queued or running.
class WorkCount {
public:
    void add() {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }

    void done() {
        std::lock_guard lock(m_mutex);
        if (--m_count == 0) m_idle.notify_all();
    }

    // Returns true at once when the count is already zero, and on timeout returns whether it is
    // zero at that moment. A true result does not stop later jobs from being added.
    bool wait_idle(std::chrono::milliseconds budget) {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, budget, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_count {0};
};

// Allocated once and never deleted, because detached workers may still call done() while static
// objects are being destroyed.
WorkCount& work_count() {
    static WorkCount* count = new WorkCount();
    return *count;
}

// Threads start on demand, one for each queued job that no idle thread is waiting for, up to
// `cap`; beyond the cap jobs wait in the queue. Threads live as long as the process: the pools
// are never destroyed, so an idle worker at exit waits on a pool that is intact.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t cap) : m_cap(cap) {}

    void submit(std::function<void()> job) {
        // Counted before a worker can see the job, so done() can never come first and wrap the
        // unsigned count below zero. A job queued by a running job is added while its parent still
        // counts, so the count does not touch zero between them.
        work_count().add();
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        // A notified worker stays in m_idle until it has the lock again, so the queue length is
        // compared, not just idleness. With one idle worker, a first job gives 1 > 1 and starts
        // nothing; a second job arriving before that worker wakes gives 2 > 1 and starts a thread.
        if (m_queue.size() > m_idle && m_threads < m_cap) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        m_wake.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // A new thread also counts as idle here, but if its job is already queued the wait
            // returns without sleeping. Both changes of m_idle happen under m_mutex, which submit
            // relies on.
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            --m_idle;
            std::function<void()> job = std::move(m_queue.front());
            m_queue.pop_front();
            // The job runs without the lock, so other threads can submit meanwhile and the job
            // itself can submit to its own pool without deadlock.
            lock.unlock();
            try {
                job();
            } catch (...) {
                // Jobs catch their own failures; this only keeps the worker alive.
            }
            // What the job holds goes before it counts as done.
            job = nullptr;
            // Reached after a throwing job too; otherwise the count would never return to zero.
            work_count().done();
            lock.lock();
        }
    }

    const std::size_t m_cap;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_idle {0};
    std::size_t m_threads {0};
};

WorkerPool& blocking_pool() {
    static WorkerPool* pool = new WorkerPool(blocking_pool_cap);
    return *pool;
}

WorkerPool& task_pool() {
    static WorkerPool* pool = new WorkerPool(task_pool_size);
    return *pool;
}

WorkerPool& network_pool() {
    static WorkerPool* pool = new WorkerPool(network_pool_cap);
    return *pool;
}

std::string json_type_name(const nlohmann::json& value) { return value.type_name(); }

}  // namespace

std::string state_not_managed_text(std::string_view key, std::string_view command) {
    std::string text = "state not managed for field `";
    text += key;
    text += "` on command `";
    text += command;
    text += "`. You must call `.manage()` before using this command";
    return text;
}

// Takes the command first, while the two neighbouring texts take the key first; swapped arguments
// would still compile.
std::string missing_key_text(std::string_view command, std::string_view key) {
    std::string text = "command ";
    text += command;
    text += " missing required key ";
    text += key;
    return text;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view description) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += description;
    return text;
}

// The pointer leads into `args` and is valid only as long as that object. A member holding JSON
// null gives a non-null pointer, which lets OptionalSpec tell null from absent.
const nlohmann::json* ArgContext::member(std::string_view key) const {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    if (it == args.end()) return nullptr;
    return &*it;
}

namespace arg {

// The returned shared pointer keeps the AppState alive until the prepared call that holds it is
// gone.
std::optional<StateSpec::held_type> StateSpec::read(ArgContext& ctx) const {
    auto state = ctx.managed.get<state::AppState>();
    if (!state) {
        ctx.refusal = state_not_managed_text("state", ctx.command);
        return std::nullopt;
    }
    return state;
}

std::optional<HostSpec::held_type> HostSpec::read(ArgContext& ctx) const {
    auto host = ctx.managed.get<HostServices>();
    if (!host) {
        ctx.refusal = state_not_managed_text("app", ctx.command);
        return std::nullopt;
    }
    return host;
}

ArgRead<std::string> read_string(const nlohmann::json& value) {
    if (!value.is_string()) return ArgRead<std::string>::fail("type must be string, but is " + json_type_name(value));
    return value.get<std::string>();
}

ArgRead<std::int64_t> read_i64(const nlohmann::json& value) {
    // Must come before the is_number_integer test, which is true for unsigned values as well.
    // 9223372036854775807 passes; 9223372036854775808 is refused instead of wrapping to a negative
    // number.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return ArgRead<std::int64_t>::fail("number out of range for a 64-bit integer: " + value.dump());
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Decided by the stored type, not the value: 3.0 is refused although it is whole.
    if (value.is_number_float())
        return ArgRead<std::int64_t>::fail("number must be an integer, but is " + value.dump());
    return ArgRead<std::int64_t>::fail("type must be number, but is " + json_type_name(value));
}

// Integers are accepted too, but beyond 2^53 they may be rounded: 9007199254740993 reads as
// 9007199254740992.
ArgRead<double> read_number(const nlohmann::json& value) {
    if (!value.is_number()) return ArgRead<double>::fail("type must be number, but is " + json_type_name(value));
    return value.get<double>();
}

ArgRead<bool> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return ArgRead<bool>::fail("type must be boolean, but is " + json_type_name(value));
    return value.get<bool>();
}

ArgRead<nlohmann::json> read_any(const nlohmann::json& value) { return value; }

OptionalSpec<nlohmann::json> optional_any(std::string key) { return {std::move(key), read_any, true}; }

}  // namespace arg

// The pointer stays valid while the table lives, since map nodes do not move; registering the name
// again overwrites the entry behind it.
const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (const auto& [name, entry] : m_entries) out.push_back(name);
    return out;
}

AppError crashed_work_error(std::string_view what) {
    log_error(crash_log_target, std::string("Absturz: ") + std::string(what));
    return AppError::internal(std::string(task_aborted_prefix) + std::string(what));
}

Reply reply_from_result(CommandResult result) {
    // Tested before the tree, because a text answer's tree is null and would otherwise be sent as
    // the reply.
    if (result.ok() && result.ready_text()) return Reply::ready(std::move(*result.ready_text()));
    if (result.ok()) return Reply {true, std::move(result).value()};
    return Reply {false, serialize_app_error(result.error())};
}

void run_blocking(std::function<CommandResult()> work, std::function<void(CommandResult)> done,
                  std::string_view log_target) {
    // The target is copied into a string because the job may run after the caller's view has
    // expired.
    blocking_pool().submit([work = std::move(work), done = std::move(done), target = std::string(log_target)] {
        CommandResult outcome = [&]() -> CommandResult {
            try {
                return work();
            } catch (const std::exception& e) {
                return crashed_work_error(e.what());
            } catch (...) {
                return crashed_work_error("unbekannte Ausnahme");
            }
        }();
        // A crash arrives here as a failed outcome as well, so it is logged a second time, now
        // with its code and under the caller's target.
        if (!outcome.ok() && log_enabled(LogLevel::Error)) {
            const AppError& error = outcome.error();
            std::string message = "[";
            message += error_code(error.kind());
            message += "] ";
            message += display_app_error(error);
            log_error(target, message);
        }
        // Called outside the try blocks above, so an exception from `done` is not made into
        // another outcome and `done` is not called twice.
        done(std::move(outcome));
    });
}

void run_task(std::function<void()> job) { task_pool().submit(std::move(job)); }

void run_network(std::function<void()> job) { network_pool().submit(std::move(job)); }

bool finish_work(std::chrono::milliseconds budget) { return work_count().wait_idle(budget); }

}  // namespace qh::commands
