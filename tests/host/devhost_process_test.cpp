// The dev host as a real process on loopback: the key, the page with policy and bridge,
// a command round trip and an event.
#include <chrono>
#include <cstdio>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/hostile_arguments.hpp"

namespace {

struct Response {
    long status {0};
    std::string body;
    std::string headers;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

Response request(const std::string& url, const std::string& key_header = {}, const std::string* post = nullptr) {
    CURL* curl = curl_easy_init();
    Response r;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_slist* headers = nullptr;
    if (!key_header.empty()) headers = curl_slist_append(headers, ("X-Quillhaven-Key: " + key_header).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->size()));
    }
    curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

class DevHostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            setenv("SCREENPLAY_LIBRARY_DIR", library.path().c_str(), 1);
            execl(QH_DEVHOST_BINARY, QH_DEVHOST_BINARY, nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512] = {0};
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        fclose(f);
        url = line;
        while (!url.empty() && url.back() == '\n') url.pop_back();
        auto at = url.find("/?key=");
        ASSERT_NE(at, std::string::npos) << url;
        base = url.substr(0, at);
        key = url.substr(at + 6);
    }
    void TearDown() override {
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
        std::string body = R"({"cmd":")" + cmd + R"(","args":)" + args_text + R"(,"key":")" + key + R"("})";
        return request(base + "/__quillhaven/invoke", key, &body).body;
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

TEST_F(DevHostProcess, CommandsAndEventsRoundTrip) {
    EXPECT_EQ(invoke("plugin:app|version"), R"({"ok":true,"data":"0.6.0"})");
    EXPECT_EQ(invoke("plugin:window|set_size"), R"({"ok":false,"error":"Command plugin:window|set_size not allowed by ACL"})");
    EXPECT_EQ(invoke("App_info"), R"({"ok":false,"error":"Command App_info not found"})");
    std::string events;
    std::thread poll([&] { events = request(base + "/__quillhaven/events?after=0", key).body; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(invoke("plugin:event|emit", {{"event", "update://progress"}, {"payload", {{"downloaded", 5}}}}),
              R"({"ok":true,"data":null})");
    poll.join();
    auto batch = nlohmann::json::parse(events);
    EXPECT_EQ(batch["events"][0]["event"], "update://progress");
    EXPECT_EQ(batch["events"][0]["payload"]["downloaded"], 5);
}

TEST_F(DevHostProcess, HostileArgumentsAreRefusedAtOnceAndChangeNoFile) {
    ASSERT_EQ(invoke("settings_get_all"), R"({"ok":true,"data":{}})");
    const auto before = qh::test::folder_contents(library.path());
    for (const auto& c : qh::test::hostile_calls()) {
        auto start = std::chrono::steady_clock::now();
        auto reply = nlohmann::json::parse(invoke_text(c.command, c.args), nullptr, false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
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
        setenv("SCREENPLAY_LIBRARY_DIR", "/proc/self/status/library", 1);
        execl(QH_DEVHOST_BINARY, QH_DEVHOST_BINARY, nullptr);
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_NE(text.find("Failed to setup app: error encountered during setup hook: "), std::string::npos) << text;
}

}  // namespace
