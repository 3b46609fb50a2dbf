// qh-invoke: runs one back-end command through the real dispatcher against the library in
// SCREENPLAY_LIBRARY_DIR and prints the JSON reply (or the error object, or the framework's
// refusal text as a JSON string) on standard output. Exit status 0 for a reply, 1 for an
// error or refusal, 2 for a usage or set-up problem. A development and test tool.
//
//   qh-invoke [options] <command> [<json-object> | -]
//     -                        read the argument object from standard input
//     --update-endpoint <url>  release manifest address for update_check / update_install
//     --update-pubkey <b64>    base64 of the minisign public-key file for the releases
//     --install-dir <dir>      folder an installed update replaces
//     --program-file <name>    the program inside the install folder
//     --current-version <v>    the running version the update check compares against
//
// Events, opened addresses and restarts are reported on standard error, one line each;
// nothing is opened and nothing restarts. Log records go to standard error as well.
// Beside a program that holds the library to itself (one started on a full disk) the tool is
// refused at once, as a failed command, instead of waiting for the library and failing then.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/update.hpp"
#include "lib/error.hpp"
#include "lib/invoke.hpp"
#include "lib/json_depth.hpp"
#include "lib/log.hpp"
#include "state/setup.hpp"
#include "state/sign_in_control.hpp"
#include "storage/held_file.hpp"
#include "storage/legacy.hpp"
#include "storage/library_state.hpp"

namespace {

class ToolHost : public qh::HostServices {
public:
    void emit(const std::string& event, const nlohmann::json& payload) override {
        report("event " + event + " " + payload.dump());
    }
    qh::VoidResult open_url(const std::string& url) override {
        report("open_url " + url);
        return {};
    }
    std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                        const std::vector<qh::FileFilter>&) override {
        report("pick_open_file " + title);
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pick_save_file(const std::string& title, const std::string&,
                                                        const std::vector<qh::FileFilter>&,
                                                        const std::filesystem::path&) override {
        report("pick_save_file " + title);
        return std::nullopt;
    }
    void restart() override { report("restart"); }

private:
    static void report(const std::string& line) {
        std::fprintf(stderr, "[qh-invoke] %s\n", line.c_str());
        std::fflush(stderr);
    }
};

constexpr const char* library_held_alone_text =
    "Die Bibliothek ist gesperrt: Ein anderes Quillhaven-Fenster hat sie geöffnet, als der Speicherplatz auf "
    "diesem Gerät voll war, und hält sie für sich, bis es geschlossen wird. Gib Platz frei, schließe das Fenster "
    "und versuch es dann noch einmal.";
// Longer than any lock a running program takes on the index in the normal course.
constexpr int held_alone_probe_ms = 250;

// True when a window holds the library folder and its index stays locked against a reader: a
// program started on a full disk keeps the index's WAL index in its own memory and with it the
// database's lock for as long as it runs, so every other opener would wait and then fail with
// "database is locked".
bool library_held_alone(const std::filesystem::path& library_dir) {
    const qh::storage::LibraryPaths paths = qh::storage::library_paths(library_dir);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(paths.database_file, ec)) return false;
    if (!qh::storage::is_held(library_dir / qh::storage::library_lock_name)) return false;
    sqlite3* db = nullptr;
    bool busy = false;
    if (sqlite3_open_v2(paths.database_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, held_alone_probe_ms);
        busy = (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) & 0xFF) == SQLITE_BUSY;
    }
    sqlite3_close_v2(db);
    return busy;
}

int usage(const char* problem) {
    std::fprintf(stderr, "qh-invoke: %s\nusage: qh-invoke [options] <command> [<json-object> | -]\n", problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qh::set_log_sink([](qh::LogLevel level, std::string_view target, std::string_view message) {
        std::string line = qh::format_log_line(level, target, message);
        std::fprintf(stderr, "%s\n", line.c_str());
    });

    qh::update::UpdaterConfig update_config = qh::update::built_in_updater_config();
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--update-endpoint" && (v = value())) update_config.endpoint = v;
        else if (a == "--update-pubkey" && (v = value())) update_config.pubkey = v;
        else if (a == "--install-dir" && (v = value())) update_config.install_dir = v;
        else if (a == "--program-file" && (v = value())) update_config.program_file = v;
        else if (a == "--current-version" && (v = value())) update_config.current_version = v;
        else if (a.starts_with("--")) return usage(("unknown or incomplete option " + a).c_str());
        else positional.push_back(a);
    }
    if (positional.empty() || positional.size() > 2) return usage("one command name and at most one argument object");

    std::string args_text = positional.size() == 2 ? positional[1] : "{}";
    if (args_text == "-") args_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // Too deep to be built: answered as the transports answer it, as a failed command.
    if (qh::json_too_deep(args_text)) {
        std::string out = qh::serialize_app_error(qh::invalid_input_error(qh::json_too_deep_text)).dump();
        std::fprintf(stdout, "%s\n", out.c_str());
        return 1;
    }
    nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return usage("the arguments are not one JSON object");

    // Never the user's own library: the folder must be named explicitly.
    const char* library = std::getenv(qh::state::library_dir_variable);
    if (!library || !*library) return usage("SCREENPLAY_LIBRARY_DIR is not set");

    if (library_held_alone(library)) {
        std::string out = qh::serialize_app_error(qh::AppError::conflict(library_held_alone_text)).dump();
        std::fprintf(stdout, "%s\n", out.c_str());
        return 1;
    }

    qh::ManagedState managed;
    managed.manage(std::make_shared<qh::state::SignInControl>());
    managed.manage(std::make_shared<qh::commands::PendingUpdate>(update_config));
    managed.manage(std::static_pointer_cast<qh::HostServices>(std::make_shared<ToolHost>()));
    qh::state::SetupContext context;
    context.start_fallback = [] {};
    auto setup = qh::state::app_setup(managed, context);
    if (!setup) {
        std::fprintf(stderr, "qh-invoke: setup failed: %s\n", qh::display_app_error(setup.error()).c_str());
        return 2;
    }

    const std::string& name = positional[0];
    std::promise<qh::Reply> answer;
    auto future = answer.get_future();
    bool handled = qh::commands::invoke_handler(managed, name, std::move(args),
                                      [&answer](qh::Reply reply) { answer.set_value(std::move(reply)); });
    qh::Reply reply = handled ? future.get()
                              : qh::Reply {false, nlohmann::ordered_json(qh::commands::command_not_found_text(name))};
    std::string out = qh::reply_value_text(reply);
    std::fprintf(stdout, "%s\n", out.c_str());
    std::fflush(stdout);
    return reply.ok ? 0 : 1;
}
