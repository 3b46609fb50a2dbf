/*
 * Serves the interface to a browser over HTTP on the loopback address, with commands arriving as
 * POST requests and events delivered by long polling. Each request passes on_headers, which checks
 * host, key and origin, before on_request answers it from the bridge, the event queue or the asset
 * table. The state they share is reached through g_dev on the thread that runs the main loop;
 * emitted events and command replies are posted there with run_on_main. run_devhost builds the
 * plugins and the bridge, runs the setup hook and then listens, because the origin, the policy and
 * the host check need the port.
 */
#include "devhost.hpp"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <map>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/resource.h>

#include "bridge_script.hpp"
#include "config.hpp"
#include "crash_hook.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "main_thread.hpp"
#include "plugins.hpp"

namespace qh::host {

namespace fs = std::filesystem;

namespace {

constexpr const char* key_header = "X-Quillhaven-Key";
constexpr const char* key_cookie = "qh_key";

// A window that only remembers what it was told.
class DevWindow final : public WindowControl {
public:
    void show() override { m_visible = true; }
    void set_focus() override {}
    void unminimize() override {}
    void set_title(const std::string& title) override { m_title = title; }
    // No theme given counts as "light", so theme() always has a text to return.
    void set_theme(const std::optional<std::string>& theme) override { m_theme = theme.value_or("light"); }
    void destroy() override { log_info("app_lib::devhost", "Fenster geschlossen"); }
    bool is_visible() override { return m_visible; }
    std::string title() override { return m_title; }
    std::string theme() override { return m_theme; }
    // Focus follows visibility: once shown, the window reports itself focused.
    bool is_focused() override { return m_visible; }
    bool is_minimized() override { return false; }
    bool is_maximized() override { return false; }
    WindowSize inner_size() override { return {main_window_width, main_window_height}; }
    WindowSize outer_size() override { return {main_window_width, main_window_height}; }
    double scale_factor() override { return 1.0; }

private:
    bool m_visible {false};
    std::string m_title {std::string(main_window_title)};
    std::string m_theme {"light"};
};

// An event request that waits for news. It owns one reference to `message`, taken in on_request
// and given up in answer_polls or at shutdown.
struct PendingPoll {
    SoupServerMessage* message;
    std::uint64_t after;
};

class DevServices;

// Member order matters: the plugins are built from window, services and events, and the bridge
// from the plugins. Destruction runs in reverse, so the bridge goes first and nothing loses what
// it was built from.
struct DevHost {
    DevHostOptions options;
    std::string key;
    std::string origin;  // http://127.0.0.1:<port>
    std::string policy;
    ManagedState managed;
    EventRegistry events;
    DevWindow window;
    std::shared_ptr<DevServices> services;
    std::unique_ptr<CorePlugins> plugins;
    std::unique_ptr<Bridge> bridge;
    // Events are numbered; a poll answers every event after the number it names.
    std::deque<std::pair<std::uint64_t, std::string>> queue;
    // Starts at 1, so a poll that names 0 gets everything still queued.
    std::uint64_t next_event {1};
    std::vector<PendingPoll> polls;

    void answer_polls();
};

// Null before and after a run; tasks posted by emit check it, since they may be run late.
DevHost* g_dev = nullptr;

// An unset or empty variable gives no path, as if the dialog had been closed without a choice.
std::optional<fs::path> answer_from_env(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}

class DevServices final : public HostServices {
public:
    // The event is turned into text on the caller's thread, with invalid UTF-8 replaced instead of
    // throwing; numbering and queueing are left to the main thread.
    void emit(const std::string& event, const nlohmann::json& payload) override {
        std::string text = nlohmann::json {{"event", event}, {"payload", payload}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        run_on_main([text = std::move(text)] {
            if (!g_dev) return;
            // Numbers are given here, not at the call, so queue order and number order agree. At
            // most 1000 events are kept: after 1005 of them the queue holds 6 to 1005, and a poll
            // that names 2 continues at 6.
            g_dev->queue.emplace_back(g_dev->next_event++, text);
            while (g_dev->queue.size() > 1000) g_dev->queue.pop_front();
            g_dev->answer_polls();
        });
    }
    // Opens nothing: an accepted address is appended to the file named by the variable, or logged
    // when there is none.
    VoidResult open_url(const std::string& url) override {
        if (!url.starts_with("http://") && !url.starts_with("https://")) return AppError::invalid_input(url_refusal(url));
        if (const char* file = std::getenv("QUILLHAVEN_DEVHOST_OPEN_LOG"); file && *file) {
            std::ofstream out(file, std::ios::app);
            out << url << "\n";
        } else {
            log_info("app_lib::devhost", "Adresse geöffnet: " + url);
        }
        return {};
    }
    std::optional<fs::path> pick_open_file(const std::string&, const std::vector<FileFilter>&) override {
        return answer_from_env("QUILLHAVEN_DEVHOST_OPEN_FILE");
    }
    // Each save dialog's first folder is reported, one line each, to the file the tests name.
    std::optional<fs::path> pick_save_file(const std::string&, const std::string&, const std::vector<FileFilter>&,
                                           const fs::path& folder) override {
        // Written before the answer is looked up, so the folder is reported even when no file is
        // chosen.
        if (const char* file = std::getenv("QUILLHAVEN_DEVHOST_SAVE_FOLDER_LOG"); file && *file) {
            std::ofstream out(file, std::ios::app);
            out << folder.string() << "\n";
        }
        return answer_from_env("QUILLHAVEN_DEVHOST_SAVE_FILE");
    }
    void restart() override { log_info("app_lib::devhost", "Neustart angefordert"); }
};

// The body is copied, since callers pass temporaries that are gone before libsoup sends the
// answer.
void respond_text(SoupServerMessage* msg, guint status, const char* type, const std::string& body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// Answers the polls that have news and keeps the rest waiting. With events 4, 5 and 6 queued, a
// poll that names 4 gets 5 and 6 with `last` 6; one that names 6 stays. A client that names `last`
// next time misses nothing still queued and gets nothing twice.
void DevHost::answer_polls() {
    std::vector<PendingPoll> still;
    for (const PendingPoll& poll : polls) {
        nlohmann::json batch = nlohmann::json::array();
        std::uint64_t last = poll.after;
        for (const auto& [id, text] : queue)
            if (id > poll.after) {
                // The queued text has no number of its own, so it is parsed again to add the id.
                nlohmann::json e = nlohmann::json::parse(text);
                e["id"] = id;
                batch.push_back(e);
                last = id;
            }
        if (batch.empty()) {
            still.push_back(poll);
            continue;
        }
        respond_text(poll.message, 200, "application/json", nlohmann::json {{"last", last}, {"events", batch}}.dump());
        soup_server_message_unpause(poll.message);
        // Gives back the reference on_request took; the poll is not copied to `still`, so it is
        // not used again.
        g_object_unref(poll.message);
    }
    polls = std::move(still);
}

// Accepts the key from the query, the header or the cookie. A wrong value in one place does not
// refuse the request; the next place is still tried.
bool has_key(SoupServerMessage* msg, GHashTable* query) {
    const std::string& key = g_dev->key;
    if (query)
        if (auto* q = static_cast<const char*>(g_hash_table_lookup(query, "key")); q && same_key(q, key)) return true;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    if (const char* h = soup_message_headers_get_one(headers, key_header); h && same_key(h, key)) return true;
    // libsoup joins repeated Cookie headers with commas, hence the two separators below. "a=1;
    // qh_key=K" splits into "a=1" and " qh_key=K", and the space is trimmed before the comparison.
    if (const char* cookies = soup_message_headers_get_list(headers, "Cookie")) {
        std::string_view rest(cookies);
        // With the "=" included, a cookie named "qh_key2" does not match.
        const std::string name = std::string(key_cookie) + "=";
        while (!rest.empty()) {
            std::size_t end = rest.find_first_of(";,");
            std::string_view cookie = rest.substr(0, end);
            // After the last cookie `end` is npos; the rest becomes empty and the loop ends.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            while (cookie.starts_with(' ')) cookie.remove_prefix(1);
            while (cookie.ends_with(' ')) cookie.remove_suffix(1);
            if (cookie.starts_with(name) && same_key(cookie.substr(name.size()), key)) return true;
        }
    }
    return false;
}

// The page is only served under the loopback address it was given: a Host header naming any
// other name (a rebound DNS name, say) is refused.
bool names_loopback(SoupServerMessage* msg) {
    const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
    if (!host) return false;
    std::string_view name(host);
    std::string port = g_dev->origin.substr(g_dev->origin.rfind(':'));
    return name == "127.0.0.1" + port || name == "localhost" + port;
}

// The bridge script holds the key and the bridge's requests act on the library, so only the
// dev host's own page may make them. Browsers mark each request with Sec-Fetch-Site: a page on
// another loopback port is the same site (and gets the key cookie) but never the same origin.
bool from_own_page(SoupServerMessage* msg, std::string_view path) {
    // Other paths stay open to any page context, because an address typed into the browser is
    // marked "none", not "same-origin".
    if (!path.starts_with("/__quillhaven/")) return true;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const char* site = soup_message_headers_get_one(headers, "Sec-Fetch-Site");
    // A missing mark is refused too, so a client that does not send Sec-Fetch-Site cannot reach
    // the bridge.
    if (!site || std::string_view(site) != "same-origin") return false;
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    const char* host = soup_message_headers_get_one(headers, "Host");
    return !origin || (host && std::string_view(origin) == "http://" + std::string(host));
}

// Runs when a request's headers are in and before its body is read: a request without the
// key, for another host or for the bridge from another page is refused, and its body is
// passed over without being kept.
void on_headers(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer) {
    if (!names_loopback(msg) || !has_key(msg, query) || !from_own_page(msg, path ? path : "/")) {
        soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
        // The status set here ends the handling: libsoup does not call on_request for a message an
        // early handler has answered.
        respond_text(msg, 403, "text/plain", "forbidden");
    }
}

// ---- connections: a bounded number, idle ones closed ----
//
// Every connection counts from its acceptance. One that has no request in progress is idle;
// idle connections are closed after `idle_limit`, and when `limit` connections are open a new
// one closes the longest idle (or is closed itself when none is idle), so idle clients can
// neither use up the descriptors nor keep the page out.
class ConnectionGuard {
public:
    // The guard's own address goes to the signal and the timer, so it must stay where it was
    // built.
    ConnectionGuard(SoupServer* server, std::size_t limit, gint64 idle_limit_us)
        : m_limit(limit), m_idle_limit(idle_limit_us) {
        g_signal_connect(server, "request-started", G_CALLBACK(on_started), this);
        m_timer = g_timeout_add_seconds(1, on_tick, this);
    }
    ~ConnectionGuard() {
        g_source_remove(m_timer);
        for (auto& [socket, c] : m_open) g_object_weak_unref(G_OBJECT(socket), on_gone, this);
    }

private:
    struct Connection {
        gint64 since;  // of the last change between busy and idle
        bool busy {false};
        // Set once the socket is shut down; the entry itself stays until the socket object is
        // gone.
        bool closing {false};
    };

    static void on_started(SoupServer*, SoupServerMessage* msg, gpointer data) {
        auto* self = static_cast<ConnectionGuard*>(data);
        GSocket* socket = soup_server_message_get_socket(msg);
        if (!socket) return;
        // Connected before the check for a known socket: on a kept-alive connection each request
        // is a new message and needs its own handlers.
        g_signal_connect(msg, "got-headers", G_CALLBACK(on_busy), self);
        g_signal_connect(msg, "finished", G_CALLBACK(on_idle), self);
        if (self->m_open.contains(socket)) return;
        if (self->m_open.size() >= self->m_limit && !self->close_longest_idle()) {
            // A refused connection is not entered in the map, so mark ignores its later signals.
            g_socket_shutdown(socket, TRUE, TRUE, nullptr);
            return;
        }
        // Starts out idle, so a client that connects and never completes its headers is closed
        // after the idle limit as well.
        self->m_open[socket] = Connection {g_get_monotonic_time()};
        // Takes the entry out when the socket is destroyed, so the map holds no pointer to a dead
        // socket.
        g_object_weak_ref(G_OBJECT(socket), on_gone, self);
    }
    // A connection is busy from the end of a request's headers until the answer is finished. A
    // paused event poll therefore counts as busy and is not closed for idleness, however long it
    // waits.
    static void on_busy(SoupServerMessage* msg, gpointer data) { static_cast<ConnectionGuard*>(data)->mark(msg, true); }
    static void on_idle(SoupServerMessage* msg, gpointer data) { static_cast<ConnectionGuard*>(data)->mark(msg, false); }
    // The object is already being destroyed here; its pointer serves as a map key and is not
    // followed.
    static void on_gone(gpointer data, GObject* socket) {
        static_cast<ConnectionGuard*>(data)->m_open.erase(reinterpret_cast<GSocket*>(socket));
    }
    static gboolean on_tick(gpointer data) {
        auto* self = static_cast<ConnectionGuard*>(data);
        gint64 now = g_get_monotonic_time();
        // With one check a second, a connection goes between ten and about eleven seconds after it
        // fell idle. close leaves the map alone, so the loop may go on.
        for (auto& [socket, c] : self->m_open)
            if (!c.busy && !c.closing && now - c.since > self->m_idle_limit) close(socket, c);
        return G_SOURCE_CONTINUE;
    }

    void mark(SoupServerMessage* msg, bool busy) {
        GSocket* socket = soup_server_message_get_socket(msg);
        auto it = socket ? m_open.find(socket) : m_open.end();
        if (it == m_open.end()) return;
        it->second.busy = busy;
        // Restarted on both changes, so idle time counts from the end of the last answer, not from
        // its start.
        it->second.since = g_get_monotonic_time();
    }
    // Of two idle connections, since second 5 and since second 8, the first is closed. Those
    // already closing are passed over, or one connection would be taken as a free place twice.
    // False means that none was idle.
    bool close_longest_idle() {
        auto oldest = m_open.end();
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (!it->second.busy && !it->second.closing && (oldest == m_open.end() || it->second.since < oldest->second.since))
                oldest = it;
        if (oldest == m_open.end()) return false;
        close(oldest->first, oldest->second);
        return true;
    }
    // The server sees the end of the stream and drops the connection itself.
    static void close(GSocket* socket, Connection& c) {
        c.closing = true;
        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
    }

    std::size_t m_limit;
    gint64 m_idle_limit;
    guint m_timer {0};
    std::map<GSocket*, Connection> m_open;
};

// A quarter of the process's descriptors, at least 8 and at most 256.
std::size_t connection_limit() {
    rlimit limit {};
    // No readable limit, or none at all, gives the upper bound.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    // A limit of 1024 gives 256, 400 gives 100, and 20 gives 5, raised to 8.
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 8, 256);
}

// In microseconds, the unit of g_get_monotonic_time.
constexpr gint64 idle_connection_limit_us = 10 * G_USEC_PER_SEC;

// 127.0.0.1 at a free port, with a backlog long enough that a burst of connections is not
// held back by the kernel's retry delay.
bool listen_on_loopback(SoupServer* server, GError** error) {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
    if (!socket) return false;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free one; run_devhost reads it back from the server.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    // Must come before g_socket_listen, which is what applies it.
    g_socket_set_listen_backlog(socket, 1024);
    // Stops at the first step that fails, so `error` is set at most once.
    bool listening = g_socket_bind(socket, address, FALSE, error) && g_socket_listen(socket, error) &&
                     soup_server_listen_socket(server, socket, SoupServerListenOptions(0), error);
    g_object_unref(address);
    g_object_unref(loopback);
    g_object_unref(socket);
    return listening;
}

// Puts the bridge script first in the head, ahead of the page's own scripts, which then find it
// loaded. Without a literal "<head>" it goes before the whole document.
std::string inject_bridge(std::string html) {
    const std::string tag = "<script src=\"/__quillhaven/bridge.js\"></script>";
    std::size_t head = html.find("<head>");
    if (head == std::string::npos) return tag + html;
    // 6 is the length of "<head>".
    html.insert(head + 6, tag);
    return html;
}

void on_request(SoupServer*, SoupServerMessage* msg, const char* path_c, GHashTable* query, gpointer) {
    std::string path = path_c ? path_c : "/";
    SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(msg);
    // The opening address carries the key in its query. The cookie takes over from there, so the
    // page's later requests need not repeat it.
    if (query && g_hash_table_lookup(query, "key"))
        soup_message_headers_append(response_headers, "Set-Cookie",
                                    (std::string(key_cookie) + "=" + g_dev->key + "; Path=/; HttpOnly; SameSite=Strict").c_str());
    // The bridge script contains this run's key; a stored copy would hand an old key to a later
    // run.
    soup_message_headers_append(response_headers, "Cache-Control", "no-store");
    const char* method = soup_server_message_get_method(msg);

    if (path == "/__quillhaven/invoke") {
        if (std::string_view(method) != "POST") {
            respond_text(msg, 405, "text/plain", "POST only");
            return;
        }
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // Copied with its size, so zero bytes survive; an empty body may come with a null pointer.
        std::string message(data ? data : "", size);
        g_bytes_unref(bytes);
        // The reference keeps the message alive until the reply, and the pause keeps libsoup from
        // sending an answer before there is one.
        g_object_ref(msg);
        soup_server_message_pause(msg);
        CallOrigin origin {std::string(main_window_label), true};
        // The reply is posted to the main thread, where the message may be touched, whichever
        // thread produced it. The status is 200 for every reply; whether the command succeeded is
        // told in the body.
        g_dev->bridge->handle(message, origin, [msg](std::string reply) {
            run_on_main([msg, reply = std::move(reply)] {
                respond_text(msg, 200, "application/json", reply);
                soup_server_message_unpause(msg);
                g_object_unref(msg);
            });
        });
        return;
    }
    if (path == "/__quillhaven/events") {
        // A missing or unreadable number stays 0 and asks for all queued events.
        std::uint64_t after = 0;
        if (query)
            if (auto* a = static_cast<const char*>(g_hash_table_lookup(query, "after"))) after = std::strtoull(a, nullptr, 10);
        g_object_ref(msg);
        soup_server_message_pause(msg);
        g_dev->polls.push_back({msg, after});
        // Comes after the reference, the pause and the entry in `polls`, since it may answer at
        // once and undo all three. Otherwise the poll waits for the next emit.
        g_dev->answer_polls();
        return;
    }
    if (path == "/__quillhaven/bridge.js") {
        respond_text(msg, 200, "text/javascript", bridge_script(g_dev->key, "http"));
        return;
    }
    Result<AssetResponse> answer = serve(*g_dev->options.assets, path, g_dev->policy);
    if (!answer) {
        respond_text(msg, 500, "text/plain", answer.error().message());
        return;
    }
    // An answer with a policy is treated as a page: it gets the header and the bridge script.
    // Other assets go out unchanged.
    if (answer->content_security_policy) {
        soup_message_headers_append(response_headers, "Content-Security-Policy", answer->content_security_policy->c_str());
        answer->body = inject_bridge(std::move(answer->body));
    }
    respond_text(msg, 200, answer->content_type.c_str(), answer->body);
}

// The delivered policy, with the dev host's own origin added where the desktop lists its
// command channel (connect-src).
std::string devhost_policy(const std::string& origin) {
    std::string policy = content_security_policy();
    const std::string marker = "connect-src ";
    std::size_t at = policy.find(marker);
    if (at != std::string::npos) policy.insert(at + marker.size(), origin + " ");
    return policy;
}

}  // namespace

int run_devhost(DevHostOptions options) {
    install_crash_hook();
    // Standard output carries only the address; records go to standard error.
    set_log_sink([](LogLevel level, std::string_view target, std::string_view message) {
        std::string line = format_log_line(level, target, message) + "\n";
        // One call per line keeps records from different threads from mixing within a line.
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
    DevHost host;
    g_dev = &host;
    host.options = std::move(options);
    if (!host.options.assets) host.options.assets = &embedded_assets();
    host.key = make_hex_invoke_key();
    host.services = std::make_shared<DevServices>();
    host.plugins = std::make_unique<CorePlugins>(host.window, *host.services, host.events);
    host.bridge = std::make_unique<Bridge>(host.key, host.options.commands, *host.plugins);

    host.managed.manage<HostServices>(host.services);
    if (host.options.manage_start_state) host.options.manage_start_state(host.managed);
    if (host.options.setup) {
        // Runs to its end on this thread before the server listens, so no request can arrive ahead
        // of it. The fallback it is handed does nothing, as there is no real window to show.
        VoidResult setup = host.options.setup(host.managed, [] {});
        if (!setup) {
            report_crash("Failed to setup app: error encountered during setup hook: " + display_app_error(setup.error()));
            return 101;
        }
    }

    SoupServer* server = soup_server_new("server-header", "quillhaven-devhost", nullptr);
    GError* error = nullptr;
    if (!listen_on_loopback(server, &error)) {
        report_crash(std::string("Dev-Host konnte nicht lauschen: ") + (error ? error->message : ""));
        if (error) g_error_free(error);
        g_object_unref(server);
        return 101;
    }
    GSList* uris = soup_server_get_uris(server);
    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // Set before the loop runs, because the host check takes the port from it and the policy names
    // it.
    host.origin = "http://127.0.0.1:" + std::to_string(port);
    host.policy = devhost_policy(host.origin);
    // The null path makes both handlers cover every address.
    soup_server_add_early_handler(server, nullptr, on_headers, nullptr, nullptr);
    soup_server_add_handler(server, nullptr, on_request, nullptr, nullptr);
    auto guard = std::make_unique<ConnectionGuard>(server, connection_limit(), idle_connection_limit_us);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    // Told once the socket listens, so the address can be opened straight away. The key is in it
    // because a browser's first request has neither cookie nor header.
    if (host.options.on_listening) host.options.on_listening(host.origin + "/?key=" + host.key);
    g_main_loop_run(loop);

    // Polls still waiting get no answer; their references are given back here.
    for (const PendingPoll& poll : host.polls) g_object_unref(poll.message);
    host.polls.clear();
    guard.reset();
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_loop_unref(loop);
    // `host` lives in this function, so running work must end before it returns; if it does not,
    // the process ends here instead.
    if (host.options.finish_work && !host.options.finish_work()) end_under_running_work(0);
    g_dev = nullptr;
    return 0;
}

}  // namespace qh::host
