// The command bridge between the page and the back end, without any GTK.
//
// The page sends one JSON text per call, {"cmd": name, "args": {…}, "key": invoke key}, and
// gets one JSON text back: {"ok": true, "data": value} or {"ok": false, "error": value}, where a
// failed command's value is its {"code","message"} object and a refusal is a JSON string.
// Calls without the key, from another origin or another frame are refused; names beginning
// with "plugin:" go through the ACL to the plugins, all others to the command handler.
// `check` parses a message on any thread; `route` runs on the thread the plugins and the
// command handler expect (the main thread: the desktop host parses on a thread of its own and
// hands the parsed call back). The reply callback may run on any thread, exactly once per call.
// In the desktop window the message carries a head before the envelope (`parse_message_head`)
// and the reply goes back as a script the page evaluates (`reply_script`).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "acl.hpp"
#include "lib/invoke.hpp"

namespace qh::host {

// The program's dispatcher: false when it does not know the name (then it never responds).
using CommandHandler = std::function<bool(const std::string& name, nlohmann::json args, Responder respond)>;

// The host's plugins; called only for names the ACL allowed. Must respond exactly once.
class PluginHandler {
public:
    virtual ~PluginHandler() = default;
    virtual void call_plugin(const std::string& group, const std::string& command, const nlohmann::json& args,
                             const AclDecision& decision, Responder respond) = 0;
};

struct Envelope {
    std::string cmd;
    nlohmann::json args;  // always an object
    std::string key;
    // The arguments nested too deep to be built: `args` is then empty.
    bool args_too_deep {false};
};

// Parses the page's message; nullopt when it is not an envelope.
std::optional<Envelope> parse_envelope(std::string_view message);

// The desktop page's message: a head "<id> <key>\n" before the envelope. The head is read in the
// web view's signal, where the call is acknowledged (or refused) at once; the envelope is
// checked off the main thread and its reply goes to the page later, by the id.
struct MessageHead {
    std::uint64_t id {0};  // the page's number for the call, at most 2^53 - 1
    std::string_view key;
    std::size_t envelope_at {0};  // where the envelope begins
};
std::optional<MessageHead> parse_message_head(std::string_view message);

// The script that hands a reply text to the page's bridge for the call `id`; the text stays a
// text the page parses.
std::string reply_script(std::uint64_t id, const std::string& reply_text);

// The page's reply text for `reply`.
std::string shape_reply(const Reply& reply);

Reply refusal(std::string text);

inline constexpr std::string_view invalid_message_refusal = "Invalid invoke message";
inline constexpr std::string_view invalid_key_refusal = "Invalid invoke key";

class Bridge {
public:
    using Observer = std::function<void(const std::string& name, const Reply& reply)>;

    Bridge(std::string invoke_key, CommandHandler commands, PluginHandler& plugins);

    void handle(std::string_view message, const CallOrigin& origin, std::function<void(std::string)> reply);

    // The parsing half of `handle`: the call to route, or the reply text that refuses the
    // message. Reads nothing but the key, so it runs on any thread.
    std::variant<Envelope, std::string> check(std::string_view message) const;

    // Routing of a parsed call (the dev host enters here after its own key check).
    void route(const std::string& name, nlohmann::json args, const CallOrigin& origin, Responder respond);

    const std::string& invoke_key() const { return m_key; }
    // Sees every answer, for test reports; set before the first call.
    void set_observer(Observer observer) { m_observer = std::move(observer); }

private:
    std::string m_key;
    CommandHandler m_commands;
    PluginHandler& m_plugins;
    Observer m_observer;
};

// The per-run keys: 16 bytes of the system's random generator, written as 20 characters of
// Z85 for the desktop's page, or as 32 lower-case hex digits where the key travels in an
// address and a cookie (the dev host).
std::string make_invoke_key();
std::string make_hex_invoke_key();
std::string z85_encode(const unsigned char* data, std::size_t size);  // size a multiple of 4

// Compares a presented key with the expected one in time that does not depend on where they
// differ; any difference, in length too, is a mismatch.
bool same_key(std::string_view presented, std::string_view expected);

}  // namespace qh::host
