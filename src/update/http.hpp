// HTTP GET for the updater over libcurl: HTTPS (HTTP only to loopback), proxies from the
// environment (http_proxy, https_proxy, no_proxy), redirects only to HTTPS. Blocking; call it
// from a worker thread. Failures are Network errors with a German description.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace qh::update {

// Every request ends by these limits: the connection (name lookup, TCP, TLS) within
// `connect`, the whole transfer within `total`.
struct TimeLimits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds total;
};

struct HttpResponse {
    long status {0};
    std::string body;
};

// The body of a 2xx answer (or 204 with an empty body); larger bodies than `max_bytes` fail.
Result<HttpResponse> http_get(const std::string& url, std::size_t max_bytes, TimeLimits limits);

// Called for every received piece: its length, and the announced Content-Length if any.
using PieceCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// Streams the body of a 2xx answer into `target` (created or truncated), calling `on_piece`
// for every piece in order.
VoidResult http_download(const std::string& url, const std::filesystem::path& target, const PieceCallback& on_piece,
                         TimeLimits limits);

}  // namespace qh::update
