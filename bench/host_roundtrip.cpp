// Page -> C++ -> page round trip of small commands through the real web view and bridge.
// Runs the desktop host with a page of its own (under Xvfb: xvfb-run -a bench_host_roundtrip)
// and prints the figures; it never fails on them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "desktop.hpp"
#include "page_assets.hpp"
#include "serial_worker.hpp"

namespace {

// The inline root is all the page shows; the work is in the module, which runs once the body has
// been parsed.
const char* page = R"(<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Quillhaven</title>
<script type="module" src="/bench.js"></script></head><body><div id="root">bench</div></body></html>)";

// Each variant: 20 warm-up calls, then batches of 10 sequential calls; a batch's mean is one
// sample (the page's clock is coarse, a batch is not).
const char* script = R"JS(
const h = window.__QUILLHAVEN__;
async function variant(name, cmd, args) {
  for (let i = 0; i < 20; i++) await h.invoke(cmd, args);
  const samples = [];
  for (let b = 0; b < 200; b++) {
    const t = performance.now();
    for (let i = 0; i < 10; i++) await h.invoke(cmd, args);
    samples.push((performance.now() - t) / 10);
  }
  return { name, samples };
}
(async () => {
  await h.invoke("plugin:window|show", {});
  const results = [];
  results.push(await variant("plugin command (main thread)", "plugin:app|version", {}));
  results.push(await variant("command answered inline", "bench_inline", { projectId: "7d2c0f1e-0000-4000-8000-000000000000" }));
  results.push(await variant("command answered from a worker", "bench_worker", { projectId: "7d2c0f1e-0000-4000-8000-000000000000" }));
  await h.invoke("bench_report", { results });
  await h.invoke("plugin:window|destroy", {});
})();
)JS";

void print_variant(const nlohmann::json& v) {
    // A typed copy, so the sort does not reorder the reported JSON.
    std::vector<double> s = v["samples"].get<std::vector<double>>();
    std::sort(s.begin(), s.end());
    // Picks the sample at the share `q` of the last index, rounded down, with no interpolation: of
    // 200 samples the median is index 99, p10 index 19 and p90 index 179. There must be at least
    // one sample, since the size minus one would wrap around at zero.
    auto at = [&](double q) { return s[static_cast<std::size_t>(q * (s.size() - 1))]; };
    std::printf("%-34s median %.3f ms  p10 %.3f ms  p90 %.3f ms  (%zu batches of 10)\n",
                v["name"].get<std::string>().c_str(), at(0.5), at(0.1), at(0.9), s.size());
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/qh-bench-XXXXXX";
    std::filesystem::path home = mkdtemp(tmpl);
    for (const char* sub : {"data", "config", "cache", "runtime"}) std::filesystem::create_directories(home / sub);
    // These have to be in place before `run_desktop` brings up GTK, because GLib looks the folders
    // up once and keeps them.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);

    // Static storage keeps the compressed bytes valid for as long as the table that was filled
    // from them.
    static std::string stored_page = qh::bench::brotli_compress(page), stored_script = qh::bench::brotli_compress(script);
    static qh::host::AssetTable table;
    table.add("/index.html", stored_page, std::strlen(page));
    table.add("/bench.js", stored_script, std::strlen(script));

    qh::host::SerialWorker worker("bench-worker");  // answers like a task-pool command
    qh::host::DesktopOptions options;
    options.assets = &table;
    options.single_instance = false;
    // The worker is captured by reference, which holds because this function does not return
    // before `run_desktop` does.
    options.commands = [&worker](const std::string& name, nlohmann::json args, qh::Responder respond) {
        if (name == "bench_inline") {
            // Answered before the handler returns, so the difference to the worker variant is the
            // cost of changing threads.
            respond(qh::Reply {true, {{"projectId", args["projectId"]}}});
            return true;
        }
        if (name == "bench_worker") {
            // Both values are copied into the task, because the handler has usually returned by
            // the time the worker runs it.
            worker.post([respond, args] { respond(qh::Reply {true, {{"projectId", args["projectId"]}}}); });
            return true;
        }
        if (name == "bench_report") {
            // Printed and flushed before the reply. The page waits for that reply before it
            // destroys the window, so the figures are out before the host begins to close.
            std::printf("page -> C++ -> page round trip (WebKitGTK script message with reply):\n");
            for (const auto& v : args["results"]) print_variant(v);
            std::fflush(stdout);
            respond(qh::Reply {true, nullptr});
            return true;
        }
        return false;
    };
    int rc = qh::host::run_desktop(std::move(options));
    // Removed after the desktop has returned, when the run no longer needs its folders.
    std::filesystem::remove_all(home);
    return rc;
}
