// quillhaven-devhost: the back end behind loopback HTTP for browser tests. Prints the page's
// address (with the per-run key) as its first line on standard output.
#include <cstdio>

#include "devhost.hpp"
#include "wiring.hpp"

int main() {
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
    options.on_listening = [](const std::string& url) {
        std::printf("%s\n", url.c_str());
        std::fflush(stdout);
    };
    return qh::host::run_devhost(std::move(options));
}
