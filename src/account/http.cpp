/*
 * Sends requests to the service through libcurl and sorts each result into an answer with a status
 * or a transport failure. require_session loads the token, authorized_client joins it with base
 * address and agent, and ApiClient::request builds requests that already carry the authorisation.
 * HttpClient::send then performs one blocking transfer, during which on_header and on_body fill a
 * Collector on its stack. send_json adds a body and its content type before calling send. An
 * answer with an error status is still an answer; account_error_text is for failures of the
 * transfer itself.
 */
#include "account/http.hpp"

#include <atomic>
#include <cstdlib>
#include "account/base_url.hpp"
#include "account/session.hpp"
#include "lib/ascii.hpp"
#include "lib/curl_library.hpp"
#include "lib/log.hpp"

namespace qh::account {
namespace {

// Answers above this size are cut off as a transport failure; no answer of the service is
// anywhere near it.
constexpr std::size_t max_answer_bytes = 64u * 1024 * 1024;

// Guessing the scheme lets a plain "proxyhost:3128" pass, and the second flag accepts schemes this
// libcurl does not support itself. What counts is that the text parses and names a host.
bool is_valid_proxy(const CurlLibrary& lib, const char* value) {
    if (value == nullptr || value[0] == '\0') return false;
    CURLU* url = lib.url();
    if (!url) return false;
    bool ok = lib.url_set(url, CURLUPART_URL, value, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (ok) {
        char* host = nullptr;
        ok = lib.url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && host[0] != '\0';
        lib.free(host);
    }
    lib.url_cleanup(url);
    return ok;
}

// The state both callbacks share during one transfer; libcurl hands them its address as the user
// pointer.
struct Collector {
    HttpResponse response;
    std::optional<std::size_t> limit;  // the request's own answer limit
    bool too_large {false};
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* c = static_cast<Collector*>(user);
    std::size_t n = size * count;
    // The check comes before the append, so the stored body never passes the limit. With a limit
    // of 10 and 8 bytes held, a chunk of 2 is taken and one of 3 ends the transfer.
    if (c->response.body.size() + n > c->limit.value_or(max_answer_bytes)) {
        c->too_large = true;
        // Returning fewer bytes than were offered makes libcurl abort with a write error; the flag
        // tells send the real cause.
        return 0;
    }
    c->response.body.append(data, n);
    return n;
}

// libcurl calls this once for each header line, line ending included and without a terminating
// zero.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* c = static_cast<Collector*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        c->response.headers.clear();  // a new answer (after 100 Continue)
        return n;
    }
    auto colon = line.find(':');
    // The blank line that closes the header block also ends up here. Returning the full count
    // keeps the transfer going.
    if (colon == std::string_view::npos) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    c->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return n;
}

}  // namespace

// Names are compared without regard to case, and of repeated headers the first one received wins.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equals_ascii_ci(key, name)) return value;
    return std::nullopt;
}

HttpClient::HttpClient(std::string user_agent) : m_user_agent(std::move(user_agent)) {}

std::string proxy_from_environment() {
    Result<const CurlLibrary*> lib = curl_library();
    if (!lib) return {};
    // The first usable value wins, so a malformed ALL_PROXY does not hide a good HTTPS_PROXY
    // further on.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        const char* value = std::getenv(name);
        if (is_valid_proxy(**lib, value)) return value;
    }
    return {};
}

std::string no_proxy_from_environment() {
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty ends the search here, unlike in the proxy lookup, where
        // empty values are passed over.
        if (value != nullptr) return value;
    }
    return {};
}

// Each call creates and frees its own handle, so no connection or option carries over to the next
// request.
HttpOutcome HttpClient::send(const HttpRequest& request) const {
    Result<const CurlLibrary*> loaded = curl_library();
    if (!loaded) return TransportFailure {loaded.error().message()};
    const CurlLibrary& lib = **loaded;
    CURL* curl = lib.easy_init();
    if (!curl) return TransportFailure {curl_unavailable_text};

    Collector collector;
    collector.limit = request.answer_limit;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    // libcurl copies the text into the list, so the temporary string may go at once.
    for (const auto& [name, value] : request.headers) headers = lib.slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip; no form content type on a bodiless POST.
    headers = lib.slist_append(headers, "Expect:");
    bool has_content_type = false;
    for (const auto& header : request.headers) has_content_type = has_content_type || equals_ascii_ci(header.first, "Content-Type");
    // A name with nothing after its colon tells libcurl to leave out the header it would otherwise
    // add.
    if (!has_content_type) headers = lib.slist_append(headers, "Content-Type:");

    std::string proxy = proxy_from_environment();
    std::string no_proxy = no_proxy_from_environment();

    lib.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    lib.easy_setopt(curl, CURLOPT_USERAGENT, m_user_agent.c_str());
    lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_time_limit.count()));
    // Without signals the time limit does not rely on SIGALRM, which is unsuitable in a process
    // with several threads.
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back to the caller as an ordinary 3xx answer, and the authorisation header
    // is not carried on to another address.
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // "" also stops libcurl reading the environment
    if (!no_proxy.empty()) lib.easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &collector);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &collector);

    if (request.method == "GET") {
        lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") {
            lib.easy_setopt(curl, CURLOPT_POST, 1L);
        } else {
            lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // A POST or PUT without content still sends a body of length zero; only a DELETE with
        // nothing to send goes without one.
        if (request.method != "DELETE" || !request.body.empty()) {
            // libcurl keeps this pointer and does not copy the bytes, so the request must stay
            // unchanged until the transfer ends. The explicit size lets the body contain zero
            // bytes.
            lib.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode code = lib.easy_perform(curl);
    // Stays 0 when no status line arrived, which the checks below use to tell whether the service
    // answered at all.
    long status = 0;
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A time limit met after the connection stood is a late answer, not an unreachable service.
    curl_off_t connected_after = 0;
    if (code == CURLE_OPERATION_TIMEDOUT) lib.easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_after);
    // The list and the handle are released only now, because the transfer reads the one and
    // getinfo the other.
    lib.slist_free_all(headers);
    lib.easy_cleanup(curl);

    // Only a request with its own limit gets a shortened answer; running over the general limit is
    // reported as a failure further down. This test must come first, as the aborted transfer also
    // has an error code.
    if (collector.too_large && request.answer_limit && status != 0) {
        // The status arrived before the body ran over: the answer keeps it, without its body.
        collector.response.status = static_cast<std::uint16_t>(status);
        collector.response.body.clear();
        collector.response.body_too_long = true;
        return std::move(collector.response);
    }
    if (code != CURLE_OK) {
        if (collector.too_large) return TransportFailure {"Antwort zu groß"};
        std::string description = lib.easy_strerror(code);
        if (error_buffer[0] != '\0') description += ": " + std::string(error_buffer);
        // too_slow needs a timeout plus a sign of contact. A limit met while still connecting has
        // connect time 0 and status 0 and counts as unreachable; with a connect time of 20000
        // microseconds it counts as slow.
        return TransportFailure {std::move(description), code == CURLE_OPERATION_TIMEDOUT && (connected_after > 0 || status != 0)};
    }
    collector.response.status = static_cast<std::uint16_t>(status);
    return std::move(collector.response);
}

std::string user_agent_for(std::string_view version) {
    return std::string(user_agent_product) + std::string(version) + std::string(user_agent_platform);
}

namespace {

std::atomic<std::int64_t> agent_time_limit_ms {0};  // 0: request_time_limit

}  // namespace

void set_agent_time_limit(std::optional<std::chrono::milliseconds> limit) {
    // No limit is stored as 0, which new_agent reads as "keep the default". Agents that already
    // exist keep the limit they were built with.
    agent_time_limit_ms = limit ? limit->count() : 0;
}

HttpClient new_agent(std::string_view version) {
    HttpClient agent(user_agent_for(version));
    if (std::int64_t limit = agent_time_limit_ms.load(); limit > 0) agent.set_time_limit(std::chrono::milliseconds(limit));
    return agent;
}

HttpRequest ApiClient::request(std::string method, std::string_view path) const {
    HttpRequest r;
    r.method = std::move(method);
    // The two parts are joined as they are. A base from api_base_url has no trailing slash, so the
    // path must begin with one.
    r.url = base + std::string(path);
    r.headers.emplace_back("Authorization", auth);
    return r;
}

HttpRequest ApiClient::request(std::string method, std::string_view path,
                               std::span<const QueryParameter> parameters) const {
    HttpRequest r = request(std::move(method), path);
    // The question mark is added here, so the path must not contain a query of its own.
    r.url += "?" + query_string(parameters);
    return r;
}

// Percent-encodes names and values byte by byte, leaving only ASCII letters, digits and four marks
// as they are. A space becomes %20, not a plus sign, and the two UTF-8 bytes of "ü" become %C3%BC.
std::string query_string(std::span<const QueryParameter> parameters) {
    std::string out;
    auto append_encoded = [&out](std::string_view text) {
        for (char c : text) {
            if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out.push_back(c);
            } else {
                // Where char is signed, bytes from 0x80 up are negative and would index outside
                // the digit table. As unsigned, 0xC3 splits into 12 and 3, giving "C3".
                auto byte = static_cast<unsigned char>(c);
                out.push_back('%');
                out.push_back("0123456789ABCDEF"[byte >> 4]);
                out.push_back("0123456789ABCDEF"[byte & 0x0F]);
            }
        }
    };
    for (const auto& parameter : parameters) {
        if (!out.empty()) out.push_back('&');
        append_encoded(parameter.name);
        out.push_back('=');
        append_encoded(parameter.value);
    }
    return out;
}

ApiClient authorized_client(std::string_view version, std::string_view token) {
    // The base address and time limit are read at this moment, so a client kept for longer does
    // not see later changes.
    return ApiClient {api_base_url(), "Bearer " + std::string(token), new_agent(version)};
}

Result<ApiClient> require_session(std::string_view version) {
    // A failure to load the session is passed on as it is; only a load that worked but found no
    // token means signed out.
    auto token = QH_TRY(load_session());
    if (!token) return AppError::unauthorized(std::string(signed_out_text));
    return authorized_client(version, *token);
}

namespace {

// Serves both JSON types: the ordered one is sent in insertion order, the plain one with sorted
// keys.
template <typename Json>
HttpOutcome send_json_text(const HttpClient& agent, HttpRequest request, const Json& body) {
    try {
        // dump throws on text that is not valid UTF-8; this becomes a transport failure and
        // nothing is sent.
        request.body = body.dump(2);
    } catch (const std::exception& e) {
        return TransportFailure {std::string("JSON: ") + e.what()};
    }
    // Added without looking for an existing one, so callers leave the content type out. Its
    // presence also stops send from suppressing that header.
    request.headers.emplace_back("Content-Type", std::string(json_content_type));
    return agent.send(request);
}

}  // namespace

HttpOutcome send_json(const HttpClient& agent, HttpRequest request, const nlohmann::ordered_json& body) {
    return send_json_text(agent, std::move(request), body);
}

HttpOutcome send_json(const HttpClient& agent, HttpRequest request, const nlohmann::json& body) {
    return send_json_text(agent, std::move(request), body);
}

AppError account_error_text(const TransportFailure& failure) {
    // The technical description goes to the log only; the returned error carries one of two fixed
    // texts, chosen by too_slow.
    log_warn(http_log_target, std::string(unreachable_log_prefix) + failure.description);
    return AppError::network(std::string(failure.too_slow ? server::server_too_slow_text : server::server_unavailable_text));
}

AppError unreadable_answer(std::string_view description) {
    return AppError::internal(std::string(unreadable_answer_prefix) + std::string(description));
}

}  // namespace qh::account
