// Large messages from the page: a 300 KB save and a 3 MB message through the real desktop host
// and its bridge, beside a raw WebKitGTK floor (a bare window whose message handler answers
// without parsing: "echo" sends the message back, "ack" sends a small reply of the host's shape).
// Measured in the page: the round trip (a sample is the mean of a batch of five: the page's clock
// is coarse); on the GTK main thread: the longest stretch the main loop did not run while one
// 3 MB message was in flight (a high-priority 1 ms tick), beside the floor's own.
// Rounds alternate floor and host processes; the figures are medians over all rounds.
// Run under Xvfb: xvfb-run -a build/bench_host_messages [rounds]. Never fails on the figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop.hpp"
#include "page_assets.hpp"
#include "main_thread.hpp"
#include "serial_worker.hpp"

namespace {

namespace fs = std::filesystem;

// The measuring page. `send(cmd, args)` is the page's call; `probe(cmd)` resets or reads the
// main loop's longest gap. Every sample is one call; the result goes out through `send`.
const char* measure_script = R"JS(
function content(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const node = i % 7 === 0
      ? { type: 'sceneHeading', attrs: { id: `s${i}` }, content: [{ type: 'text', text: `INT. BAHNHOF – NACHT ${i}` }] }
      : { type: i % 3 ? 'action' : 'dialogue', content: [{ type: 'text', text: `Zeile ${i}: Der Zug fährt ein, \"langsam\", und niemand steigt aus.` }] };
    const text = JSON.stringify(node);
    lines.push(node);
    size += text.length + 1;
  }
  return JSON.stringify({ type: 'doc', content: lines });
}
function saveArgs(contentJson) {
  return { input: { projectId: '7d2c0f1e-0000-4000-8000-000000000000', documentId: '7d2c0f1e-0000-4000-8000-000000000001',
    baseRevision: 1, contentJson, contentVersion: 1, autoSnapshotIntervalMs: 0,
    summary: { title: 'Pilot', sceneCount: 40, pageCount: 12, wordCount: 30000 } } };
}
async function measure(variants, probe, finish) {
  const small = saveArgs(content(300 * 1024));
  const large = saveArgs(content(3 * 1024 * 1024));
  const results = {};
  for (const [name, send] of Object.entries(variants)) {
    for (let i = 0; i < 10; i++) await send('bench_save', small);
    const trips = [];
    for (let b = 0; b < 30; b++) {
      const t = performance.now();
      for (let i = 0; i < 5; i++) await send('bench_save', small);
      trips.push((performance.now() - t) / 5);
    }
    for (let i = 0; i < 2; i++) await send('bench_save', large);
    const gaps = [];
    const largeTrips = [];
    for (let i = 0; i < 15; i++) {
      await probe('bench_probe_reset');
      const t = performance.now();
      await send('bench_save', large);
      largeTrips.push(performance.now() - t);
      gaps.push(Number(await probe('bench_probe_read')));
    }
    results[name] = { trips, gaps, largeTrips };
  }
  await finish(results);
}
)JS";

// The script is a module, so it runs after the body has been parsed. Its address must match the
// name under which `run_host` adds it to the asset table.
const char* host_page = R"(<!DOCTYPE html><html><head><meta charset="UTF-8"><title>Quillhaven</title>
<script type="module" src="/bench.js"></script></head><body><div id="root">bench</div></body></html>)";

// Joined behind `measure_script` into one file, which is how `measure` is in scope. The report is
// awaited before the window is destroyed, so the results have reached C++ before the host is told
// to end.
const char* host_script = R"JS(
const h = window.__QUILLHAVEN__;
(async () => {
  await h.invoke('plugin:window|show', {});
  await measure({ host: (cmd, args) => h.invoke(cmd, args) }, (cmd) => h.invoke(cmd, {}),
    async (results) => { await h.invoke('bench_report', { results }); await h.invoke('plugin:window|destroy', {}); });
})();
)JS";

// Runs the same `measure` over two channels. The page still builds the JSON and parses the reply,
// as any caller would, so the floor leaves out parsing on the C++ side alone. With "echo" the page
// gets the whole message back to parse, with "ack" a few bytes.
const char* floor_script = R"JS(
const post = (channel, text) => window.webkit.messageHandlers[channel].postMessage(text);
const via = (channel) => async (cmd, args) => JSON.parse(await post(channel, JSON.stringify({ cmd, args, key: 'k' })));
(async () => {
  await measure({ echo: via('echo'), ack: via('ack') }, (cmd) => post('probe', cmd),
    (results) => post('report', JSON.stringify(results)));
})();
)JS";

// ---- the main loop's longest gap ----
struct Probe {
    // Microseconds of the monotonic clock; 0 means that no tick has come yet.
    gint64 last {0};
    gint64 longest {0};
};
// Touched on the GTK main thread alone, which is why it needs no lock: the timer runs there, the
// floor's handlers do too, and the host's commands go through `run_on_main`.
Probe g_probe;

// Keeps the longest distance between two ticks. Ticks at 1,000, 2,000 and 9,000 µs leave 7,000 in
// `longest`. Since the timer is due each millisecond, even an idle loop shows a gap of about 1 ms.
gboolean probe_tick(gpointer) {
    gint64 now = g_get_monotonic_time();
    if (g_probe.last) g_probe.longest = std::max(g_probe.longest, now - g_probe.last);
    g_probe.last = now;
    return G_SOURCE_CONTINUE;
}
// A timer cannot interrupt a callback that is running, so a long callback shows up as a late tick.
// The high priority lets the tick go ahead of ordinary sources once the loop is free, so the gap
// measures blocking and not a queue of pending work.
void start_probe() { g_timeout_add_full(G_PRIORITY_HIGH, 1, probe_tick, nullptr, nullptr); }
void reset_probe() {
    // Set to the present and not to 0, so the stretch from the reset to the first tick counts as
    // well.
    g_probe.last = g_get_monotonic_time();
    g_probe.longest = 0;
}
double read_probe_ms() {
    // An extra tick closes the stretch still open. Without it, a block that ended just before this
    // call, with the timer not yet served, would be missed.
    probe_tick(nullptr);
    return static_cast<double>(g_probe.longest) / 1000.0;
}

// ---- the floor: a bare window and view, handlers that do not parse ----
std::string g_floor_result;

void reply_text(WebKitScriptMessageReply* reply, JSCValue* like, const std::string& text) {
    // The string must be created in the JavaScript context the message came from. The reference
    // made here is dropped once the reply has been given.
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(like), text.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

std::string text_of(JSCValue* value) {
    // WebKit hands over a newly allocated copy that the caller must free; a null result becomes an
    // empty text.
    char* s = jsc_value_to_string(value);
    std::string text(s ? s : "");
    g_free(s);
    return text;
}

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // The message is copied out and back in, so this floor carries the full size in both
    // directions.
    reply_text(reply, value, text_of(value));
    // TRUE tells WebKit that the handler takes care of the reply.
    return TRUE;
}
gboolean on_ack(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // The text is copied out as in `on_echo` but not parsed. The reply depends on its length, so
    // the copy is really used: 200 bytes give revision 6.
    std::string text = text_of(value);
    reply_text(reply, value, R"({"ok":true,"data":{"revision":)" + std::to_string(text.size() % 97) + "}}");
    return TRUE;
}
gboolean on_probe(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // The channel carries the bare command name, not JSON. Any text other than the reset name
    // counts as a read, and the page turns the returned string into a number.
    if (text_of(value) == "bench_probe_reset") {
        reset_probe();
        reply_text(reply, value, "0");
    } else {
        reply_text(reply, value, std::to_string(read_probe_ms()));
    }
    return TRUE;
}
gboolean on_report(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // Stored before the loop is told to quit, because `run_floor` prints it as soon as `gtk_main`
    // returns.
    g_floor_result = text_of(value);
    reply_text(reply, value, "0");
    gtk_main_quit();
    return TRUE;
}

int run_floor() {
    gtk_init(nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::pair<const char*, GCallback> handlers[] = {{"echo", G_CALLBACK(on_echo)},
                                                    {"ack", G_CALLBACK(on_ack)},
                                                    {"probe", G_CALLBACK(on_probe)},
                                                    {"report", G_CALLBACK(on_report)}};
    for (auto [name, callback] : handlers) {
        // The handler is connected before the channel is registered, so no message can arrive
        // without a receiver. The channel name is the signal's detail, which keeps the four
        // callbacks apart.
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + name).c_str(), callback, nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    // Both scripts sit inline in one element, `measure_script` first because the second calls it.
    // Neither may contain a closing script tag, which would cut the script short.
    std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><script>") + measure_script +
                       floor_script + "</script></head><body>floor</body></html>";
    webkit_web_view_load_html(view, html.c_str(), "https://floor.invalid/");
    // Attached before the loop starts; the first tick comes once `gtk_main` runs.
    start_probe();
    gtk_main();
    // `child_output` in the parent process searches for this marker. The result fits on one line
    // because JSON escapes line breaks within strings.
    std::printf("RESULT %s\n", g_floor_result.c_str());
    return 0;
}

// ---- the host: the real desktop host and bridge, commands answered like the task pool ----

int run_host() {
    // The strings and the table are static, so the bytes stay in place for the whole run. The
    // table is declared after the strings it was filled from and is therefore destroyed before
    // them.
    static std::string stored_page = qh::bench::brotli_compress(host_page);
    static std::string script = std::string(measure_script) + host_script;
    static std::string stored_script = qh::bench::brotli_compress(script);
    static qh::host::AssetTable table;
    // The stored bytes are compressed, and the size passed along is that of the plain text.
    table.add("/index.html", stored_page, std::strlen(host_page));
    table.add("/bench.js", stored_script, script.size());

    qh::host::SerialWorker worker("bench-worker");
    std::string result;
    qh::host::DesktopOptions options;
    options.assets = &table;
    options.single_instance = false;
    // Returns true when it takes a command, whether the reply is sent at once or later from
    // another thread, and false for any other name. Capturing by reference works because `worker`
    // and `result` live until after `run_desktop` has returned.
    options.commands = [&](const std::string& name, nlohmann::json args, qh::Responder respond) {
        if (name == "bench_save") {
            // What a save's worker sees: the parsed input, answered with the new revision.
            worker.post([respond, args = std::move(args)] {
                // Borrows the string inside the parsed arguments instead of copying up to 3 MB.
                // The access throws if the member is not a string.
                std::size_t size = args["input"]["contentJson"].get_ref<const std::string&>().size();
                respond(qh::Reply {true, {{"revision", size % 97}}});
            });
            return true;
        }
        if (name == "bench_probe_reset") {
            // The probe belongs to the main thread, so reset and read are carried there, whatever
            // thread the command arrives on.
            qh::host::run_on_main([respond] {
                reset_probe();
                respond(qh::Reply {true, 0});
            });
            return true;
        }
        if (name == "bench_probe_read") {
            qh::host::run_on_main([respond] { respond(qh::Reply {true, read_probe_ms()}); });
            return true;
        }
        if (name == "bench_report") {
            result = args["results"].dump();
            respond(qh::Reply {true, nullptr});
            return true;
        }
        return false;
    };
    qh::host::run_on_main(start_probe);
    int rc = qh::host::run_desktop(std::move(options));
    // If the page never reported, the marker stands alone. The parent then fails to parse the
    // empty rest and skips this run.
    std::printf("RESULT %s\n", result.c_str());
    return rc;
}

// ---- the rounds ----
double median(std::vector<double> v) {
    // Works on its own copy, so sorting leaves the caller's samples alone. An even count yields
    // the upper of the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string child_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    // The last marker wins, so other output before it does no harm. From "x\nRESULT {}\n" the
    // marker is found at 2 and the newline at 11, which leaves the two characters "{}". Without a
    // newline the length becomes huge and `substr` stops at the end of the text.
    std::size_t at = out.rfind("RESULT ");
    return at == std::string::npos ? std::string() : out.substr(at + 7, out.find('\n', at) - at - 7);
}

}  // namespace

int main(int argc, char** argv) {
    // The program plays two roles. Called with a mode, it measures one side in a fresh process and
    // prints the result; called without, it is the parent that starts those processes and gathers
    // their figures.
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--floor" || mode == "--host") {
        char tmpl[] = "/tmp/qh-bench-XXXXXX";
        // The child gets an empty home of its own, so it neither reads nor changes the user's
        // data. The variables must be set before GTK starts, since GLib remembers these folders
        // after first use.
        fs::path home = mkdtemp(tmpl);
        for (const char* sub : {"data", "config", "cache", "runtime"}) fs::create_directories(home / sub);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        int rc = mode == "--floor" ? run_floor() : run_host();
        fs::remove_all(home);
        return rc;
    }
    // Text that is not a number reads as 0 and is raised to 1 round; no argument means 3.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Resolved here because the command goes through a shell, where the same link would name the
    // shell's own program.
    std::string self = fs::canonical("/proc/self/exe").string();
    std::map<std::string, std::map<std::string, std::vector<double>>> all;  // variant -> figure -> samples
    for (int r = 0; r < rounds; ++r)
        for (const char* which : {"--floor", "--host"}) {
            std::string text = child_output("'" + self + "' " + which + " 2>/dev/null");
            // Parsing without exceptions: broken or empty text yields a discarded value, which is
            // not an object and is caught by the next test.
            nlohmann::json results = nlohmann::json::parse(text, nullptr, false);
            if (!results.is_object()) {
                std::fprintf(stderr, "round %d %s: no result\n", r + 1, which);
                continue;
            }
            // Samples of all rounds are pooled: after three complete rounds `all["host"]["trips"]`
            // holds 90 values and each list of gaps 45.
            for (auto& [variant, figures] : results.items())
                for (auto& [figure, samples] : figures.items())
                    for (double s : samples) all[variant][figure].push_back(s);
        }
    // The lookup creates what it does not find, so a variant without samples reads as 0.
    auto m = [&](const char* variant, const char* figure) { return median(all[variant][figure]); };
    std::printf("Large page messages through the desktop host beside a raw WebKitGTK floor (%d rounds, medians)\n", rounds);
    std::printf("300 KB save, round trip:     host %.2f ms | floor echo %.2f ms (%.2fx) | floor ack %.2f ms (%.2fx)\n",
                m("host", "trips"), m("echo", "trips"), m("host", "trips") / m("echo", "trips"), m("ack", "trips"),
                m("host", "trips") / m("ack", "trips"));
    std::printf("3 MB message, round trip:    host %.2f ms | floor echo %.2f ms | floor ack %.2f ms\n",
                m("host", "largeTrips"), m("echo", "largeTrips"), m("ack", "largeTrips"));
    // The ack floor is the one subtracted because it receives the same large message and sends a
    // small reply, as the host does. A host gap of 12 ms beside 5 ms there prints as 7 ms.
    std::printf("3 MB message, longest main-loop gap: host %.2f ms | floor echo %.2f ms | floor ack %.2f ms "
                "(host beyond the ack floor: %.2f ms)\n",
                m("host", "gaps"), m("echo", "gaps"), m("ack", "gaps"), m("host", "gaps") - m("ack", "gaps"));
    return 0;
}
