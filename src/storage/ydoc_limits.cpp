/*
 * Moves binary payloads between base64 text and bytes, and decides which document names a project
 * may store. Incoming text goes through check_payload_size, which judges its length, has
 * decode_base64_strict decode it, then refuses an empty result; encode_base64 is the way back,
 * through libsodium. Blobs read from the database pass a storage-class check first. Failures come
 * back as error results, and no function here changes the project file.
 */
#include "storage/ydoc_limits.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include <sodium.h>
#include <sqlite3.h>

#include "lib/ids.hpp"
#include "lib/utf8.hpp"

namespace qh::storage {

namespace {

// sodium_init is idempotent and thread-safe; it fails only when the system has no random
// source, which the base64 routines do not need.
void ensure_sodium() {
    // The function-local static makes the call happen once, even when several threads arrive
    // together.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

}  // namespace

namespace {

// The value of each standard Base64 letter, 0xff for every other byte ('=' included).
constexpr std::array<std::uint8_t, 256> base64_values = [] {
    std::array<std::uint8_t, 256> values {};
    values.fill(0xff);
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A letter's position is its value, so 'A' is 0 and '/' is 63. Real values stay below 0x80,
    // which leaves bit 7 as the mark of a foreign byte.
    for (std::size_t i = 0; i < letters.size(); ++i) values[static_cast<unsigned char>(letters[i])] = static_cast<std::uint8_t>(i);
    return values;
}();

}  // namespace

// A table decoder: the states of a download are tens of megabytes, which the constant-time
// decoder of libsodium takes several times as long for.
std::optional<Bytes> decode_base64_strict(std::string_view text) {
    if (text.empty()) return Bytes {};
    if (text.size() % 4 != 0) return std::nullopt;
    const auto value = [&](std::size_t at) { return base64_values[static_cast<unsigned char>(text[at])]; };
    // The text holds at least four letters here, so the subtraction cannot wrap.
    const std::size_t last = text.size() - 4;
    // Only the last group may be padded: "xx==" or "xxx=".
    const std::size_t padding = text[last + 3] != '=' ? 0 : text[last + 2] != '=' ? 1 : 2;
    // "TWE=" gives 4 / 4 * 3 - 1 = 2 bytes. The writes below rely on this exact size.
    Bytes out(text.size() / 4 * 3 - padding);
    std::uint8_t* write = out.data();
    // The last group is left out, so a '=' met here is misplaced; its 0xff sets bit 7 and the text
    // is refused.
    for (std::size_t at = 0; at < last; at += 4) {
        const std::uint32_t a = value(at), b = value(at + 1), c = value(at + 2), d = value(at + 3);
        if ((a | b | c | d) & 0x80) return std::nullopt;
        // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, which gives 0x4d616e, the bytes
        // of "Man".
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        write[0] = static_cast<std::uint8_t>(group >> 16);
        write[1] = static_cast<std::uint8_t>(group >> 8);
        write[2] = static_cast<std::uint8_t>(group);
        write += 3;
    }
    const std::uint32_t a = value(last), b = value(last + 1);
    // Padded places count as zero instead of looking up '='. In "xx=x" the padding is 0, so the
    // '=' is looked up after all and refused.
    const std::uint32_t c = padding == 2 ? 0 : value(last + 2);
    const std::uint32_t d = padding >= 1 ? 0 : value(last + 3);
    if ((a | b | c | d) & 0x80) return std::nullopt;
    const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
    // The canonical form only: the bits after the last byte are zero.
    if (padding == 2 && (group & 0xffff) != 0) return std::nullopt;
    // "TWE=" passes, as E is 4 and 4 << 6 is 0x100; "TWF=" has 5 << 6 = 0x140, leaves 0x40 in the
    // low byte and is refused.
    if (padding == 1 && (group & 0xff) != 0) return std::nullopt;
    write[0] = static_cast<std::uint8_t>(group >> 16);
    if (padding < 2) write[1] = static_cast<std::uint8_t>(group >> 8);
    if (padding < 1) write[2] = static_cast<std::uint8_t>(group);
    return out;
}

std::string encode_base64(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return {};
    ensure_sodium();
    // The macro's length includes the NUL that sodium_bin2base64 writes, so the string needs room
    // for it until the resize.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<Bytes> check_payload_size(std::string_view text, std::uint64_t limit, std::string_view subject) {
    // Padding is counted as data, so the figure can be one or two bytes above the decoded size.
    std::uint64_t counted = static_cast<std::uint64_t>(text.size() / 4) * 3;
    if (counted > limit) {
        return AppError::invalid_input(std::string(subject) + std::string(payload_too_large_infix) +
                                       std::to_string(limit / 1048576) + std::string(payload_too_large_suffix));
    }
    std::optional<Bytes> bytes = decode_base64_strict(text);
    if (!bytes) return AppError::invalid_input(std::string(subject) + std::string(payload_not_encoded_suffix));
    // Only the empty text gets here without bytes, since each accepted group yields at least one.
    if (bytes->empty()) return AppError::invalid_input(std::string(subject) + std::string(payload_empty_suffix));
    return std::move(*bytes);
}

Result<std::string> read_blob_column(const Statement& row, int column) {
    // The type must be read before the value: SQLite's answer is no longer meaningful once a
    // column read has converted it.
    int type = sqlite3_column_type(row.handle(), column);
    if (type != SQLITE_BLOB) {
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " enthält keinen BLOB (Typ " +
                                         std::to_string(type) + ")");
    }
    return row.column_blob(column);
}

namespace {

// On a match `rest` is a view into `text` and lives no longer than it; otherwise it is left
// untouched.
bool starts_with(std::string_view text, std::string_view prefix, std::string_view& rest) {
    if (!text.starts_with(prefix)) return false;
    rest = text.substr(prefix.size());
    return true;
}

VoidResult check_document_exists(Connection& conn, std::string_view id) {
    // A malformed id ends here, before any query is prepared.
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
    // A chat name with another project's id matches neither prefix below and ends as an unknown
    // name.
    if (starts_with(name, "chat:", rest) && rest == handle.project_id) return {};
    if (starts_with(name, "document:", rest) || starts_with(name, "comments:", rest))
        return check_document_exists(conn, rest);
    return AppError::invalid_input(std::string(unknown_doc_name_prefix) + utf8_prefix(name, 64));
}

}  // namespace qh::storage
