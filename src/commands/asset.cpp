/*
 * Stores images under a hash of their content and reads them back. The outer commands open the
 * project, lock its connection and call the _locked bodies, which do the checks and the SQL. A put
 * checks text length, encoding, byte count and file signature in that order and only then hashes
 * and inserts, so refused input writes nothing. The id a put answers is what a later load expects.
 */
#include "commands/asset.hpp"

#include <sodium.h>

#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "lib/ascii.hpp"
#include "lib/clock.hpp"
#include "lib/utf8.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::commands {

namespace {

// The size test has to come first: std::equal reads as many bytes as the signature has and would
// run past the end of shorter data.
bool starts_with_bytes(const storage::Bytes& bytes, std::initializer_list<std::uint8_t> signature) {
    if (bytes.size() < signature.size()) return false;
    return std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Accepts just the form sha256_hex produces, so upper-case digits are refused even where they
// would spell the same digest.
bool is_lower_hex_id(std::string_view id) {
    if (id.size() != 64) return false;
    for (char c : id)
        if (!is_ascii_digit(c) && (c < 'a' || c > 'f')) return false;
    return true;
}

}  // namespace

std::string sha256_hex(const std::array<std::uint8_t, 32>& digest) {
    std::string out;
    out.reserve(64);
    // The byte 0xA7 gives 10 from the shift and 7 from the mask and is appended as "a7", so 32
    // bytes fill the 64 reserved characters.
    for (std::uint8_t byte : digest) {
        out += lower_hex_digits[byte >> 4];
        out += lower_hex_digits[byte & 0x0F];
    }
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest {};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return digest;
}

Result<PutAssetInput> read_put_asset_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct PutAssetInput");
    PutAssetInput input;
    input.project_id = QH_TRY(input_text(value, "projectId"));
    input.mime = QH_TRY(input_text(value, "mime"));
    input.data = QH_TRY(input_text(value, "data"));
    return input;
}

Result<nlohmann::ordered_json> asset_put_locked(storage::Connection& conn, const PutAssetInput& input, std::int64_t now) {
    // The full 12582912 bytes encode to 16777216 characters, so this limit lets slightly longer
    // texts through: 16777220 characters can decode to 12582915 bytes, which the byte count below
    // then refuses.
    if (input.data.size() > asset_max_base64_chars) return AppError::invalid_input(std::string(asset_too_large_text));
    std::optional<storage::Bytes> bytes = storage::decode_base64_strict(input.data);
    if (!bytes) return AppError::invalid_input(std::string(asset_not_encoded_text));
    if (bytes->empty() || bytes->size() > asset_max_bytes)
        return AppError::invalid_input(std::string(asset_empty_or_large_text));
    // The declared type and the leading bytes have to agree; PNG data declared as image/jpeg is
    // refused too.
    bool kind_ok = (input.mime == "image/png" && starts_with_bytes(*bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) ||
                   (input.mime == "image/jpeg" && starts_with_bytes(*bytes, {0xFF, 0xD8, 0xFF}));
    if (!kind_ok) return AppError::invalid_input(std::string(asset_wrong_kind_text));

    // A view, not a copy, used for both the hash and the blob, so the decoded bytes must stay
    // unchanged until the statement has run.
    std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string id = sha256_hex(sha256(view));
    // OR IGNORE turns a repeated id into a success, so the caller gets the id whether or not a row
    // was added.
    storage::Statement stmt = QH_TRY(
        conn.prepare("INSERT OR IGNORE INTO assets (id, mime, size, data, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"));
    QH_TRY(stmt.bind(1, id));
    QH_TRY(stmt.bind(2, input.mime));
    QH_TRY(stmt.bind(3, static_cast<std::int64_t>(bytes->size())));
    QH_TRY(stmt.bind_blob(4, view));
    QH_TRY(stmt.bind(5, now));
    QH_TRY(stmt.run());
    nlohmann::ordered_json out;
    out["id"] = id;
    return out;
}

Result<nlohmann::ordered_json> asset_load_locked(storage::Connection& conn, std::string_view asset_id) {
    // A malformed id is InvalidInput without a query, and the message quotes only a prefix of it.
    // A well-formed id without a row is NotFound below.
    if (!is_lower_hex_id(asset_id))
        return AppError::invalid_input(std::string(asset_invalid_id_prefix) + utf8_prefix(asset_id, 64));
    storage::Statement stmt = QH_TRY(conn.prepare("SELECT mime, data FROM assets WHERE id = ?1"));
    QH_TRY(stmt.bind(1, asset_id));
    if (!QH_TRY(stmt.step())) return AppError::not_found(std::string(asset_not_found_text));
    std::string mime = QH_TRY(stmt.column_text(0));
    std::string data = QH_TRY(storage::read_blob_column(stmt, 1));
    nlohmann::ordered_json out;
    out["mime"] = mime;
    out["data"] = storage::encode_base64(data);
    return out;
}

Result<nlohmann::ordered_json> asset_put(state::AppState& state, PutAssetInput input) {
    // Taken once, so opening the project and the row's created_at share the same time.
    std::int64_t now = now_ms();
    auto handle = QH_TRY(storage::open_project(state, input.project_id, now));
    // Declared after the handle and therefore destroyed before it, so the lock is released while
    // the project is still held.
    auto conn = QH_TRY(state::lock_project(*handle));
    return asset_put_locked(*conn, input, now);
}

Result<nlohmann::ordered_json> asset_load(state::AppState& state, std::string project_id, std::string asset_id) {
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    return asset_load_locked(*conn, asset_id);
}

void register_asset_commands(CommandTable& table) {
    table.add("asset_put", CommandKind::Blocking, asset_put, arg::state(),
              arg::input<PutAssetInput>("input", as_arg_reader(read_put_asset_input)));
    table.add("asset_load", CommandKind::Blocking, asset_load, arg::state(), arg::string("projectId"),
              arg::string("assetId"));
}

}  // namespace qh::commands
