/*
 * Builds the program's error values and turns them into text. The constructor and
 * revision_conflict create them, and the *_to_app_error functions wrap a lower layer's description
 * as a Storage error with a prefix naming that layer. On the way out, serialize_app_error joins
 * the wire code with the text from display_app_error, while debug_app_error writes the
 * untranslated kind name and the raw fields.
 */
#include "lib/error.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "lib/utf8.hpp"

namespace qh {

namespace {

// One row of kind_table, which is indexed by the enum's numeric value: RateLimited is 15 and finds
// "rate_limited". A new kind needs its row at the same position, since a forgotten last row would
// compile and yield empty texts.
struct KindInfo {
    std::string_view code;
    std::string_view name;
};

// The codes are also listed in error_codes.txt, which the interface's tests read: keep the two alike.
constexpr std::array<KindInfo, error_kind_count> kind_table {{
    {"not_found", "NotFound"},
    {"revision_conflict", "RevisionConflict"},
    {"invalid_input", "InvalidInput"},
    {"invalid_project_file", "InvalidProjectFile"},
    {"unsupported_version", "UnsupportedVersion"},
    {"storage", "Storage"},
    {"internal", "Internal"},
    {"network", "Network"},
    {"unauthorized", "Unauthorized"},
    {"cancelled", "Cancelled"},
    {"limit_reached", "LimitReached"},
    {"quota_exceeded", "QuotaExceeded"},
    {"conflict", "Conflict"},
    {"forbidden", "Forbidden"},
    {"too_large", "TooLarge"},
    {"rate_limited", "RateLimited"},
    {"unavailable", "Unavailable"},
}};

}  // namespace

// Messages quote outside bytes (a parser's last read token, a system's reason), which may end
// inside a character: such bytes are dropped so that every message is text.
AppError::AppError(ErrorKind kind, std::string message)
    : m_kind(kind), m_message(is_valid_utf8(message) ? std::move(message) : utf8_whole_characters(message)) {}

// Goes through the private default constructor, so the message stays empty and readers must use
// the two revisions.
AppError AppError::revision_conflict(std::int64_t expected, std::int64_t actual) {
    AppError e;
    e.m_kind = ErrorKind::RevisionConflict;
    e.m_expected = expected;
    e.m_actual = actual;
    return e;
}

std::string_view error_code(ErrorKind kind) { return kind_table[static_cast<std::size_t>(kind)].code; }

std::string_view error_kind_name(ErrorKind kind) { return kind_table[static_cast<std::size_t>(kind)].name; }

std::string display_app_error(const AppError& error) {
    switch (error.kind()) {
    case ErrorKind::RevisionConflict:
        return "Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision " +
               std::to_string(error.expected()) + ", gefunden " + std::to_string(error.actual()) + ").";
    case ErrorKind::Storage:
        return "Speicherfehler: " + error.message();
    case ErrorKind::Internal:
        return "Interner Fehler: " + error.message();
    // These kinds carry a message that already reads as a full sentence or brings its own prefix.
    default:
        return error.message();
    }
}

nlohmann::ordered_json serialize_app_error(const AppError& error) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The ordered object keeps insertion order, so the code is written before the message.
    out["code"] = std::string(error_code(error.kind()));
    out["message"] = display_app_error(error);
    return out;
}

std::string debug_app_error(const AppError& error) {
    std::string name(error_kind_name(error.kind()));
    if (error.kind() == ErrorKind::RevisionConflict)
        return name + " { expected: " + std::to_string(error.expected()) +
               ", actual: " + std::to_string(error.actual()) + " }";
    // The message as a JSON string literal: quoted, with quotes and controls escaped.
    return name + "(" + nlohmann::json(error.message()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

AppError invalid_input_error(std::string_view text) { return AppError::invalid_input(std::string(text)); }

// The prefixes add up on display: "disk full" becomes "Speicherfehler: SQLite: disk full".
AppError sqlite_error_to_app_error(std::string_view description) {
    return AppError::storage("SQLite: " + std::string(description));
}

std::string file_name_too_long_text() {
    return "Der Dateiname ist zu lang (höchstens " + std::to_string(file_name_limit_bytes) + " Byte).";
}

AppError filesystem_error_to_app_error(const std::error_code& ec) {
    // The comparison with std::errc goes by condition, so it matches the system's own code for
    // this case. Both calls here pass a string and therefore reach the string_view overload, not
    // this function again.
    if (ec == std::errc::filename_too_long) return filesystem_error_to_app_error(file_name_too_long_text());
    return filesystem_error_to_app_error(ec.message());
}

AppError filesystem_error_to_app_error(std::string_view description) {
    return AppError::storage("Dateisystem: " + std::string(description));
}

AppError json_error_to_app_error(std::string_view description) {
    return AppError::storage("JSON: " + std::string(description));
}

}  // namespace qh
