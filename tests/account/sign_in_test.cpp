// The browser sign-in against the loopback fake service; the test plays the browser.
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "account/login.hpp"
#include "account_fixture.hpp"
#include "commands/account.hpp"

namespace qh {
namespace {

// Tests compare this text with the listener's whole raw answer, so header order, casing and the
// closing blank line are all part of the check.
const std::string not_found_answer =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
const std::string bad_request_answer =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";

// Builds the redirect that a browser gets at the end of a sign-in. The tests pass the done page's
// address, bare for success or with "?cancelled=1" or "?failed=1" behind it.
std::string see_other(const std::string& location) {
    return "HTTP/1.1 303 See Other\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

int port_of(const std::string& url) { return std::stoi(test::query_member(url, "port")); }

// Runs each sign-in on a second thread while the test thread plays the browser. Members are built
// in declaration order, and env needs service and store to exist before it. The running sign-in
// uses host and cancel by reference. The futures are local to the test bodies, so they end before
// the fixture does, even when an ASSERT leaves a test early: the destructor of a future from
// std::async waits for its thread.
class SignInTest : public ::testing::Test {
protected:
    // Starts run_sign_in with the fixture's state unless a test brings its own. The lambda holds a
    // copy of the shared pointer, so such a state lives as long as the thread needs it.
    std::future<Result<account::AccountUser>> start(account::CallbackTimes times = {}, std::shared_ptr<state::AppState> state = nullptr) {
        if (!state) state = env.state;
        // launch::async forces a real thread. A deferred task would start only at get(), and the
        // test would wait before that for a URL that nobody has produced.
        return std::async(std::launch::async,
                          [this, times, state] { return commands::run_sign_in(*state, &host, cancel, times); });
    }
    std::string done() const { return service.base() + "/desktop-login/done"; }
    // Asks the sign-in page for the callback address (with a fresh code) without following it.
    std::string callback_target(const std::string& url) {
        // Plays half of the browser's part: it loads the page, reads the redirect and leaves the
        // callback unvisited, so that the test can send that request itself, altered or at a later
        // moment.
        account::HttpRequest page;
        page.url = url;
        auto outcome = account::HttpClient("Browser").send(page);
        std::string location = *std::get<account::HttpResponse>(outcome).header("Location");
        // Drops scheme, host and port. A Location ending in "/callback?x=1" yields
        // "/callback?x=1", the form a raw request line needs.
        return location.substr(location.find("/callback"));
    }

    test::FakeService service {"/pre"};
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    test::AccountEnv env {store, service.base()};
    test::RecordingHost host;
    // Shared with the sign-in thread, hence atomic. Setting it to true ends the wait for the
    // browser.
    std::atomic<bool> cancel {false};
};

TEST_F(SignInTest, SignsInThroughTheLoopbackCallback) {
    auto running = start();
    // The URL carries the listener's port, the state and the challenge, so nothing can be sent to
    // the listener before it has arrived.
    std::string url = test::wait_for_sign_in_url(host);
    ASSERT_TRUE(url.starts_with(service.base() + "/desktop-login?port=")) << url;
    std::string state = test::query_member(url, "state");
    // 22 characters are what 16 bytes come to in unpadded base64url: 128 bits at 6 per character,
    // rounded up.
    EXPECT_EQ(state.size(), 22u);
    // A SHA-256 digest has 256 bits, which at 6 bits per character round up to 43.
    EXPECT_EQ(test::query_member(url, "challenge").size(), 43u);
    int port = port_of(url);

    // A page icon request and a wrong state are answered and waited past.
    EXPECT_EQ(test::raw_exchange(port, {"GET /favicon.ico HTTP/1.1\r\n\r\n"}), not_found_answer);
    // A wrong state and, in the next request, a missing one get the same 400. Neither ends the
    // sign-in, so a stray request cannot use up the real browser's turn.
    EXPECT_EQ(test::raw_exchange(port, {"GET /callback?state=wrong&code=x HTTP/1.1\r\n\r\n"}), bad_request_answer);
    EXPECT_EQ(test::raw_exchange(port, {"GET /callback?code=x HTTP/1.1\r\n\r\n"}), bad_request_answer);
    // A connection that closes without a request line gets no answer.
    EXPECT_EQ(test::raw_exchange(port, {"GET\r\n\r\n"}), "");

    // The browser's answer depends on how the token exchange went, as the failing cases further
    // down show, so a plain done page here already means that the exchange worked.
    EXPECT_EQ(test::play_browser(url), see_other(done()));
    auto result = running.get();
    ASSERT_TRUE(result) << debug_app_error(result.error());
    account::AccountUser expected {"user-1", "Alex Autorin", "alex@example.invalid"};
    EXPECT_EQ(*result, expected);
    // Compares the profile byte for byte: two-space indent, this key order and no newline at the
    // end.
    EXPECT_EQ(test::read_file(env.library / "account.json"),
              "{\n  \"id\": \"user-1\",\n  \"name\": \"Alex Autorin\",\n  \"email\": \"alex@example.invalid\"\n}");
    // One entry and no more: the session goes to the credential store, while the profile file
    // above holds just id, name and email.
    ASSERT_EQ(store->items.size(), 1u);
    EXPECT_EQ(store->items.begin()->first, account::session_entry().service + "/account-session");
    EXPECT_TRUE(host.opened().empty());  // QUILLHAVEN_NO_BROWSER

    // Entry 0 is the browser's page load and entry 1 the token exchange. The raw requests above
    // went to the listener, not to the service, and do not shift the index.
    auto exchange = service.requests()[1];
    EXPECT_EQ(exchange["path"], "/api/desktop/token");
    EXPECT_EQ(exchange["headers"]["user-agent"], "Quillhaven/0.6.0 (Linux)");
    auto body = nlohmann::json::parse(exchange["body"].get<std::string>());
    // Ties both ends of PKCE together: the verifier sent in the exchange must hash to the
    // challenge that the browser carried in the URL.
    EXPECT_EQ(account::pkce_challenge(body["verifier"].get<std::string>()), test::query_member(url, "challenge"));

    // The listener is gone.
    EXPECT_THROW(test::raw_exchange(port, {"GET /callback HTTP/1.1\r\n\r\n"}), std::runtime_error);
}

TEST_F(SignInTest, ARequestLineInPiecesWithAnEncodedStateIsRead) {
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    std::string target = callback_target(url);
    std::string state = test::query_member(url, "state");
    std::string encoded;
    // Writes each character as a percent escape, for example "A" as "%41". The listener has to
    // decode the value before comparing it with the state it handed out.
    for (unsigned char c : state) {
        // Room for the percent sign, two hex digits and the terminating null, exactly four bytes.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
    }
    // Relies on the state standing in the target unescaped. Otherwise find gives npos and replace
    // throws.
    auto at = target.find(state);
    target.replace(at, state.size(), encoded);
    std::string line = "GET " + target + " HTTP/1.1\r\n\r\n";
    // "GET /callback" has 13 characters, so the cut after 20 falls inside the query. The listener
    // must go on reading until the request line is complete instead of judging the first piece.
    std::string answer = test::raw_exchange(port_of(url), {line.substr(0, 20), line.substr(20)});
    EXPECT_EQ(answer, see_other(done()));
    EXPECT_TRUE(running.get());
}

TEST_F(SignInTest, AnIdleConnectionIsClosedAndTheSignInGoesOn) {
    account::CallbackTimes times;
    // Limits how long a connection may stay silent. It has to exceed the 150 ms sleep below, so
    // that the idle connection is still open when the browser arrives.
    times.receive = std::chrono::milliseconds(300);
    auto running = start(times);
    std::string url = test::wait_for_sign_in_url(host);
    int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_of(url)));
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // accepted before the browser comes
    EXPECT_EQ(test::play_browser(url), see_other(done()));
    char c;
    // 0 means the peer closed in an orderly way. A stray answer would give 1, a reset connection
    // -1.
    EXPECT_EQ(recv(idle, &c, 1, 0), 0);  // closed without an answer
    close(idle);
    EXPECT_TRUE(running.get());
}

TEST_F(SignInTest, TheBrowserComingBackWithoutACodeCancels) {
    // Set before the browser loads the page, so that the page sends it back without a code.
    service.control("login", {{"mode", "cancel"}});
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    // A cancelled sign-in still redirects the browser to the done page, and the query tells that
    // page what happened.
    EXPECT_EQ(test::play_browser(url), see_other(done() + "?cancelled=1"));
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::cancelled("Die Anmeldung wurde im Browser abgebrochen."));
    EXPECT_TRUE(store->items.empty());
    EXPECT_FALSE(std::filesystem::exists(env.library / "account.json"));
}

TEST_F(SignInTest, AnEmptyCodeCancelsToo) {
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    // The state is right and the code is present but empty. This ends the sign-in as cancelled,
    // unlike a wrong state, which is answered with 400 and waited past.
    std::string line = "GET /callback?state=" + test::query_member(url, "state") + "&code= HTTP/1.1\r\n\r\n";
    EXPECT_EQ(test::raw_exchange(port_of(url), {line}), see_other(done() + "?cancelled=1"));
    EXPECT_EQ(running.get().error().kind(), ErrorKind::Cancelled);
}

TEST_F(SignInTest, FailedExchangesSendTheBrowserToTheFailedPage) {
    struct Case {
        std::string name;
        // What the service answers to the token exchange. The path is the same for all cases and
        // is added in the loop.
        nlohmann::json rule;
        AppError expected;
    };
    // Two refusals share one text, an outage has its own, and a 200 with an unusable body is an
    // internal error naming the field. A repeated key is refused too, rather than letting the last
    // one win.
    const std::vector<Case> cases = {
        {"refused", {{"status", 401}, {"body", "{}"}},
         AppError::unauthorized("Der Server hat die Anmeldung nicht angenommen. Bitte versuch es noch einmal.")},
        {"bad request", {{"status", 400}, {"body", ""}},
         AppError::unauthorized("Der Server hat die Anmeldung nicht angenommen. Bitte versuch es noch einmal.")},
        {"outage", {{"status", 503}, {"body", ""}},
         AppError::unavailable("Der Quillhaven-Server ist gerade nicht erreichbar.")},
        {"no user", {{"status", 200}, {"body", R"({"token":"t"})"}},
         AppError::internal("Antwort des Servers: missing field `user`")},
        {"user without email", {{"status", 200}, {"body", R"({"token":"t","user":{"id":"u","name":"n"}})"}},
         AppError::internal("Antwort des Servers: field `user`: missing field `email`")},
        {"token twice", {{"status", 200}, {"body", R"({"token":"t","token":"u","user":{"id":"u","name":"n","email":"e"}})"}},
         AppError::internal("Antwort des Servers: duplicate field `token`")},
    };
    // An existing profile makes damage visible: a failed sign-in may neither overwrite nor delete
    // it.
    test::write_file(env.library / "account.json", "keep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        nlohmann::json rule = c.rule;
        rule["path"] = "/api/desktop/token";
        service.control("fail", rule);
        // Without this, the wait below would find the URL of the previous round, whose listener is
        // already closed.
        host.clear_events();
        auto running = start();
        std::string url = test::wait_for_sign_in_url(host);
        EXPECT_EQ(test::play_browser(url), see_other(done() + "?failed=1"));
        auto result = running.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_TRUE(store->items.empty());
        EXPECT_EQ(test::read_file(env.library / "account.json"), "keep");
    }
    // Not JSON at all: the reader's own words.
    service.control("reset");
    service.control("fail", {{"path", "/api/desktop/token"}, {"status", 200}, {"body", "<html>"}});
    auto running = start();
    // The last case's URL is still among the host's events, so this waits for the second one.
    EXPECT_EQ(test::play_browser(test::wait_for_sign_in_url(host, 2)), see_other(done() + "?failed=1"));
    auto result = running.get();
    ASSERT_FALSE(result);
    // Pins just the beginning, since the rest is the JSON library's wording.
    EXPECT_TRUE(result.error().message().starts_with("Antwort des Servers: [json.exception.parse_error"))
        << result.error().message();
}

TEST_F(SignInTest, AnUnreachableServiceIsNetwork) {
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    // Fetched while the service still runs, so the failure can come only from the exchange.
    std::string target = callback_target(url);
    // The service goes away between the page and the exchange.
    int closed_port = 0;
    {
        // Binding a listener yields a port that was free. It is closed again at the end of the
        // block, so a connection to that port is refused.
        auto spare = account::bind_callback_listener();
        ASSERT_TRUE(spare);
        closed_port = spare->port;
    }
    // Takes effect in the middle of a running sign-in, because the exchange looks up the service
    // address when it is made, not when the sign-in starts.
    setenv("QUILLHAVEN_API", ("http://127.0.0.1:" + std::to_string(closed_port)).c_str(), 1);
    test::LogCapture log;
    std::string answer = test::raw_exchange(port_of(url), {"GET " + target + " HTTP/1.1\r\n\r\n"});
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::network("Der Quillhaven-Server ist gerade nicht erreichbar."));
    EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
    // Checks the query alone, as the service address has changed since the sign-in began.
    EXPECT_NE(answer.find("?failed=1"), std::string::npos);
}

TEST_F(SignInTest, AProfileThatCannotBeWrittenLeavesNoSessionBehind) {
    // A regular file in the place of the library directory makes writes below it fail, whatever
    // rights the test runs with.
    test::write_file(env.library / "file", "x");
    auto broken = test::make_app_state(env.library / "file");
    auto running = start({}, broken);
    EXPECT_EQ(test::play_browser(test::wait_for_sign_in_url(host)), see_other(done() + "?failed=1"));
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_TRUE(result.error().message().starts_with("Dateisystem: ")) << result.error().message();
    // The exchange succeeded and delivered a token, yet it must not stay in the store without a
    // profile beside it.
    EXPECT_TRUE(store->items.empty());
}

TEST_F(SignInTest, AStoreThatRefusesFailsTheSignIn) {
    store->fail_with = "Der Schlüsselbund ist gesperrt";
    auto running = start();
    EXPECT_EQ(test::play_browser(test::wait_for_sign_in_url(host)), see_other(done() + "?failed=1"));
    EXPECT_EQ(running.get().error(), AppError::internal("Anmeldeinformationsspeicher: Der Schlüsselbund ist gesperrt"));
    // The counterpart of the test above: a session that cannot be stored leaves no profile either.
    // Both exist after a sign-in, or neither.
    EXPECT_FALSE(std::filesystem::exists(env.library / "account.json"));
}

TEST_F(SignInTest, CancellingStopsTheWaitAndClosesTheListener) {
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    // Set after the URL has arrived, so the listener is already open and there is a wait to stop.
    cancel.store(true);
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::cancelled("Die Anmeldung wurde abgebrochen."));
    EXPECT_THROW(test::raw_exchange(port_of(url), {"GET / HTTP/1.1\r\n\r\n"}), std::runtime_error);
}

TEST_F(SignInTest, TheDeadlineEndsTheWait) {
    account::CallbackTimes times;
    // Nobody visits the URL here, so get() returns only because the sign-in gives up by itself
    // after 200 ms.
    times.deadline = std::chrono::milliseconds(200);
    auto result = start(times).get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::cancelled("Die Anmeldung hat zu lange gedauert. Bitte starte sie noch einmal."));
}

TEST_F(SignInTest, OpensTheBrowserUnlessToldNotTo) {
    unsetenv("QUILLHAVEN_NO_BROWSER");
    // A browser that fails to open costs a warning, not the sign-in. The URL still reaches the
    // host, so the user can open it by hand.
    host.open_fails_with = "kein Browser";
    test::LogCapture log;
    auto running = start();
    std::string url = test::wait_for_sign_in_url(host);
    EXPECT_EQ(test::play_browser(url), see_other(done()));
    EXPECT_TRUE(running.get());
    ASSERT_EQ(host.opened().size(), 1u);
    EXPECT_EQ(host.opened()[0], url);
    EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::commands::account", "Browser für die Anmeldung nicht geöffnet: kein Browser"));

    // The empty value counts as set.
    setenv("QUILLHAVEN_NO_BROWSER", "", 1);
    auto second = start();
    // The events were not cleared, so the second sign-in's URL is the second one the host has
    // seen.
    EXPECT_EQ(test::play_browser(test::wait_for_sign_in_url(host, 2)), see_other(done()));
    EXPECT_TRUE(second.get());
    // Still the one opening from the first sign-in.
    EXPECT_EQ(host.opened().size(), 1u);
}

}  // namespace
}  // namespace qh
