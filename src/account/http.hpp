// The service client: the HTTP client with the product's user agent, time limit and proxy
// rules (`new_agent`), the authorised client (`ApiClient`, `require_session`), the JSON body
// sender (`send_json`) and the transport-failure mapping (`account_error_text`).
//
// Nothing here holds state between commands: each command makes its own client on the
// blocking worker that runs it and drops it when it ends. A client object is used by one
// thread at a time. Answers with any status are answers; only requests that do not get an
// answer are transport failures. Redirects are not followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "server/status.hpp"

namespace qh::account {

inline constexpr std::string_view http_log_target = "app_lib::account::http";
inline constexpr std::string_view user_agent_product = "Quillhaven/";
inline constexpr std::string_view user_agent_platform = " (Linux)";
inline constexpr std::string_view json_content_type = "application/json; charset=utf-8";
inline constexpr std::chrono::milliseconds request_time_limit {20000};
inline constexpr std::string_view signed_out_text = "Dafür musst du angemeldet sein.";
inline constexpr std::string_view unreachable_log_prefix = "Kontoserver nicht erreichbar: ";
inline constexpr std::string_view unreadable_answer_prefix = "Antwort des Servers: ";

struct HttpRequest {
    std::string method {"GET"};
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent as is; empty for GET, DELETE and the sign-out POST
    // The most answer body bytes this request reads. A longer body is read no further and
    // comes back as a response with its status and `body_too_long` set. Without a limit, a
    // body over 64 MiB is a transport failure.
    std::optional<std::size_t> answer_limit;
};

struct HttpResponse {
    std::uint16_t status {0};
    std::vector<std::pair<std::string, std::string>> headers;  // names as received
    std::string body;  // empty when `body_too_long`
    bool body_too_long {false};  // the body passed the request's answer limit
    // The first header of that name (case-insensitive), or nullopt.
    std::optional<std::string> header(std::string_view name) const;
};

// A request that did not get an answer: the client's description of why.
struct TransportFailure {
    std::string description;
    // The connection stood, but the answer did not come within the time limit.
    bool too_slow {false};
};

using HttpOutcome = std::variant<HttpResponse, TransportFailure>;

class HttpClient {
public:
    explicit HttpClient(std::string user_agent);

    const std::string& user_agent() const { return m_user_agent; }
    // The limit from the start of the connection to the last byte of the answer.
    void set_time_limit(std::chrono::milliseconds limit) { m_time_limit = limit; }
    std::chrono::milliseconds time_limit() const { return m_time_limit; }

    HttpOutcome send(const HttpRequest& request) const;

private:
    std::string m_user_agent;
    std::chrono::milliseconds m_time_limit {request_time_limit};
};

// "Quillhaven/<version> (Linux)".
std::string user_agent_for(std::string_view version);
// An agent with the product's user agent and time limit.
HttpClient new_agent(std::string_view version);
// The time limit of every later new agent; none restores `request_time_limit`. For tests that
// let the service hang.
void set_agent_time_limit(std::optional<std::chrono::milliseconds> limit);

// The proxy for every request: the first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy,
// HTTP_PROXY, http_proxy that is set and holds a valid proxy address; empty for none.
std::string proxy_from_environment();
// NO_PROXY, else no_proxy, else empty.
std::string no_proxy_from_environment();

struct QueryParameter {
    std::string_view name;
    std::string_view value;
};

// "name=value" pairs joined by "&", in the given order, names and values percent-encoded
// (every byte but A–Z, a–z, 0–9, "-", ".", "_" and "~" as "%XX", so "," travels as "%2C").
std::string query_string(std::span<const QueryParameter> parameters);

struct ApiClient {
    std::string base;  // from api_base_url, without a trailing "/"
    std::string auth;  // "Bearer " + token
    HttpClient agent;

    // base + path with the Authorization header; `path` begins with "/".
    HttpRequest request(std::string method, std::string_view path) const;
    // The same with "?" and the query of `query_string(parameters)` after the path.
    HttpRequest request(std::string method, std::string_view path, std::span<const QueryParameter> parameters) const;
    HttpOutcome send(const HttpRequest& request) const { return agent.send(request); }
};

ApiClient authorized_client(std::string_view version, std::string_view token);
// Unauthorized "Dafür musst du angemeldet sein." without a stored session; a credential
// store failure unchanged. Makes no request.
Result<ApiClient> require_session(std::string_view version);

// Writes `body` as JSON (two blanks per level, ": " after keys), sets the JSON Content-Type
// and sends. A value that cannot be written (ill-formed UTF-8) is a transport failure and
// nothing is sent. An ordered_json keeps its member order; a plain json has its keys sorted.
HttpOutcome send_json(const HttpClient& agent, HttpRequest request, const nlohmann::ordered_json& body);
HttpOutcome send_json(const HttpClient& agent, HttpRequest request, const nlohmann::json& body);

// Logs "Kontoserver nicht erreichbar: " + cause at Warn and answers Network: "Der Quillhaven-Server
// hat zu lange nicht geantwortet." for an answer that did not come in time, else the unavailable text.
AppError account_error_text(const TransportFailure& failure);

// Internal "Antwort des Servers: " + the reader's description.
AppError unreadable_answer(std::string_view description);

}  // namespace qh::account
