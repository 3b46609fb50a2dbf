// quillhaven-devhost: the back end behind loopback HTTP for browser tests. Prints the page's
// address (with the per-run key) as its first line on standard output; its log goes to
// standard error so that nothing else is mixed into that line.
#include <cstdio>
#include <string>

#include "account/session.hpp"
#include "commands/mod.hpp"
#include "lib/log.hpp"

#include "devhost.hpp"
#include "wiring.hpp"

int main() {
    qh::account::prepare_credential_store();
    qh::set_log_sink([](qh::LogLevel level, std::string_view target, std::string_view message) {
        std::string line = qh::format_log_line(level, target, message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
    static qh::ManagedState* managed_ref = nullptr;
    qh::host::DevHostOptions options;
    options.manage_start_state = [](qh::ManagedState& managed) {
        managed_ref = &managed;
        qh::app::manage_start_state(managed);
    };
    options.commands = [](const std::string& name, nlohmann::json args, qh::Responder respond) {
        static qh::host::CommandHandler handler = qh::app::command_handler(*managed_ref);
        return handler(name, std::move(args), std::move(respond));
    };
    options.setup = qh::app::setup_hook();
    options.finish_work = [] { return qh::commands::finish_work(qh::commands::finish_work_budget); };
    options.on_listening = [](const std::string& url) {
        std::printf("%s\n", url.c_str());
        std::fflush(stdout);
    };
    return qh::host::run_devhost(std::move(options));
}
