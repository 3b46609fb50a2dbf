#include "run_app.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "account/session.hpp"
#include "commands/mod.hpp"
#include "desktop.hpp"
#include "state/setup.hpp"
#include "wiring.hpp"

namespace qh {

namespace {

// This process's arguments, for a restart.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

}  // namespace

void run_app() {
    static ManagedState* managed_ref = nullptr;
    host::DesktopOptions options;
    // The credential store's GLib types and bus connection start threads of GLib's own, so they
    // come after the environment is set and before any worker looks a secret up.
    options.prepare_main_thread = account::prepare_credential_store;
    options.args = own_arguments();
    options.manage_start_state = [](ManagedState& managed) {
        managed_ref = &managed;
        app::manage_start_state(managed);
    };
    options.commands = [](const std::string& name, nlohmann::json args, Responder respond) {
        static host::CommandHandler handler = app::command_handler(*managed_ref);
        return handler(name, std::move(args), std::move(respond));
    };
    // The first look-up in the Secret Service connects to it (and may have to start it); the
    // page asks for the account status well after the window is built, so that connection is
    // made meanwhile, once the setup hook is done: begun before the toolkit, its library
    // loading and bus traffic delayed the toolkit's start. The answer is the page's to ask for.
    // On the network pool, so that the program's end waits for it as for the calls' work.
    options.setup = [hook = app::setup_hook()](ManagedState& managed, std::function<void()> start_fallback) {
        VoidResult done = hook(managed, std::move(start_fallback));
        if (done) commands::run_network([] { (void)account::load_session(); });
        return done;
    };
    options.claim_library = app::claim_library;
    options.finish_work = [] { return commands::finish_work(commands::finish_work_budget); };
    if (const char* path = std::getenv("QUILLHAVEN_TEST_START_PATH")) options.start_path = path;
    std::exit(host::run_desktop(std::move(options)));
}

}  // namespace qh
