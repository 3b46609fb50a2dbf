/*
 * Fetches an address over libcurl, either into memory under a size cap or piece by piece into a
 * file. Both ways take a prepared handle from make_handle, attach their own sink and write
 * callback, and block in easy_perform. A callback stops the transfer by returning 0 and notes the
 * reason in its sink, so the sink's flags are examined before curl's own code. The libcurl
 * functions are reached through a CurlLibrary table that travels with the handle.
 */
#include "update/http.hpp"

#include <cstdio>
#include <memory>
#include "lib/curl_library.hpp"
#include "update/url.hpp"

namespace qh::update {

namespace {

const std::string& user_agent() {
    static const std::string agent = std::string("Quillhaven-Updater/") + QH_VERSION + " (Linux)";
    return agent;
}

// Holds the function table as well, so that callers get it back through get_deleter().lib.
struct CurlDeleter {
    const CurlLibrary* lib;
    void operator()(CURL* c) const { lib->easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

Result<CurlHandle> make_handle(const std::string& url, TimeLimits limits) {
    if (!is_secure_or_loopback_url(url)) return AppError::network("Adresse ist nicht HTTPS: " + url);
    const CurlLibrary& lib = *QH_TRY(curl_library());
    CurlHandle curl(lib.easy_init(), CurlDeleter {&lib});
    if (!curl) return AppError::network(curl_unavailable_text);
    CURL* c = curl.get();
    // libcurl copies string options, so `url` need not outlive the handle.
    lib.easy_setopt(c, CURLOPT_URL, url.c_str());
    lib.easy_setopt(c, CURLOPT_USERAGENT, user_agent().c_str());
    // Plain http is allowed for the first request because loopback addresses may use it; a
    // redirect may lead only to https.
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // easy_setopt takes its value as a variadic argument and reads a long here, so the cast is
    // required.
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    // A stalled transfer (under 1 byte/s for a minute) ends instead of hanging.
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    return curl;
}

AppError transfer_error(const CurlLibrary& lib, CURLcode code, const char* detail) {
    std::string text = "Übertragung fehlgeschlagen: ";
    // The error buffer starts empty and may stay so; curl's general text for the code then stands
    // in.
    text += (detail && *detail) ? detail : lib.easy_strerror(code);
    return AppError::network(text);
}

AppError status_error(long status) {
    return AppError::network("Server antwortete mit Status " + std::to_string(status));
}

struct MemorySink {
    std::string* body;
    std::size_t max_bytes;
    bool too_large {false};
};

std::size_t write_memory(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    std::size_t n = size * count;
    // Checked before appending, so the body never exceeds the cap. With a cap of 100 and 90 bytes
    // held, a piece of 10 fits and one of 11 ends the transfer.
    if (sink->body->size() + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

struct FileSink {
    const CurlLibrary* lib;
    CURL* curl;
    std::FILE* file;
    const PieceCallback* on_piece;
    bool write_failed {false};
    bool error_status {false};
};

std::size_t write_file(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    std::size_t n = size * count;
    long status = 0;
    // The headers precede the body, so the status is already known at the first piece.
    sink->lib->easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        // An error page is not the release: stop before writing or reporting any of it.
        sink->error_status = true;
        return 0;
    }
    if (std::fwrite(data, 1, n, sink->file) != n) {
        sink->write_failed = true;
        return 0;
    }
    // Stays -1 when the server announces no length, and the callback then gets an empty total.
    curl_off_t length = -1;
    sink->lib->easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    // Runs inside easy_perform on the calling thread, after the piece was handed to the file; an
    // empty callback is allowed.
    if (*sink->on_piece) (*sink->on_piece)(n, total);
    return n;
}

}  // namespace

Result<HttpResponse> http_get(const std::string& url, std::size_t max_bytes, TimeLimits limits) {
    CurlHandle curl = QH_TRY(make_handle(url, limits));
    const CurlLibrary& lib = *curl.get_deleter().lib;
    HttpResponse response;
    MemorySink sink {&response.body, max_bytes};
    char error[CURL_ERROR_SIZE] = {0};
    lib.easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_memory);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode rc = lib.easy_perform(curl.get());
    // Comes first because curl reports the callback's abort as a mere write error.
    if (sink.too_large) return AppError::network("Antwort ist zu groß");
    if (rc != CURLE_OK) return transfer_error(lib, rc, error);
    lib.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status < 200 || response.status >= 300) return status_error(response.status);
    return response;
}

VoidResult http_download(const std::string& url, const std::filesystem::path& target, const PieceCallback& on_piece,
                         TimeLimits limits) {
    // Done before the file is opened, so a refused address leaves an existing target untouched.
    CurlHandle curl = QH_TRY(make_handle(url, limits));
    const CurlLibrary& lib = *curl.get_deleter().lib;
    // From here on a failure leaves the file behind, possibly incomplete; removing it is up to the
    // caller.
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return AppError::network("Zieldatei nicht anlegbar: " + target.filename().string());
    FileSink sink {&lib, curl.get(), file, &on_piece};
    char error[CURL_ERROR_SIZE] = {0};
    lib.easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_file);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode rc = lib.easy_perform(curl.get());
    // Closing flushes the last buffered bytes, so a full disk may show only here. It precedes
    // every return below, so no path leaks the file.
    bool closed = std::fclose(file) == 0;
    long status = 0;
    lib.easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (sink.error_status) return status_error(status);
    // A failed close counts only after a good transfer; otherwise the transfer's own error tells
    // more.
    if (sink.write_failed || (rc == CURLE_OK && !closed))
        return AppError::network("Zieldatei nicht schreibbar: " + target.filename().string());
    if (rc != CURLE_OK) return transfer_error(lib, rc, error);
    // Catches an error answer without a body, for which write_file never ran.
    if (status < 200 || status >= 300) return status_error(status);
    return {};
}

}  // namespace qh::update
