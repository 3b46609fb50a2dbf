#include "lib/error.hpp"

#include <array>
#include <chrono>

#include <nlohmann/json.hpp>

#include "lib/ascii.hpp"

namespace qh {

namespace {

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

bool is_plain_hex(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!is_hex_digit(c)) return false;
    return true;
}

bool is_hyphenated(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !is_hex_digit(s[i])) return false;
    }
    return true;
}

}  // namespace

AppError::AppError(ErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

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
    default:
        return error.message();
    }
}

nlohmann::ordered_json serialize_app_error(const AppError& error) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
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

AppError sqlite_error_to_app_error(std::string_view description) {
    return AppError::storage("SQLite: " + std::string(description));
}

AppError filesystem_error_to_app_error(const std::error_code& ec) {
    return filesystem_error_to_app_error(ec.message());
}

AppError filesystem_error_to_app_error(std::string_view description) {
    return AppError::storage("Dateisystem: " + std::string(description));
}

AppError json_error_to_app_error(std::string_view description) {
    return AppError::storage("JSON: " + std::string(description));
}

bool is_uuid_text(std::string_view text) {
    if (is_plain_hex(text) || is_hyphenated(text)) return true;
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return is_hyphenated(text.substr(1, 36));
    if (starts_with_ascii_ci(text, "urn:uuid:")) return is_hyphenated(text.substr(9));
    return false;
}

AppError invalid_id_error(std::string_view text) {
    return AppError::invalid_input("Ungültige ID: " + utf8_prefix(text, 64));
}

std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i += len;
        ++chars;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::int64_t now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace qh
