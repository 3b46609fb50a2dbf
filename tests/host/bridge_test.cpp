// The bridge protocol: envelopes, the key, routing, refusal texts and the reply shape.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bridge.hpp"
#include "plugins.hpp"
#include "support/recording_host.hpp"

namespace qh::host {
namespace {

// The state-changing calls are written to calls in the order they arrive; the getters leave no
// entry. A test can therefore compare the whole list and also catch a call that should not have
// happened.
class RecordingWindow final : public WindowControl {
public:
    void show() override { calls.push_back("show"); visible = true; }
    void set_focus() override { calls.push_back("set_focus"); }
    void unminimize() override { calls.push_back("unminimize"); }
    void set_title(const std::string& t) override { calls.push_back("set_title " + t); }
    void set_theme(const std::optional<std::string>& t) override { calls.push_back("set_theme " + t.value_or("null")); }
    void destroy() override { calls.push_back("destroy"); }
    bool is_visible() override { return visible; }
    std::string title() override { return "Quillhaven"; }
    std::string theme() override { return "dark"; }
    bool is_focused() override { return false; }
    bool is_minimized() override { return false; }
    bool is_maximized() override { return false; }
    WindowSize inner_size() override { return {1440, 900}; }
    WindowSize outer_size() override { return {1440, 900}; }
    double scale_factor() override { return 1; }
    std::vector<std::string> calls;
    bool visible {false};
};

class BridgeTest : public ::testing::Test {
protected:
    // A dispatcher that knows "app_info" and answers it from another thread, like a task.
    CommandHandler commands = [this](const std::string& name, nlohmann::json args, Responder respond) {
        dispatched.push_back(name);
        if (name == "fails") {
            respond(Reply {false, {{"code", "not_found"}, {"message", "Projekt nicht gefunden"}}});
            return true;
        }
        if (name == "ready") {
            // The text is already JSON with its own escapes, so the bridge has to copy it as it
            // stands; quoting it again would turn the array into a string.
            respond(Reply::ready(R"([{"id":"a","title":"Ü \"x\""}])"));
            return true;
        }
        // False without a call to respond means the name is unknown, and the bridge then has to
        // answer by itself. The name is already in dispatched at this point.
        if (name != "app_info") return false;
        // The thread copies respond and args, and the join makes the answer arrive before the
        // dispatcher returns. call() depends on that, since it reads its reply as soon as handle
        // returns.
        std::thread([respond, args] { respond(Reply {true, {{"echo", args}}}); }).join();
        return true;
    };

    // Sends one raw message and parses the one reply. The callback writes to locals by reference,
    // so the reply has to arrive before handle returns; a later one would write to variables that
    // no longer exist.
    nlohmann::json call(const std::string& message, CallOrigin origin = {"main", true}) {
        std::string reply;
        int replies = 0;
        bridge.handle(message, origin, [&](std::string r) {
            reply = std::move(r);
            ++replies;
        });
        // Catches silence as well as a second answer, which the reply text alone would not show.
        // With no reply, the parse below throws on the empty text.
        EXPECT_EQ(replies, 1) << message;
        return nlohmann::json::parse(reply);
    }

    nlohmann::json invoke(const std::string& cmd, nlohmann::json args = nlohmann::json::object(),
                          CallOrigin origin = {"main", true}) {
        return call(nlohmann::json {{"cmd", cmd}, {"args", args}, {"key", key}}.dump(), origin);
    }

    // Members are built in this order and destroyed in reverse: key, window, services and events
    // have to come before plugins and bridge, which are constructed from them. commands may
    // precede dispatched because its lambda only captures this and touches dispatched when a call
    // comes in.
    const std::string key = make_invoke_key();
    RecordingWindow window;
    test::RecordingHost services;
    EventRegistry events;
    CorePlugins plugins {window, services, events};
    std::vector<std::string> dispatched;
    Bridge bridge {key, commands, plugins};
};

TEST_F(BridgeTest, OwnCommandsReachTheDispatcherAndAnswerInTheReplyShape) {
    EXPECT_EQ(invoke("app_info", {{"x", 1}}), (nlohmann::json {{"ok", true}, {"data", {{"echo", {{"x", 1}}}}}}));
    // The error object passes through unchanged, so the page can read its code; the bridge's own
    // refusals are plain strings instead.
    EXPECT_EQ(invoke("fails"), (nlohmann::json {{"ok", false},
                                                {"error", {{"code", "not_found"}, {"message", "Projekt nicht gefunden"}}}}));
    // A call without args gets an empty object.
    EXPECT_EQ(call(nlohmann::json {{"cmd", "app_info"}, {"key", key}}.dump())["data"]["echo"], nlohmann::json::object());
}

TEST_F(BridgeTest, ReadyTextIsSplicedIntoTheReplyAndSeenByTheObserver) {
    std::vector<std::string> seen;
    bridge.set_observer([&](const std::string& name, const Reply& r) { seen.push_back(name + " " + reply_value_text(r)); });
    std::string reply;
    // handle is called directly because call() would parse the reply, and equal values could then
    // hide different bytes.
    bridge.handle(nlohmann::json {{"cmd", "ready"}, {"key", key}}.dump(), {"main", true},
                  [&](std::string r) { reply = std::move(r); });
    EXPECT_EQ(reply, R"({"ok":true,"data":[{"id":"a","title":"Ü \"x\""}]})");
    EXPECT_EQ(seen, (std::vector<std::string> {R"(ready [{"id":"a","title":"Ü \"x\""}])"}));
}

TEST_F(BridgeTest, AKeyGivenTwiceReachesTheCommandWithItsLastValue) {
    // Compact text takes the quick reader; a number beyond 64 bits sends the text to the full
    // parse. Both hand the command one member, the last one given.
    for (const std::string& extra : {std::string(R"("note":1)"), std::string(R"("note":18446744073709551616)")}) {
        // Written by hand because a json object cannot hold the same name twice. The larger number
        // is 2 to the power 64, one more than an unsigned 64-bit integer can hold.
        std::string message = R"({"cmd":"app_info","args":{"projectId":"first",)" + extra +
                              R"(,"projectId":"last"},"key":")" + key + R"("})";
        auto reply = call(message);
        EXPECT_EQ(reply["data"]["echo"]["projectId"], "last") << message;
        EXPECT_EQ(reply["data"]["echo"].size(), 2u) << message;
    }
}

TEST_F(BridgeTest, UnknownNamesAreRefusedWithTheNotFoundText) {
    // The first three differ from app_info by a capital, a trailing space and a missing
    // underscore, so the lookup has to be exact, without trimming or folding case.
    for (const char* name : {"App_info", "app_info ", "appinfo", "a_name_of_twenty_nine_letters"})
        EXPECT_EQ(invoke(name), (nlohmann::json {{"ok", false}, {"error", std::string("Command ") + name + " not found"}}));
}

TEST_F(BridgeTest, PluginCommandsGoThroughTheAcl) {
    EXPECT_EQ(invoke("plugin:window|set_size")["error"], "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(invoke("plugin:dialog|open")["error"], "Command plugin:dialog|open not allowed by ACL");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(invoke("plugin:window|show"), (nlohmann::json {{"ok", true}, {"data", nullptr}}));
    EXPECT_EQ(invoke("plugin:window|set_theme", {{"value", nullptr}})["ok"], true);
    EXPECT_EQ(invoke("plugin:window|set_title", {{"value", "Pilot"}})["ok"], true);
    // The full list shows a null value arriving as an absent theme, and no trace of the two
    // refused calls.
    EXPECT_EQ(window.calls, (std::vector<std::string> {"show", "set_theme null", "set_title Pilot"}));
    EXPECT_EQ(invoke("plugin:window|is_visible")["data"], true);
    EXPECT_TRUE(dispatched.empty()) << "plugin names never reach the dispatcher";
    // Granted but not provided by this host: a plain failure, not a crash or silence.
    EXPECT_EQ(invoke("plugin:tray|new")["error"], "Command plugin:tray|new not implemented");
}

TEST_F(BridgeTest, OpenerOpensOnlyWebAddresses) {
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", "https://example.org/x"}})["ok"], true);
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", "mailto:a@b.c"}})["error"], "Not allowed to open url mailto:a@b.c");
    EXPECT_EQ(services.opened(), (std::vector<std::string> {"https://example.org/x"}));
}

TEST_F(BridgeTest, EventsTrackListenersAndEmitThroughTheHost) {
    auto id = invoke("plugin:event|listen", {{"event", "window://close-requested"}})["data"];
    ASSERT_TRUE(id.is_number_unsigned());
    EXPECT_TRUE(events.has_listeners("window://close-requested"));
    // The id has to be the one listen returned; has_listeners turns false afterwards because this
    // was the only listener for that event.
    invoke("plugin:event|unlisten", {{"event", "window://close-requested"}, {"eventId", id}});
    EXPECT_FALSE(events.has_listeners("window://close-requested"));
    invoke("plugin:event|emit", {{"event", "x://y"}, {"payload", {{"a", 1}}}});
    ASSERT_EQ(services.events().size(), 1u);
    EXPECT_EQ(services.events()[0].name, "x://y");
}

TEST_F(BridgeTest, CallsWithoutTheKeyOrFromElsewhereAreRefused) {
    // A wrong key and a missing one are told apart: the first is a well-formed message with a bad
    // key, the second counts as a malformed message.
    EXPECT_EQ(call(nlohmann::json {{"cmd", "app_info"}, {"key", "wrong"}}.dump())["error"], "Invalid invoke key");
    EXPECT_EQ(call(R"({"cmd":"app_info"})")["error"], "Invalid invoke message");
    EXPECT_EQ(call("not json")["error"], "Invalid invoke message");
    EXPECT_EQ(call(nlohmann::json {{"cmd", "app_info"}, {"args", 3}, {"key", key}}.dump())["error"],
              "Invalid invoke message");
    // Same label and, through invoke, the right key: only the false flag differs from the default
    // origin, so it alone decides the refusal.
    CallOrigin foreign {"main", false};
    EXPECT_EQ(invoke("app_info", {}, foreign)["error"], "Command app_info not allowed by ACL");
    EXPECT_EQ(invoke("plugin:window|show", {}, foreign)["error"], "Command plugin:window|show not allowed by ACL");
    EXPECT_TRUE(dispatched.empty());
    EXPECT_TRUE(window.calls.empty());
}

TEST(InvokeKey, TwentyCharactersOfZ85AndFreshEachTime) {
    // Z85 turns 4 bytes into 5 characters, so these 8 bytes give 10: the first four become
    // "Hello", the last four "World".
    const unsigned char known[8] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(known, 8), "HelloWorld");  // the alphabet's reference vector
    std::string a = make_invoke_key(), b = make_invoke_key();
    // By the same ratio, 20 characters carry 16 bytes.
    EXPECT_EQ(a.size(), 20u);
    EXPECT_NE(a, b);
}

TEST(ReplyShape, SameBytesAsTheEnvelopeObject) {
    // ordered_json keeps members as inserted, so z, a, m stays in that order. Plain json would
    // sort them and hide a reordering in shape_reply.
    const nlohmann::ordered_json values[] = {
        nullptr,
        true,
        0,
        -1.5,
        "",
        "Zeile\n\"zwei\" \\ \u00e4",
        nlohmann::ordered_json::array(),
        nlohmann::ordered_json::object(),
        nlohmann::ordered_json::parse(R"({"z":1,"a":[{"code":"IO","message":"x"}],"m":{"n":null}})"),
    };
    for (bool ok : {true, false}) {
        for (const auto& value : values) {
            nlohmann::ordered_json envelope;
            envelope["ok"] = ok;
            envelope[ok ? "data" : "error"] = value;
            EXPECT_EQ(shape_reply(Reply {ok, value}), envelope.dump()) << value.dump();
            // The same value as ready text: the page gets the same bytes.
            if (ok) {
                EXPECT_EQ(shape_reply(Reply::ready(value.dump())), envelope.dump()) << value.dump();
            }
        }
    }
}

TEST(ReplyShape, InvalidUtf8IsReplacedNotThrown) {
    // 0xFF cannot occur in UTF-8, and dump in its default mode throws on it. The reply must carry
    // U+FFFD, the bytes EF BF BD, so the caller still gets an answer.
    Reply r {true, nlohmann::ordered_json(std::string("a\xFF"))};
    EXPECT_EQ(shape_reply(r), "{\"ok\":true,\"data\":\"a\xEF\xBF\xBD\"}");
}

TEST(MessageHead, IdAndKeyBeforeTheEnvelope) {
    struct Case {
        std::string message;
        std::optional<std::uint64_t> id;  // nullopt: not a head
        std::string key;
    };
    // The \n inside the raw string is a backslash and a letter, so the first real newline is still
    // the one that ends the head.
    const std::string envelope = R"({"cmd":"app_info","args":{"t":"a\nb"},"key":"K"})";
    // The id runs from 0 to 9007199254740991, which is 2 to the power 53 minus 1, the largest
    // integer JavaScript counts exactly; one more is refused. An empty key still makes a head, but
    // a missing id, space or newline does not, nor does a sign.
    const std::vector<Case> cases {
        {"12 K\n" + envelope, 12, "K"},
        {"0 abc.-:+=^!/*?&<>()[]{}@%$#\n" + envelope, 0, "abc.-:+=^!/*?&<>()[]{}@%$#"},
        {"9007199254740991 K\n{}", 9007199254740991ull, "K"},
        {"1 \n{}", 1, ""},
        {envelope, std::nullopt, ""},
        {"", std::nullopt, ""},
        {"12 K", std::nullopt, ""},
        {" K\n{}", std::nullopt, ""},
        {"1x K\n{}", std::nullopt, ""},
        {"-1 K\n{}", std::nullopt, ""},
        {"12K\n{}", std::nullopt, ""},
        {"9007199254740992 K\n{}", std::nullopt, ""},
        {"12345678901234567 K\n{}", std::nullopt, ""},
        {"1 " + std::string(200, 'k') + "\n{}", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::optional<MessageHead> head = parse_message_head(c.message);
        ASSERT_EQ(head.has_value(), c.id.has_value()) << c.message;
        if (!head) continue;
        EXPECT_EQ(head->id, *c.id) << c.message;
        EXPECT_EQ(head->key, c.key) << c.message;
        // envelope_at must point just past the first newline: for "12 K" and its newline that is
        // 5.
        EXPECT_EQ(c.message.substr(head->envelope_at), c.message.substr(c.message.find('\n') + 1)) << c.message;
    }
}

TEST(ReplyScript, CarriesTheReplyTextUnchangedUnderItsId) {
    const std::string prefix = "window.__QUILLHAVEN_REPLY__&&window.__QUILLHAVEN_REPLY__(";
    const std::vector<std::string> texts {
        shape_reply(Reply {true, {{"title", "Ü \"x\" \\ </script>"}}}),
        shape_reply(refusal("Invalid invoke key")),
        std::string("{\"ok\":true,\"data\":\"\x01\t\n\r\xE2\x80\xA8\xE2\x80\xA9\"}"),
        "",
    };
    for (const auto& text : texts) {
        std::string script = reply_script(4398046511104, text);
        ASSERT_TRUE(script.starts_with(prefix + "4398046511104,")) << script;
        ASSERT_TRUE(script.ends_with(")")) << script;
        // 14 is the 13 digits of the id plus the comma; 15 also counts the closing parenthesis.
        // What remains is the quoted literal.
        std::string literal = script.substr(prefix.size() + 14, script.size() - prefix.size() - 15);
        // The argument is a string literal of the reply's own text, in one line.
        EXPECT_EQ(literal.find('\n'), std::string::npos) << script;
        EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), text) << script;
    }
    EXPECT_EQ(reply_script(7, "a\xFF"), prefix + "7,\"a\xEF\xBF\xBD\")");
}

}  // namespace
}  // namespace qh::host
