// The dev host: the same bridge, plugins, assets and policy as the desktop program, served
// over loopback HTTP for browser tests. Listens on 127.0.0.1 at a random port; every request
// must carry the per-run key (the "key" query parameter of the first page request, which
// sets a same-site cookie, or the X-Quillhaven-Key header). The page gets the bridge global
// from "/__quillhaven/bridge.js", calls commands by POST to "/__quillhaven/invoke" and
// receives events by long polling "/__quillhaven/events?after=<n>".
// Log records go to standard error. Runs a GLib main loop on the calling thread; replies from
// other threads are marshalled to it.
#pragma once

#include <functional>
#include <string>

#include "assets.hpp"
#include "bridge.hpp"
#include "lib/managed.hpp"

namespace qh::host {

struct DevHostOptions {
    const AssetTable* assets {nullptr};  // the embedded table when null
    CommandHandler commands;
    std::function<void(ManagedState&)> manage_start_state;
    // `start_fallback` starts the main-window fallback thread; the hook calls it once, last.
    std::function<VoidResult(ManagedState&, std::function<void()> start_fallback)> setup;
    // Called once with the address (including the key) when the server listens.
    std::function<void(const std::string& url)> on_listening;
    // As the desktop program's: once the loop has ended, waits for the work the calls started;
    // false ends the process at once, without destructors.
    std::function<bool()> finish_work;
};

// Returns the exit code: 0 after SIGINT/SIGTERM, 101 when the start fails.
int run_devhost(DevHostOptions options);

}  // namespace qh::host
