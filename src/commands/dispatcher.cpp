#include "commands/dispatcher.hpp"

#include <algorithm>

#include "account/base_url.hpp"
#include "lib/ids.hpp"
#include "lib/json_depth.hpp"
#include "lib/start_gate.hpp"
#include "update/url.hpp"

namespace qh::commands {

namespace {

constexpr std::array<std::string_view, command_count> names = {
    "account_cancel_sign_in",
    "account_open_page",
    "account_refresh",
    "account_sign_in",
    "account_sign_out",
    "account_status",
    "app_info",
    "asset_load",
    "asset_put",
    "cloud_delete_document",
    "cloud_download",
    "cloud_info",
    "cloud_move_to_team",
    "cloud_overview",
    "cloud_remove",
    "cloud_sync_assets",
    "cloud_ticket",
    "cloud_unlink",
    "cloud_upload",
    "document_keep_aside",
    "document_load",
    "document_save",
    "file_open",
    "file_save",
    "library_list_projects",
    "project_add_episode",
    "project_add_season",
    "project_apply_structure",
    "project_close",
    "project_cloud_base",
    "project_create",
    "project_create_draft",
    "project_delete_draft",
    "project_delete_episode",
    "project_move_episode",
    "project_open",
    "project_promote_draft",
    "project_rename",
    "project_rename_draft",
    "project_restore_episode",
    "project_set_cloud_base",
    "project_trash_episode",
    "proof_create",
    "proof_list",
    "proof_load",
    "proof_stamp",
    "proof_stamps",
    "proof_withdraw",
    "server_ask_availability",
    "server_availability_requests",
    "server_notify_mentions",
    "server_send",
    "server_sendouts",
    "server_team_members",
    "server_withdraw",
    "server_withdraw_availability",
    "settings_get_all",
    "settings_set",
    "snapshot_create",
    "snapshot_list",
    "snapshot_load",
    "update_check",
    "update_install",
    "update_open_download",
    "ydoc_append",
    "ydoc_compact",
    "ydoc_load",
    "ydoc_load_heads",
    "ydoc_load_many"
};

void answer_refusal(const Responder& respond, std::string text) {
    respond(Reply {false, nlohmann::ordered_json(std::move(text))});
}

// Runs a prepared body on the current thread; an escaping exception becomes the crash error.
CommandResult run_guarded(const PreparedCall& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return crashed_work_error(e.what());
    } catch (...) {
        return crashed_work_error("unbekannte Ausnahme");
    }
}

// The wrapper of one call: arguments in order, then the body per kind, then one answer.
void run_wrapper(const CommandEntry& entry, ManagedState& managed, const nlohmann::json& args, Responder respond) {
    std::variant<PreparedCall, std::string> prepared = [&]() -> std::variant<PreparedCall, std::string> {
        try {
            return entry.prepare(managed, args);
        } catch (const std::exception& e) {
            // A custom reader that throws is a reader fault; answer it as the body's crash would be.
            return PreparedCall([error = crashed_work_error(e.what())]() -> CommandResult { return error; });
        }
    }();
    if (auto* refusal = std::get_if<std::string>(&prepared)) {
        answer_refusal(respond, std::move(*refusal));
        return;
    }
    PreparedCall call = std::move(std::get<PreparedCall>(prepared));
    switch (entry.kind) {
    case CommandKind::Inline:
    case CommandKind::Task:
    case CommandKind::Network:
        respond(reply_from_result(run_guarded(call)));
        return;
    case CommandKind::Blocking:
    case CommandKind::FileBlocking:
        run_blocking(std::move(call), [respond = std::move(respond)](CommandResult outcome) {
            respond(reply_from_result(std::move(outcome)));
        }, entry.kind == CommandKind::FileBlocking ? file_commands_log_target : commands_log_target);
        return;
    }
}

}  // namespace

const std::array<std::string_view, command_count>& command_names() { return names; }

bool is_command_name(std::string_view name) {
    if (name.size() < shortest_command_name || name.size() > longest_command_name) return false;
    return std::binary_search(names.begin(), names.end(), name);
}

const CommandTable& command_table() {
    // Never destroyed: calls still running at exit keep a valid table.
    static const CommandTable* table = [] {
        auto* t = new CommandTable();
        register_all_commands(*t);
        return t;
    }();
    return *table;
}

std::string command_not_found_text(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

namespace {

// Every command that takes a project id sees it in the one form ids are stored and looked up in:
// an id given as a UUID in another form (upper case, braces, the URN prefix, no hyphens) is
// rewritten, at the top level and in the one structured argument "input". Other texts stay as
// they are for the command's own checks.
void normalise_project_ids(nlohmann::json& args) {
    auto normalise = [](nlohmann::json& holder) {
        if (!holder.is_object()) return;
        auto it = holder.find("projectId");
        if (it == holder.end() || !it->is_string()) return;
        if (auto canonical = canonical_uuid_text(it->get_ref<const std::string&>())) *it = std::move(*canonical);
    };
    normalise(args);
    if (args.is_object())
        if (auto input = args.find("input"); input != args.end()) normalise(*input);
}

// Runs a recognised call by its kind.
void start_call(const CommandEntry& entry, ManagedState& managed, nlohmann::json args, Responder respond) {
    if (entry.kind == CommandKind::Inline) {
        run_wrapper(entry, managed, args, std::move(respond));
        return;
    }
    auto job = [entry = &entry, managed = &managed, args = std::move(args), respond = std::move(respond)]() mutable {
        run_wrapper(*entry, *managed, args, std::move(respond));
    };
    if (entry.kind == CommandKind::Network) run_network(std::move(job));
    else run_task(std::move(job));
}

}  // namespace

bool dispatch_call(const CommandTable& table, ManagedState& managed, const std::string& name, nlohmann::json args,
                   Responder respond) {
    if (!is_command_name(name)) return false;
    const CommandEntry* entry = table.find(name);
    if (!entry) return false;
    if (json_tree_too_deep(args)) {
        respond(reply_from_result(invalid_input_error(json_too_deep_text)));
        return true;
    }
    normalise_project_ids(args);
    if (entry->needs_state)
        if (std::shared_ptr<StartGate> gate = managed.get<StartGate>(); gate && !gate->is_open()) {
            // Held until the library is in; then started as if it had just arrived.
            gate->run_or_hold([entry, &managed, args = std::move(args), respond = std::move(respond)]() mutable {
                start_call(*entry, managed, std::move(args), std::move(respond));
            });
            return true;
        }
    start_call(*entry, managed, std::move(args), std::move(respond));
    return true;
}

bool invoke_handler(ManagedState& managed, const std::string& name, nlohmann::json args, Responder respond) {
    return dispatch_call(command_table(), managed, name, std::move(args), std::move(respond));
}

}  // namespace qh::commands

namespace qh::commands {

namespace {

struct AccountPage {
    std::string_view name;
    std::string_view path;
};

constexpr std::array<AccountPage, 3> account_pages = {{
    {"sign-up", "/sign-up"},
    {"teams", "/account/teams"},
    {"account", "/account"},
}};

CommandResult cloud_info_command() { return nlohmann::ordered_json {{"syncUrl", cloud_sync_url(account::api_base_url())}}; }

CommandResult account_open_page(std::string page, HostServices& host) {
    auto address = account_page_address(account::api_base_url(), page);
    if (!address) return address.error();
    auto opened = host.open_url(*address);
    if (!opened) return AppError::internal("Browser: " + opened.error().message());
    return nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string cloud_sync_url(std::string_view base_url) {
    std::string url(base_url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.starts_with("https://")) url.replace(0, 8, "wss://");
    else if (url.starts_with("http://")) url.replace(0, 7, "ws://");
    return url + "/sync";
}

Result<std::string> account_page_address(std::string_view base_url, std::string_view page) {
    for (const auto& entry : account_pages) {
        if (entry.name != page) continue;
        std::string address = std::string(base_url) + std::string(entry.path);
        // Only web addresses go to the system opener; anything else could start a program.
        if (!update::is_web_url(address)) return AppError::internal("Browser: Keine Webadresse: " + address);
        return address;
    }
    return AppError::invalid_input("Unbekannte Kontoseite: " + std::string(page));
}

// The commands the dispatcher answers itself, on the calling thread (account_cancel_sign_in,
// the fourth, is registered with the account commands).
void register_dispatcher_commands(CommandTable& table) {
    table.add("cloud_info", CommandKind::Inline, cloud_info_command);
    table.add("account_open_page", CommandKind::Inline, account_open_page, arg::string("page"), arg::host());
}

}  // namespace qh::commands
