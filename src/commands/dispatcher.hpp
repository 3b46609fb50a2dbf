// The one command dispatcher. It recognises exactly the 66 names of the program's command
// table (8 to 28 bytes, compared byte for byte) and hands a recognised, registered name to its
// wrapper (src/commands/mod.hpp). A name that is not recognised, or whose command is not
// registered, is not handled: the transport then answers "Command <name> not found" and
// nothing is logged.
//
// Threads: `invoke_handler` is called on the thread that received the call (the main thread
// in the desktop host); it never blocks: inline commands answer before it returns, the others
// are started on the task pool and answer later, from a pool thread. While a closed start gate
// is in the managed state (the setup hook still runs), a command that reads the AppState is
// held there and dispatched when the gate opens, in the order the calls came.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "lib/invoke.hpp"
#include "lib/managed.hpp"

namespace qh::commands {

inline constexpr std::size_t command_count = 69;
inline constexpr std::size_t shortest_command_name = 8;
inline constexpr std::size_t longest_command_name = 28;

// The program's command names in ascending byte order.
const std::array<std::string_view, command_count>& command_names();

// Length pre-check, then an exact byte comparison against the names of that length.
bool is_command_name(std::string_view name);

// The process-wide table, filled once on first use by `register_all_commands` (registry.cpp).
const CommandTable& command_table();
// Calls every family's register_*_commands.
void register_all_commands(CommandTable& table);

// Dispatches one call. true: handled (the responder is called exactly once, now or later);
// false: not recognised (the responder is dropped without a call).
bool invoke_handler(ManagedState& managed, const std::string& name, nlohmann::json args, Responder respond);

// The same against another table (tests register bodies of their own there).
bool dispatch_call(const CommandTable& table, ManagedState& managed, const std::string& name, nlohmann::json args,
                   Responder respond);

// cloud_info's collaboration address: trailing "/" removed, "https://" -> "wss://",
// "http://" -> "ws://", then "/sync".
std::string cloud_sync_url(std::string_view base_url);
// account_open_page's address for a page name ("sign-up", "teams", "account"; exact case);
// InvalidInput "Unbekannte Kontoseite: " + page for any other name.
Result<std::string> account_page_address(std::string_view base_url, std::string_view page);

// The transport's answer for a call that was not handled.
std::string command_not_found_text(std::string_view name);

}  // namespace qh::commands
