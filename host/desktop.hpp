// The desktop host: the GTK main window with its WebKit view, the asset scheme, the command
// bridge, events, the plugins (single instance, window state, log, dialog, opener, process)
// and the start-up order.
//
// `run_desktop` runs on the process's main thread and returns the exit code: 0 after the
// window was closed, for a second launch or a library in another program's hands, 101 for a
// failed start. It returns once the work of the calls is done (`finish_work`). Every window
// and web-view call happens on the main thread; other threads reach it through the main
// context.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets.hpp"
#include "bridge.hpp"
#include "lib/managed.hpp"
#include "lib/result.hpp"

namespace qh::host {

struct DesktopOptions {
    std::vector<std::string> args;  // argv, for a restart
    const AssetTable* assets {nullptr};  // the embedded table when null
    CommandHandler commands;             // the program's dispatcher
    // Puts the start-up state into the managed state (before the application is built).
    std::function<void(ManagedState&)> manage_start_state;
    // Runs on the main thread once the toolkit is up, before the host starts any thread that
    // may call into GLib (the setup hook and the work it starts). The environment is set by then.
    std::function<void()> prepare_main_thread;
    // The setup hook, run once on a thread of its own while the window is built and the page
    // loads; commands that need the library wait for it at the start gate. Empty: no hook (the
    // fallback is started without one). `start_fallback` starts the main-window fallback
    // thread; the hook calls it once, last. A failure is told in a message box and then ends
    // the start with exit code 101; the window is not shown meanwhile.
    std::function<VoidResult(ManagedState&, std::function<void()> start_fallback)> setup;
    // Takes the program's hold on its library, on the main thread once the toolkit is up and
    // before the window is built. A text means the library is in another program's hands: the
    // host shows it in a message box and ends with exit code 0. Empty: no hold.
    std::function<std::optional<std::string>(ManagedState&)> claim_library;
    // The address inside the app origin the window opens ("index.html").
    std::string start_path;
    bool single_instance {true};
    // Once the loop has ended: waits for the work the calls started, true when none runs any
    // more. False ends the process at once, without destructors, so that no state goes under
    // running work. Empty: nothing to wait for.
    std::function<bool()> finish_work;
};

int run_desktop(DesktopOptions options);

// The second-launch callback and the fallback; they run on the main thread.
void focus_main_window_on_second_instance(const std::vector<std::string>& args, const std::string& cwd);
void show_main_window_fallback();

}  // namespace qh::host
