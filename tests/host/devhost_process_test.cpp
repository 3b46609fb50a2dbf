// The dev host as a real process on loopback: the key, the page with policy and bridge,
// a command round trip and an event.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/hostile_arguments.hpp"

namespace {

// status stays 0 when no HTTP answer came, so a failed connection or an early timeout shows up as
// a mismatch in a test's status check.
struct Response {
    long status {0};
    std::string body;
    std::string headers;
};

// Serves for body and headers alike; out is the string to append to. libcurl passes text without a
// terminating zero and aborts the transfer if the returned count differs from size * n.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The headers Chromium adds to a request of the dev host's own page.
const std::vector<std::string> own_page_headers {"Sec-Fetch-Site: same-origin"};

// Sends a GET, or a POST when post is given. By default it passes as a request of the dev host's
// own page; an empty key_header sends no key header at all.
Response request(const std::string& url, const std::string& key_header = {}, const std::string* post = nullptr,
                 long timeout_s = 10, const std::vector<std::string>& browser_headers = own_page_headers) {
    CURL* curl = curl_easy_init();
    Response r;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
    curl_slist* headers = nullptr;
    if (!key_header.empty()) headers = curl_slist_append(headers, ("X-Quillhaven-Key: " + key_header).c_str());
    for (const std::string& header : browser_headers) headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (post) {
        // libcurl keeps only the pointer, so the body has to live until the transfer ends. The
        // explicit size lets the body hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

// Each test gets a process of its own with a fresh library folder, so what one test stores there
// does not reach the next. start() takes the address and the key from the first line the process
// prints; the other helpers need both.
class DevHostProcess : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // Starts the dev host; `descriptors` lowers its limit of open files.
    void start(rlim_t descriptors = 0) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            setenv("SCREENPLAY_LIBRARY_DIR", library.path().c_str(), 1);
            // A sanitizer build holds freed memory back for a while; a small hold lets the
            // peak show what the dev host itself keeps.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            std::string options = sanitizer && *sanitizer ? std::string(sanitizer) + ":" : std::string();
            setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=8").c_str(), 1);
            if (descriptors) {
                // Soft and hard limit are equal, so an unprivileged process cannot raise the limit
                // again. It survives exec, which is why it can be set here.
                rlimit limit {descriptors, descriptors};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            execl(QH_DEVHOST_BINARY, QH_DEVHOST_BINARY, nullptr);
            // Reached only when exec fails. _exit ends the child without running the test
            // program's exit handlers or flushing its copied buffers; the parent then gets end of
            // file instead of an address.
            _exit(127);
        }
        // The parent's copy of the write end has to go, or fgets would wait forever if the child
        // died without printing a line.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512] = {0};
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        fclose(f);
        url = line;
        while (!url.empty() && url.back() == '\n') url.pop_back();
        // What stands before "/?key=" becomes base, and what follows its 6 characters becomes the
        // key: "B/?key=abc" gives "B" and "abc".
        auto at = url.find("/?key=");
        ASSERT_NE(at, std::string::npos) << url;
        base = url.substr(0, at);
        key = url.substr(at + 6);
    }
    void TearDown() override {
        // pid starts at -1, and kill with -1 would signal every process the user may signal, so a
        // start that never forked must not get there.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    std::string invoke(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
        std::string body = nlohmann::json {{"cmd", cmd}, {"args", args}, {"key", key}}.dump();
        return request(base + "/__quillhaven/invoke", key, &body).body;
    }
    // The call's answer for an argument text sent byte for byte.
    std::string invoke_text(const std::string& cmd, const std::string& args_text) {
        // The argument text is pasted in, not parsed and dumped, so malformed JSON or duplicate
        // names reach the host untouched. The timeout is twice the refusal limit, so a slow answer
        // can still arrive and fail on the measured time.
        std::string body = R"({"cmd":")" + cmd + R"(","args":)" + args_text + R"(,"key":")" + key + R"("})";
        return request(base + "/__quillhaven/invoke", key, &body, 2 * qh::test::refusal_time_limit.count()).body;
    }
    qh::test::TempDir library {"devhost-library"};
    pid_t pid {-1};
    std::string url, base, key;
};

TEST_F(DevHostProcess, RequiresTheKeyOnEveryRequest) {
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));
    EXPECT_EQ(request(base + "/").status, 403);
    EXPECT_EQ(request(base + "/assets/x.js").status, 403);
    EXPECT_EQ(request(base + "/?key=" + key + "x").status, 403);
    std::string body = R"({"cmd":"plugin:app|version","args":{},"key":"x"})";
    EXPECT_EQ(request(base + "/__quillhaven/invoke", "", &body).status, 403);
}

// A TCP connection to the dev host's port.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` as it is and answers the status line of the reply ("" when none came).
std::string status_line(int port, const std::string& request) {
    int fd = connect_to(port);
    if (fd < 0) return "";
    (void)!write(fd, request.data(), request.size());
    std::string reply;
    char buffer[4096];
    ssize_t n;
    // One read may bring only part of the line, so it goes on until the line end shows up, the
    // connection closes or the receive time limit strikes.
    while (reply.find("\r\n") == std::string::npos && (n = read(fd, buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return reply.substr(0, reply.find("\r\n"));
}

int port_of(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

// VmHWM is the peak resident size; it does not fall when memory is freed, so a short spike stays
// visible. Returns KiB, or -1 when the line is not there.
long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// The key is compared exactly wherever it is presented, and the Host header must name the
// loopback address the dev host listens on.
TEST_F(DevHostProcess, AdmitsOnlyTheExactKeyForTheLoopbackHost) {
    const int port = port_of(base);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string what, target, headers;
        bool admitted;
    };
    // No case presents the key in more than one place, so a refusal cannot be covered by a correct
    // key elsewhere. The cookie name has to match as a whole: xqh_key ends in qh_key but is
    // another cookie.
    const std::vector<Case> cases {
        {"key in the address", "/?key=" + key, "", true},
        {"key in the header", "/", "X-Quillhaven-Key: " + key + "\r\n", true},
        {"key in the cookie", "/", "Cookie: a=1; qh_key=" + key + "; b=2\r\n", true},
        {"address: key with junk appended", "/?key=" + key + "00", "", false},
        {"address: key cut short", "/?key=" + key.substr(0, key.size() - 1), "", false},
        {"address: key in capitals", "/?key=" + std::string(key.size(), 'A'), "", false},
        {"header: key with junk appended", "/", "X-Quillhaven-Key: " + key + "x\r\n", false},
        {"header: empty", "/", "X-Quillhaven-Key: \r\n", false},
        {"cookie: key with junk appended", "/", "Cookie: qh_key=" + key + "junk\r\n", false},
        {"cookie: another cookie ending in the name", "/", "Cookie: xqh_key=" + key + "\r\n", false},
        {"cookie: the key as another cookie's value", "/", "Cookie: other=" + key + "\r\n", false},
    };
    for (const Case& c : cases) {
        std::string request = "GET " + c.target + " HTTP/1.1\r\nHost: " + host + "\r\n" + c.headers +
                              "Connection: close\r\n\r\n";
        EXPECT_EQ(status_line(port, request), c.admitted ? "HTTP/1.1 200 OK" : "HTTP/1.1 403 Forbidden") << c.what;
    }
    // The key is right in all of these, so only the Host value decides. The refused ones include a
    // wrong port, a missing port and the right address with more text after it.
    const std::vector<std::pair<std::string, bool>> hosts {
        {host, true},
        {"localhost:" + std::to_string(port), true},
        {"attacker.example:" + std::to_string(port), false},
        {"127.0.0.1." + std::to_string(port), false},
        {"127.0.0.1:" + std::to_string(port + 1), false},
        {"127.0.0.1", false},
        {"127.0.0.1:" + std::to_string(port) + ".attacker.example", false},
    };
    for (const auto& [name, admitted] : hosts) {
        std::string request = "GET /?key=" + key + " HTTP/1.1\r\nHost: " + name + "\r\nConnection: close\r\n\r\n";
        std::string status = status_line(port, request);
        if (admitted) EXPECT_EQ(status, "HTTP/1.1 200 OK") << name;
        else EXPECT_TRUE(status == "HTTP/1.1 403 Forbidden" || status == "HTTP/1.1 400 Bad Request") << name << ": " << status;
    }
}

// A 512 MB body without the key is refused without being kept in memory.
TEST_F(DevHostProcess, RefusesABodyWithoutTheKeyWithoutKeepingIt) {
    const int port = port_of(base);
    // 512u << 20 is 536870912 bytes. The head below announces that length but carries no key, so
    // the dev host can refuse before reading the body.
    constexpr std::size_t body_size = 512u << 20;
    const long peak_before = peak_resident_kib(pid);
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    std::string head = "POST /__quillhaven/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Length: " + std::to_string(body_size) + "\r\n\r\n";
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    std::string chunk(1u << 20, '{');
    for (std::size_t sent = 0; sent < body_size;) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; without it
        // SIGPIPE would end the test process. send may take less than a whole chunk, so the loop
        // counts n.
        ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;  // the dev host may close the connection early
        sent += static_cast<std::size_t>(n);
    }
    char buffer[256] = {0};
    ASSERT_GT(read(fd, buffer, sizeof buffer - 1), 0);
    close(fd);
    EXPECT_TRUE(std::string(buffer).starts_with("HTTP/1.1 403 Forbidden")) << buffer;
    // 64 * 1024 KiB is 64 MiB, an eighth of the body: room for ordinary buffers, but not for the
    // body itself.
    EXPECT_LT(peak_resident_kib(pid) - peak_before, 64 * 1024) << "KiB more at the peak than before the request";
    EXPECT_EQ(invoke("plugin:app|version"), R"({"ok":true,"data":"0.6.0"})");
}

// More idle connections than the dev host has descriptors neither keep the page out while
// they are open nor wedge the server after they have gone.
TEST_F(DevHostProcess, IdleConnectionsCannotUseUpItsDescriptors) {
    // start() sets the limit only for a new process, so the one from SetUp is stopped first. With
    // 256 descriptors against 300 connections, the dev host cannot hold all of them open at once.
    TearDown();
    start(256);
    const int port = port_of(base);
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        if (int fd = connect_to(port); fd >= 0) idle.push_back(fd);
    // The kernel can complete a connection before the dev host accepts it, so all 300 connects can
    // succeed despite the lower limit.
    EXPECT_EQ(idle.size(), 300u) << "connections accepted";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(request(url).status, 200) << "with the idle connections open";
    EXPECT_EQ(invoke("plugin:app|version"), R"({"ok":true,"data":"0.6.0"})");
    for (int fd : idle) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(request(url).status, 200) << "after they were closed";
}

TEST_F(DevHostProcess, ServesThePageWithPolicyAndBridge) {
    Response page = request(url);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'self'; script-src 'self' 'sha256-"), std::string::npos);
    EXPECT_NE(page.headers.find("Set-Cookie: qh_key=" + key), std::string::npos);
    EXPECT_NE(page.body.find("<script src=\"/__quillhaven/bridge.js\"></script>"), std::string::npos);
    Response bridge = request(base + "/__quillhaven/bridge.js", key);
    EXPECT_NE(bridge.body.find("isDesktopHost: true"), std::string::npos);
    EXPECT_NE(bridge.body.find(key), std::string::npos);
}

// A page on another loopback port is the same site: it gets the key cookie and may load the
// bridge script or post to the bridge. Only the dev host's own page is answered.
TEST_F(DevHostProcess, AnswersTheBridgeOnlyForItsOwnPage) {
    const std::string own = "Origin: " + base;
    // The port only has to differ from the dev host's own; 10 is used when that one is 9 itself.
    const std::string other = "Origin: http://127.0.0.1:" + std::to_string(port_of(base) == 9 ? 10 : 9);
    struct Case {
        std::vector<std::string> headers;
        bool answered;
    };
    // An answer needs Sec-Fetch-Site to be same-origin and Origin to be either absent or the dev
    // host's own. Same-origin with a foreign or null Origin is refused, and so is a request with
    // neither header.
    const Case cases[] {
        {{"Sec-Fetch-Site: same-origin"}, true},
        {{"Sec-Fetch-Site: same-origin", own}, true},
        {{"Sec-Fetch-Site: same-origin", other}, false},
        {{"Sec-Fetch-Site: same-origin", "Origin: null"}, false},
        {{"Sec-Fetch-Site: same-site", other}, false},
        {{"Sec-Fetch-Site: same-site"}, false},
        {{"Sec-Fetch-Site: cross-site"}, false},
        {{"Sec-Fetch-Site: none"}, false},
        {{}, false},
    };
    const std::string call = nlohmann::json {{"cmd", "settings_set"}, {"args", {{"key", "a.b"}, {"value", 1}}}, {"key", key}}.dump();
    for (const auto& c : cases) {
        std::string headers;
        for (const auto& h : c.headers) headers += h + "; ";
        const long expected = c.answered ? 200 : 403;
        Response script = request(base + "/__quillhaven/bridge.js", key, nullptr, 10, c.headers);
        EXPECT_EQ(script.status, expected) << headers;
        // The script contains the key, so a refusal has to leave it out of the body too, not just
        // show 403.
        EXPECT_EQ(script.body.find(key) != std::string::npos, c.answered) << headers;
        EXPECT_EQ(request(base + "/__quillhaven/invoke", key, &call, 10, c.headers).status, expected) << headers;
        // Asked only in refused cases, because an admitted poll can wait for an event, as the
        // round trip test uses.
        if (!c.answered) EXPECT_EQ(request(base + "/__quillhaven/events?after=0", key, nullptr, 10, c.headers).status, 403) << headers;
    }
    // the page itself is still opened from the address bar
    EXPECT_EQ(request(url, "", nullptr, 10, {"Sec-Fetch-Site: none"}).status, 200);
}

TEST_F(DevHostProcess, CommandsAndEventsRoundTrip) {
    EXPECT_EQ(invoke("plugin:app|version"), R"({"ok":true,"data":"0.6.0"})");
    EXPECT_EQ(invoke("plugin:window|set_size"), R"({"ok":false,"error":"Command plugin:window|set_size not allowed by ACL"})");
    EXPECT_EQ(invoke("App_info"), R"({"ok":false,"error":"Command App_info not found"})");
    std::string events;
    std::thread poll([&] { events = request(base + "/__quillhaven/events?after=0", key).body; });
    // Gives the poll time to arrive, so that the emit below finds it waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(invoke("plugin:event|emit", {{"event", "update://progress"}, {"payload", {{"downloaded", 5}}}}),
              R"({"ok":true,"data":null})");
    poll.join();
    auto batch = nlohmann::json::parse(events);
    EXPECT_EQ(batch["events"][0]["event"], "update://progress");
    EXPECT_EQ(batch["events"][0]["payload"]["downloaded"], 5);
}

TEST_F(DevHostProcess, HostileArgumentsAreRefusedAtOnceAndChangeNoFile) {
    // Empty settings are the starting point for the later checks. Asking first also means that any
    // file this call makes belongs to the snapshot.
    ASSERT_EQ(invoke("settings_get_all"), R"({"ok":true,"data":{}})");
    const auto before = qh::test::folder_contents(library.path());
    for (const auto& c : qh::test::hostile_calls()) {
        auto start = std::chrono::steady_clock::now();
        // With false as the last argument, a parse error gives a discarded value instead of an
        // exception; an empty reply from a dead or silent host is then caught by the is_object
        // check.
        auto reply = nlohmann::json::parse(invoke_text(c.command, c.args), nullptr, false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, qh::test::refusal_time_limit) << c.name;
        ASSERT_TRUE(reply.is_object()) << c.name << ": the host gave no answer";
        EXPECT_EQ(reply["ok"], false) << c.name;
        const auto& error = reply["error"];
        switch (c.refusal) {
        case qh::test::Refusal::Code:
            EXPECT_TRUE(error.is_object() && error.value("code", "") == c.code) << c.name << ": " << error.dump().substr(0, 200);
            break;
        case qh::test::Refusal::Text:
            EXPECT_TRUE(error.is_string() && error != "Invalid invoke message") << c.name << ": " << error.dump().substr(0, 200);
            break;
        case qh::test::Refusal::Unparsed:
            EXPECT_EQ(error, "Invalid invoke message") << c.name;
            break;
        }
        // Shows after each hostile call that the host still runs and that no setting was stored.
        EXPECT_EQ(invoke("settings_get_all"), R"({"ok":true,"data":{}})") << c.name << ": the host still answers";
        EXPECT_EQ(qh::test::folder_contents(library.path()), before) << c.name;
    }
}

}  // namespace

namespace {

// A setup hook that cannot create the library folder (its parent is a file) ends the start
// with exit code 101 and the start-failure text on standard error.
TEST(DevHostStart, AFailedSetupHookEndsWithExitCode101) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        // /proc/self/status is a file, so no folder can be created beneath it, even when the tests
        // run as root.
        setenv("SCREENPLAY_LIBRARY_DIR", "/proc/self/status/library", 1);
        execl(QH_DEVHOST_BINARY, QH_DEVHOST_BINARY, nullptr);
        // 127 keeps a failed exec apart from the expected 101.
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    // Waits only after the pipe has been read to its end; the other way round, a child with more
    // output than the pipe holds would block and never exit.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_NE(text.find("Failed to setup app: error encountered during setup hook: "), std::string::npos) << text;
}

}  // namespace
