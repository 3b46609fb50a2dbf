#include "storage/ydoc_limits.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include "lib/ids.hpp"
#include "lib/utf8.hpp"

namespace qh::storage {

namespace {

// sodium_init is idempotent and thread-safe; it fails only when the system has no random
// source, which the base64 routines do not need.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

}  // namespace

std::optional<Bytes> decode_base64_strict(std::string_view text) {
    if (text.empty()) return Bytes {};
    if (text.size() % 4 != 0) return std::nullopt;
    ensure_sodium();
    Bytes out(text.size() / 4 * 3);
    std::size_t written = 0;
    const char* end = nullptr;
    // No characters are ignored: blanks and line breaks are refused like any foreign character.
    int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                               sodium_base64_VARIANT_ORIGINAL);
    if (rc != 0 || end != text.data() + text.size()) return std::nullopt;
    out.resize(written);
    // Only the canonical form is accepted. Every group but the last re-encodes to itself once
    // decoded, so re-encoding the last group's bytes is the whole check.
    if (written == 0) return std::nullopt;
    std::size_t tail = written % 3 == 0 ? 3 : written % 3;
    if (encode_base64(out.data() + written - tail, tail) != text.substr(text.size() - 4)) return std::nullopt;
    if (written != text.size() / 4 * 3 - (3 - tail)) return std::nullopt;
    return out;
}

std::string encode_base64(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return {};
    ensure_sodium();
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<Bytes> check_payload_size(std::string_view text, std::uint64_t limit, std::string_view subject) {
    std::uint64_t counted = static_cast<std::uint64_t>(text.size() / 4) * 3;
    if (counted > limit) {
        return AppError::invalid_input(std::string(subject) + std::string(payload_too_large_infix) +
                                       std::to_string(limit / 1048576) + std::string(payload_too_large_suffix));
    }
    std::optional<Bytes> bytes = decode_base64_strict(text);
    if (!bytes) return AppError::invalid_input(std::string(subject) + std::string(payload_not_encoded_suffix));
    if (bytes->empty()) return AppError::invalid_input(std::string(subject) + std::string(payload_empty_suffix));
    return std::move(*bytes);
}

Result<std::string> read_blob_column(const Statement& row, int column) {
    int type = sqlite3_column_type(row.handle(), column);
    if (type != SQLITE_BLOB) {
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " enthält keinen BLOB (Typ " +
                                         std::to_string(type) + ")");
    }
    return row.column_blob(column);
}

namespace {

bool starts_with(std::string_view text, std::string_view prefix, std::string_view& rest) {
    if (!text.starts_with(prefix)) return false;
    rest = text.substr(prefix.size());
    return true;
}

VoidResult check_document_exists(Connection& conn, std::string_view id) {
    QH_TRY(check_id(id));
    Statement stmt = QH_TRY(conn.prepare("SELECT 1 FROM documents WHERE id = ?1"));
    QH_TRY(stmt.bind(1, id));
    bool found = QH_TRY(stmt.step());
    if (!found) return AppError::not_found(std::string(doc_not_found_prefix) + std::string(id));
    return {};
}

}  // namespace

VoidResult check_ydoc_name(const ProjectHandle& handle, Connection& conn, std::string_view name) {
    if (name == "structure" || name == "project") return {};
    std::string_view rest;
    if (starts_with(name, "chat:", rest) && rest == handle.project_id) return {};
    if (starts_with(name, "document:", rest) || starts_with(name, "comments:", rest))
        return check_document_exists(conn, rest);
    return AppError::invalid_input(std::string(unknown_doc_name_prefix) + utf8_prefix(name, 64));
}

}  // namespace qh::storage
