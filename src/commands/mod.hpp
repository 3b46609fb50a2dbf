// The command table and the wrapper convention every back-end command follows.
//
// A command family file (src/commands/<family>.cpp) writes its bodies as plain functions and
// registers them at the bottom of the file:
//
//     void register_settings_commands(CommandTable& table) {
//         table.add("settings_get_all", CommandKind::Blocking, settings_get_all, arg::state());
//         table.add("settings_set", CommandKind::Blocking, settings_set,
//                   arg::state(), arg::string("key"), arg::any("value"));
//     }
//
// with `Result<nlohmann::ordered_json> settings_set(AppState&, std::string key, nlohmann::json value)`
// (or a `CommandResult`, for a body that answers ready text).
// The argument specs are read in the order given; each one hands the body one parameter:
//
//   arg::state()                  AppState&      key "state" (named only in the refusal text)
//   arg::managed<T>("control")    T&             any other managed object ("control", "pending")
//   arg::host()                   HostServices&  the calling application (events, opener, dialogs)
//   arg::string("projectId")      std::string
//   arg::i64("index")             std::int64_t   a JSON integer that fits 64 bits
//   arg::number("x")              double         any JSON number
//   arg::boolean("flag")          bool
//   arg::any("value")             nlohmann::json any JSON value, null included (must be present)
//   arg::optional_string / optional_i64 / optional_number / optional_boolean / optional_any
//                                 std::optional<…>: absent or null reads as nullopt
//   arg::input<T>("input", read)  T              `read(const nlohmann::json&) -> ArgRead<T>`;
//                                                 its failure text becomes the refusal's description
//
// The wrapper guarantees: the first argument that fails is answered with the framework's
// refusal text (a JSON string) and the body does not run; nothing is logged for a refusal.
// Then the body runs per kind:
//   Inline        on the calling thread, answered at once; failures are not logged.
//   Task          on the task pool; failures are logged by the body itself if at all.
//   Blocking      on the bounded blocking pool through `run_blocking`; a failure is logged at
//                 Error, target "app_lib::commands", as "[code] display".
//   FileBlocking  as Blocking, with the log target "app_lib::commands::file".
//   Network       as Task, on the network pool of its own: a stalled server never holds the
//                 threads that every other command waits on.
// An exception escaping a body never leaves the wrapper: it is logged as a crash ("Absturz: ")
// and answered as Internal "Hintergrundaufgabe abgebrochen: " + what(); a named lock held at
// that moment stays broken. The responder is called exactly once per call, from any thread.
//
// Threads: a CommandTable is filled once, before the first call, and only read afterwards.
// `run_blocking` may be called from any thread.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/host_services.hpp"
#include "lib/invoke.hpp"
#include "lib/managed.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"

namespace qh::commands {

inline constexpr std::string_view commands_log_target = "app_lib::commands";
inline constexpr std::string_view file_commands_log_target = "app_lib::commands::file";
inline constexpr std::string_view task_aborted_prefix = "Hintergrundaufgabe abgebrochen: ";

enum class CommandKind { Inline, Task, Blocking, FileBlocking, Network };

// A body's outcome: its answer as a tree, or the error. Bodies whose answers hold many records
// (the project's structure, the library listing) answer `CommandResult::text(…)` instead: the
// compact JSON text written directly (lib/json_write), byte for byte the compact dump of the
// tree it stands for; the tree of such an outcome is null. It is no Result<ordered_json>
// (the base is private), so the text cannot be lost by slicing.
class CommandResult : private Result<nlohmann::ordered_json> {
    using Base = Result<nlohmann::ordered_json>;

public:
    using Base::Base;
    CommandResult(Base result) : Base(std::move(result)) {}
    using Base::ok;
    using Base::operator bool;
    using Base::value;
    using Base::operator->;
    using Base::operator*;
    using Base::error;
    using Base::release_value;
    using Base::release_error;

    static CommandResult text(std::string json) {
        CommandResult result {nlohmann::ordered_json(nullptr)};
        result.m_text = std::move(json);
        return result;
    }
    // Set for a text answer only.
    const std::optional<std::string>& ready_text() const { return m_text; }
    std::optional<std::string>& ready_text() { return m_text; }

private:
    std::optional<std::string> m_text;
};

// ---- refusal texts of the framework -------------------------------------------------------

std::string state_not_managed_text(std::string_view key, std::string_view command);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view description);

// ---- argument reading ---------------------------------------------------------------------

// What one argument reader sees. The first reader that fails sets `refusal`.
struct ArgContext {
    ManagedState& managed;
    const nlohmann::json& args;
    std::string_view command;
    std::string refusal;

    // The member `key` of the argument object, or null when absent (or the arguments are no object).
    const nlohmann::json* member(std::string_view key) const;
};

// A custom reader's outcome: the value, or the description of what does not fit.
template <typename T>
class ArgRead {
public:
    ArgRead(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    static ArgRead fail(std::string description) { return ArgRead(std::in_place_index<1>, std::move(description)); }

    bool ok() const { return m_value.index() == 0; }
    T& value() { return std::get<0>(m_value); }
    const std::string& description() const { return std::get<1>(m_value); }

private:
    template <std::size_t I, typename V>
    ArgRead(std::in_place_index_t<I> tag, V&& v) : m_value(tag, std::forward<V>(v)) {}
    std::variant<T, std::string> m_value;
};

// A reader answering Result<T> (its error's message is the description) as an argument reader.
template <typename T>
std::function<ArgRead<T>(const nlohmann::json&)> as_arg_reader(Result<T> (*read)(const nlohmann::json&)) {
    return [read](const nlohmann::json& value) -> ArgRead<T> {
        Result<T> result = read(value);
        if (!result.ok()) return ArgRead<T>::fail(result.error().message());
        return std::move(result).value();
    };
}

namespace arg {

// The managed AppState, key "state".
struct StateSpec {
    using held_type = std::shared_ptr<state::AppState>;
    std::optional<held_type> read(ArgContext& ctx) const;
    static state::AppState& pass(held_type& held) { return *held; }
};

// Any other managed object.
template <typename T>
struct ManagedSpec {
    using held_type = std::shared_ptr<T>;
    std::string key;
    std::optional<held_type> read(ArgContext& ctx) const {
        auto value = ctx.managed.get<T>();
        if (!value) {
            ctx.refusal = state_not_managed_text(key, ctx.command);
            return std::nullopt;
        }
        return value;
    }
    static T& pass(held_type& held) { return *held; }
};

// The calling application's host services. The host manages them under the base type
// (`managed.manage<HostServices>(…)`); when they are missing the call is refused for field `app`.
struct HostSpec {
    using held_type = std::shared_ptr<HostServices>;
    std::optional<held_type> read(ArgContext& ctx) const;
    static HostServices& pass(held_type& held) { return *held; }
};

// A named argument read by `reader`; `optional` lets an absent or null member read as nullopt.
template <typename T>
struct NamedSpec {
    using held_type = T;
    std::string key;
    std::function<ArgRead<T>(const nlohmann::json&)> reader;
    std::optional<held_type> read(ArgContext& ctx) const {
        const nlohmann::json* value = ctx.member(key);
        if (!value) {
            ctx.refusal = missing_key_text(ctx.command, key);
            return std::nullopt;
        }
        ArgRead<T> result = reader(*value);
        if (!result.ok()) {
            ctx.refusal = invalid_args_text(key, ctx.command, result.description());
            return std::nullopt;
        }
        return std::move(result.value());
    }
    static T&& pass(held_type& held) { return std::move(held); }
};

template <typename T>
struct OptionalSpec {
    using held_type = std::optional<T>;
    std::string key;
    std::function<ArgRead<T>(const nlohmann::json&)> reader;
    bool null_is_value {false};
    std::optional<held_type> read(ArgContext& ctx) const {
        const nlohmann::json* value = ctx.member(key);
        if (!value || (value->is_null() && !null_is_value)) return std::optional<held_type>(std::in_place);
        ArgRead<T> result = reader(*value);
        if (!result.ok()) {
            ctx.refusal = invalid_args_text(key, ctx.command, result.description());
            return std::nullopt;
        }
        return std::optional<held_type>(std::in_place, std::move(result.value()));
    }
    static held_type&& pass(held_type& held) { return std::move(held); }
};

// The JSON readers behind the typed specs; their failure texts are the refusal descriptions.
ArgRead<std::string> read_string(const nlohmann::json& value);
ArgRead<std::int64_t> read_i64(const nlohmann::json& value);
ArgRead<double> read_number(const nlohmann::json& value);
ArgRead<bool> read_bool(const nlohmann::json& value);
ArgRead<nlohmann::json> read_any(const nlohmann::json& value);

inline StateSpec state() { return {}; }
template <typename T>
ManagedSpec<T> managed(std::string key) { return {std::move(key)}; }
inline HostSpec host() { return {}; }

inline NamedSpec<std::string> string(std::string key) { return {std::move(key), read_string}; }
inline NamedSpec<std::int64_t> i64(std::string key) { return {std::move(key), read_i64}; }
inline NamedSpec<double> number(std::string key) { return {std::move(key), read_number}; }
inline NamedSpec<bool> boolean(std::string key) { return {std::move(key), read_bool}; }
inline NamedSpec<nlohmann::json> any(std::string key) { return {std::move(key), read_any}; }

inline OptionalSpec<std::string> optional_string(std::string key) { return {std::move(key), read_string}; }
inline OptionalSpec<std::int64_t> optional_i64(std::string key) { return {std::move(key), read_i64}; }
inline OptionalSpec<double> optional_number(std::string key) { return {std::move(key), read_number}; }
inline OptionalSpec<bool> optional_boolean(std::string key) { return {std::move(key), read_bool}; }
// Absent reads as nullopt, null as a present null value.
OptionalSpec<nlohmann::json> optional_any(std::string key);

// A structured argument with a reader of its own (records, ids inside objects, …).
template <typename T>
NamedSpec<T> input(std::string key, std::function<ArgRead<T>(const nlohmann::json&)> reader) {
    return {std::move(key), std::move(reader)};
}

}  // namespace arg

// ---- the table ----------------------------------------------------------------------------

// One call after its arguments were read: runs the body with them.
using PreparedCall = std::function<CommandResult()>;

struct CommandEntry {
    std::string name;
    CommandKind kind {CommandKind::Blocking};
    // Reads the arguments in order: the prepared call, or the refusal text of the first failure.
    std::function<std::variant<PreparedCall, std::string>(ManagedState&, const nlohmann::json& args)> prepare;
    // Reads the AppState: held at a closed start gate until the library is in.
    bool needs_state {false};
};

class CommandTable {
public:
    // Registers `name`; `body` is called with one parameter per spec, in order. A second
    // registration of one name replaces the first and is remembered in `replaced_names`.
    template <typename Body, typename... Specs>
    void add(std::string name, CommandKind kind, Body body, Specs... specs) {
        CommandEntry entry;
        entry.name = name;
        entry.kind = kind;
        entry.needs_state = (std::is_same_v<Specs, arg::StateSpec> || ...);
        entry.prepare = [command = name, body = std::move(body), specs = std::make_tuple(std::move(specs)...)](
                            ManagedState& managed,
                            const nlohmann::json& args) -> std::variant<PreparedCall, std::string> {
            ArgContext ctx {managed, args, command, {}};
            auto held = std::make_shared<std::tuple<std::optional<typename Specs::held_type>...>>();
            bool all_read = read_in_order(ctx, specs, *held, std::index_sequence_for<Specs...> {});
            if (!all_read) return std::move(ctx.refusal);
            return PreparedCall([body, held]() -> CommandResult {
                return call_body<Specs...>(body, *held, std::index_sequence_for<Specs...> {});
            });
        };
        if (m_entries.count(name)) m_replaced.push_back(name);
        m_entries.insert_or_assign(std::move(name), std::move(entry));
    }

    // Names registered more than once (a family registered twice, or two families claiming one name).
    const std::vector<std::string>& replaced_names() const { return m_replaced; }

    const CommandEntry* find(std::string_view name) const;
    // The registered names in ascending byte order.
    std::vector<std::string> names() const;

private:
    template <typename SpecTuple, typename HeldTuple, std::size_t... Is>
    static bool read_in_order(ArgContext& ctx, const SpecTuple& specs, HeldTuple& held, std::index_sequence<Is...>) {
        // && folds left to right and stops at the first failure.
        return ((std::get<Is>(held) = std::get<Is>(specs).read(ctx)).has_value() && ...);
    }

    template <typename... Specs, typename Body, typename HeldTuple, std::size_t... Is>
    static CommandResult call_body(const Body& body, HeldTuple& held, std::index_sequence<Is...>) {
        return body(Specs::pass(*std::get<Is>(held))...);
    }

    std::map<std::string, CommandEntry, std::less<>> m_entries;
    std::vector<std::string> m_replaced;
};

// ---- the pools ----------------------------------------------------------------------------

// Runs `work` on the blocking pool (at most `blocking_pool_cap` threads; work beyond that waits
// in a queue), logs a failure at Error with `log_target` as "[code] display", and hands the
// outcome to `done` on the worker thread. An exception escaping `work` becomes Internal
// "Hintergrundaufgabe abgebrochen: " + what().
inline constexpr std::size_t blocking_pool_cap = 64;
void run_blocking(std::function<CommandResult()> work, std::function<void(CommandResult)> done,
                  std::string_view log_target = commands_log_target);

// Runs `job` on the task pool (a small fixed set of threads); `job` must not block for long.
void run_task(std::function<void()> job);

// Runs `job` on the network pool (at most `network_pool_cap` threads; work beyond that waits
// in a queue). For work that waits on a remote server.
inline constexpr std::size_t network_pool_cap = 8;
void run_network(std::function<void()> job);

// Waits until the three pools have no job queued or running (jobs that jobs queue meanwhile
// count too), at most `budget`: true when all work is done, false when some still runs. The
// program's end calls it before the state the jobs use goes, with `finish_work_budget`: time
// enough for the library's own work, shorter than a request's time limit.
inline constexpr std::chrono::milliseconds finish_work_budget {5000};
bool finish_work(std::chrono::milliseconds budget);

// The outcome of a body that threw: logs "Absturz: " + what() at Error (target "app_lib") and
// gives Internal "Hintergrundaufgabe abgebrochen: " + what().
AppError crashed_work_error(std::string_view what);

// Reply of a finished body: the value (a text answer as `Reply::text`), or the error object.
Reply reply_from_result(CommandResult result);

}  // namespace qh::commands
