// AppError: the back end's one error type. Seventeen kinds, each with a wire code; sixteen
// carry a German message, RevisionConflict carries the two revisions instead. A failed command
// answers with `serialize_app_error`; the log shows `display_app_error`.
// Pure values: safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json_fwd.hpp>

namespace qh {

enum class ErrorKind : std::uint8_t {
    NotFound,
    RevisionConflict,
    InvalidInput,
    InvalidProjectFile,
    UnsupportedVersion,
    Storage,
    Internal,
    Network,
    Unauthorized,
    Cancelled,
    LimitReached,
    QuotaExceeded,
    Conflict,
    Forbidden,
    TooLarge,
    RateLimited,
    Unavailable,
};

inline constexpr int error_kind_count = 17;

class AppError {
public:
    AppError(ErrorKind kind, std::string message);

    static AppError revision_conflict(std::int64_t expected, std::int64_t actual);
    static AppError not_found(std::string m) { return {ErrorKind::NotFound, std::move(m)}; }
    static AppError invalid_input(std::string m) { return {ErrorKind::InvalidInput, std::move(m)}; }
    static AppError invalid_project_file(std::string m) { return {ErrorKind::InvalidProjectFile, std::move(m)}; }
    static AppError unsupported_version(std::string m) { return {ErrorKind::UnsupportedVersion, std::move(m)}; }
    static AppError storage(std::string m) { return {ErrorKind::Storage, std::move(m)}; }
    static AppError internal(std::string m) { return {ErrorKind::Internal, std::move(m)}; }
    static AppError network(std::string m) { return {ErrorKind::Network, std::move(m)}; }
    static AppError unauthorized(std::string m) { return {ErrorKind::Unauthorized, std::move(m)}; }
    static AppError cancelled(std::string m) { return {ErrorKind::Cancelled, std::move(m)}; }
    static AppError conflict(std::string m) { return {ErrorKind::Conflict, std::move(m)}; }
    static AppError forbidden(std::string m) { return {ErrorKind::Forbidden, std::move(m)}; }
    static AppError too_large(std::string m) { return {ErrorKind::TooLarge, std::move(m)}; }
    static AppError rate_limited(std::string m) { return {ErrorKind::RateLimited, std::move(m)}; }
    static AppError unavailable(std::string m) { return {ErrorKind::Unavailable, std::move(m)}; }
    static AppError limit_reached(std::string m) { return {ErrorKind::LimitReached, std::move(m)}; }
    static AppError quota_exceeded(std::string m) { return {ErrorKind::QuotaExceeded, std::move(m)}; }

    ErrorKind kind() const { return m_kind; }
    // The German message; empty for RevisionConflict.
    const std::string& message() const { return m_message; }
    std::int64_t expected() const { return m_expected; }
    std::int64_t actual() const { return m_actual; }

    bool operator==(const AppError&) const = default;

private:
    AppError() = default;
    ErrorKind m_kind {ErrorKind::Internal};
    std::string m_message;
    std::int64_t m_expected {0};
    std::int64_t m_actual {0};
};

// "not_found", "revision_conflict", … in the order of ErrorKind.
std::string_view error_code(ErrorKind kind);
// "NotFound", "RevisionConflict", … (the diagnostic form's kind name).
std::string_view error_kind_name(ErrorKind kind);

// The user-facing text: the message, with "Speicherfehler: " before Storage and
// "Interner Fehler: " before Internal; the whole sentence for a revision conflict.
std::string display_app_error(const AppError& error);
// {"code": …, "message": display text}, in that order.
nlohmann::ordered_json serialize_app_error(const AppError& error);
// For developers: Kind("message"), or RevisionConflict { expected: 3, actual: 5 }.
std::string debug_app_error(const AppError& error);

AppError invalid_input_error(std::string_view text);

// Storage "SQLite: " + description. `description` is sqlite3_errmsg or the access layer's own text.
AppError sqlite_error_to_app_error(std::string_view description);
// The longest file name, in bytes, that the file systems the program writes to take.
inline constexpr std::size_t file_name_limit_bytes = 255;
// "Der Dateiname ist zu lang (höchstens 255 Byte)."
std::string file_name_too_long_text();
// Storage "Dateisystem: " + the operating system's description; a name over the limit (the
// system's "File name too long") says which limit instead.
AppError filesystem_error_to_app_error(const std::error_code& ec);
AppError filesystem_error_to_app_error(std::string_view description);
// Storage "JSON: " + the JSON library's description.
AppError json_error_to_app_error(std::string_view description);

}  // namespace qh
