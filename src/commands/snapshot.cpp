/*
 * Copies a document's current contents into a gzip-compressed row, and later lists those rows or
 * unpacks one. Creating runs from the JSON input reader through `snapshot_create`, which opens and
 * locks the project, to `snapshot_create_locked`, which reads the document row and passes views of
 * it to `insert_snapshot` for compression and the INSERT. Loading runs the other way: the row's
 * stored size bounds the inflation and is then compared with what came out. The `_locked`
 * functions take no lock themselves and rely on their caller holding it. Kinds travel as text in
 * JSON and in the database, and as the enum in between.
 */
#include "commands/snapshot.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "lib/utf8.hpp"
#include "lib/uuid7.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace {

// Guards the casts to `std::uint32_t` in `snapshot_create_locked` and `snapshot_load_locked`,
// which would otherwise wrap silently: 4294967295 passes, while 4294967296 would become 0 and -1
// would become 4294967295.
bool content_version_in_range(std::int64_t version) {
    return version >= 0 && version <= std::numeric_limits<std::uint32_t>::max();
}

AppError content_version_out_of_range(std::int64_t version) {
    return sqlite_error_to_app_error("content_version außerhalb des Bereichs: " + std::to_string(version));
}

// Indexed by the numeric value of `SnapshotKind`, so the order here must match the enum. The texts
// are also what the `kind` column holds: after renaming one, existing rows with the old text fail
// in `read_kind_column`.
constexpr std::string_view kind_texts[] = {"auto", "manual", "before_restore", "before_migration", "import"};

// The sum, 31, is used for both directions, so inflation accepts only gzip data and rejects a bare
// zlib or raw deflate stream.
constexpr int gzip_window_bits = 15 + 16;  // zlib's "gzip wrapper" flag

std::string document_not_found(std::string_view id) { return "Dokument " + std::string(id) + " wurde nicht gefunden."; }

// zlib leaves `msg` null for many failures, so the generic text for the return code stands in.
AppError zlib_error(const z_stream& stream, int rc) {
    return filesystem_error_to_app_error(stream.msg ? std::string(stream.msg) : std::string(zError(rc)));
}

// A text outside the table is reported as a database error rather than mapped to a default kind,
// so one such row makes a whole listing fail.
Result<SnapshotKind> read_kind_column(const storage::Statement& row, int column) {
    std::string text = QH_TRY(row.column_text(column));
    auto kind = snapshot_kind_from_text(text);
    if (!kind) return sqlite_error_to_app_error("unbekannte Snapshot-Art: " + text);
    return *kind;
}

// Columns id, document_id, kind, label, revision, created_at, byte_size from `first`.
Result<SnapshotInfo> read_info(const storage::Statement& row) {
    // Columns are read by position, 0 to 6. The SELECTs in `snapshot_list_locked` and
    // `snapshot_load_locked` must therefore begin with the same seven columns in this order; extra
    // ones go behind them, from 7 on.
    SnapshotInfo info;
    info.id = QH_TRY(row.column_text(0));
    info.document_id = QH_TRY(row.column_text(1));
    info.kind = QH_TRY(read_kind_column(row, 2));
    info.label = QH_TRY(row.column_text(3));
    info.revision = QH_TRY(row.column_int64(4));
    info.created_at = QH_TRY(row.column_int64(5));
    info.byte_size = QH_TRY(row.column_int64(6));
    return info;
}

}  // namespace

// Uses the enum value as the index: `BeforeRestore` is 2 and gives "before_restore".
std::string_view snapshot_kind_text(SnapshotKind kind) { return kind_texts[static_cast<int>(kind)]; }

// Inverse of `snapshot_kind_text`: the matching index is the enum value. The comparison is exact,
// so "Auto" or an empty text gives no kind.
std::optional<SnapshotKind> snapshot_kind_from_text(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kind_texts); ++i)
        if (kind_texts[i] == text) return static_cast<SnapshotKind>(i);
    return std::nullopt;
}

nlohmann::ordered_json snapshot_info_json(const SnapshotInfo& info) {
    nlohmann::ordered_json out;
    out["id"] = info.id;
    out["documentId"] = info.document_id;
    out["kind"] = snapshot_kind_text(info.kind);
    out["label"] = info.label;
    out["revision"] = info.revision;
    out["createdAt"] = info.created_at;
    out["byteSize"] = info.byte_size;
    return out;
}

Result<std::string> gzip_compress(std::string_view data) {
    // Zeroing the struct leaves the allocator callbacks null, which tells zlib to use its default
    // allocator.
    z_stream stream {};
    int rc = deflateInit2(&stream, 6, Z_DEFLATED, gzip_window_bits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return zlib_error(stream, rc);
    std::string out;
    out.reserve(data.size() / 4);
    // zlib's input pointer lacks `const`, but the input is only read. `deflate` advances the
    // pointer itself, so it is set once and stays right across slices.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    std::size_t remaining = data.size();
    // The body runs at least once, so empty input still gets a `Z_FINISH` pass and yields a
    // complete, empty gzip member.
    do {
        // avail_in is 32 bits wide: feed large contents in slices.
        uInt slice = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
        stream.avail_in = slice;
        remaining -= slice;
        // Only the last slice may finish the stream. With 2.5 GiB of input the slices are 1, 1 and
        // 0.5 GiB, and the first two go in with `Z_NO_FLUSH`.
        int flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            char chunk[65536];
            stream.next_out = reinterpret_cast<Bytef*>(chunk);
            stream.avail_out = sizeof chunk;
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return zlib_error(stream, rc);
            }
            // `avail_out` is what `deflate` left unused, so the difference is the number of bytes
            // written. A completely filled chunk may mean that more output is waiting, hence
            // another round with the same input state.
            out.append(chunk, sizeof chunk - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (remaining > 0);
    deflateEnd(&stream);
    // Anything but `Z_STREAM_END` after the last slice means that the gzip trailer was not
    // completed, so the partial output is not returned.
    if (rc != Z_STREAM_END) return filesystem_error_to_app_error(zError(rc));
    return out;
}

Result<std::string> gunzip_bounded(std::string_view gz, std::size_t max_output) {
    z_stream stream {};
    int rc = inflateInit2(&stream, gzip_window_bits);
    if (rc != Z_OK) return zlib_error(stream, rc);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    std::size_t remaining_in = gz.size();
    std::string out;
    // The buffer grows with the output, so a damaged size field never reserves memory.
    while (true) {
        if (stream.avail_in == 0 && remaining_in > 0) {
            uInt slice = static_cast<uInt>(std::min<std::size_t>(remaining_in, 1u << 30));
            stream.avail_in = slice;
            remaining_in -= slice;
        }
        // Cannot underflow: `grow` is never larger than `room`, so `out` never exceeds
        // `max_output`. With a limit of 0 the loop ends here before inflating anything.
        std::size_t room = max_output - out.size();
        if (room == 0) break;  // the member holds more than the caller allows
        // Doubles the buffer from a 64 KiB start: steps of 64, 64, 128 and 256 KiB while the
        // output keeps filling it. The 1 GiB cap keeps the value within the 32-bit `avail_out`.
        std::size_t grow = std::min<std::size_t>({room, std::max<std::size_t>(out.size(), 65536), 1u << 30});
        std::size_t before = out.size();
        out.resize(before + grow);
        // Set again on each round because `resize` may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(grow);
        rc = inflate(&stream, Z_NO_FLUSH);
        // Cuts the buffer back to the bytes really written, so that `out.size()` stays the true
        // output length for the next round and for the caller.
        out.resize(before + grow - stream.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // No progress with all input consumed means that the member was cut short. Empty input
        // ends here too, on the first round.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && remaining_in == 0) {
            inflateEnd(&stream);
            return filesystem_error_to_app_error("unexpected end of file");
        }
        if (rc == Z_BUF_ERROR) continue;
        AppError error = zlib_error(stream, rc);
        inflateEnd(&stream);
        return error;
    }
    inflateEnd(&stream);
    return out;
}

// Compresses before touching the database, so an encoder failure leaves no statement behind. The
// views in `snapshot` must stay valid until the call returns.
Result<SnapshotInfo> insert_snapshot(storage::Connection& conn, const NewSnapshot& snapshot) {
    std::string compressed = QH_TRY(gzip_compress(snapshot.content_json));
    // Checked before the cast to `std::int64_t` below, which would otherwise turn a larger size
    // negative.
    if (snapshot.content_json.size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
        return AppError::invalid_input(std::string(document_too_large_text));
    SnapshotInfo info;
    info.id = new_uuid_v7_string();
    info.document_id = std::string(snapshot.document_id);
    info.kind = snapshot.kind;
    info.label = std::string(snapshot.label);
    info.revision = snapshot.revision;
    info.created_at = snapshot.created_at;
    // The uncompressed size, not that of the blob; `snapshot_load_locked` depends on this to bound
    // and verify the inflation.
    info.byte_size = static_cast<std::int64_t>(snapshot.content_json.size());

    storage::Statement stmt = QH_TRY(conn.prepare(
        "INSERT INTO snapshots (id, document_id, kind, label, revision, content_version, content_gz, byte_size, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    QH_TRY(stmt.bind(1, info.id));
    QH_TRY(stmt.bind(2, info.document_id));
    QH_TRY(stmt.bind(3, snapshot_kind_text(info.kind)));
    QH_TRY(stmt.bind(4, info.label));
    QH_TRY(stmt.bind(5, info.revision));
    QH_TRY(stmt.bind(6, static_cast<std::int64_t>(snapshot.content_version)));
    // `compressed` is declared before `stmt` and so outlives the statement it is bound to.
    QH_TRY(stmt.bind_blob(7, std::string_view(compressed)));
    QH_TRY(stmt.bind(8, info.byte_size));
    QH_TRY(stmt.bind(9, info.created_at));
    QH_TRY(stmt.run());
    return info;
}

// Stops at the first field that fails. The label is taken as it comes; trimming and the length
// limit are applied in `snapshot_create_locked`.
Result<CreateSnapshotInput> read_create_snapshot_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct CreateSnapshotInput");
    CreateSnapshotInput input;
    input.project_id = QH_TRY(input_text(value, "projectId"));
    input.document_id = QH_TRY(input_text(value, "documentId"));
    std::string kind = QH_TRY(input_text(value, "kind"));
    auto parsed = snapshot_kind_from_text(kind);
    if (!parsed) {
        return AppError::invalid_input("unknown variant `" + kind +
                                       "`, expected one of `auto`, `manual`, `before_restore`, `before_migration`, "
                                       "`import`");
    }
    input.kind = *parsed;
    input.label = QH_TRY(input_text(value, "label"));
    return input;
}

Result<SnapshotInfo> snapshot_create_locked(storage::Connection& conn, const CreateSnapshotInput& input, std::int64_t now) {
    // Trimmed first, so surrounding white space neither counts towards the limit nor gets stored.
    // A label that is empty after trimming is accepted.
    std::string label(trim_white_space(input.label));
    if (utf8_length(label) > snapshot_label_max_chars) {
        return AppError::invalid_input("Die Bezeichnung ist zu lang (höchstens " +
                                       std::to_string(snapshot_label_max_chars) + " Zeichen).");
    }
    storage::Statement stmt = QH_TRY(conn.prepare("SELECT content_json, content_version, revision FROM documents WHERE id = ?1"));
    QH_TRY(stmt.bind(1, input.document_id));
    if (!QH_TRY(stmt.step())) return AppError::not_found(document_not_found(input.document_id));
    std::string content = QH_TRY(stmt.column_text(0));
    std::int64_t content_version = QH_TRY(stmt.column_int64(1));
    if (!content_version_in_range(content_version)) return content_version_out_of_range(content_version);
    std::int64_t revision = QH_TRY(stmt.column_int64(2));
    // The SELECT was stepped once and not to its end, so without the reset it would still be an
    // active read while `insert_snapshot` writes on the same connection. The values needed were
    // fetched beforehand.
    QH_TRY(stmt.reset());

    // `NewSnapshot` holds views, here into `input`, `label` and `content`, which all outlive the
    // call below. Revision and content version come from the document row, not from the caller.
    NewSnapshot snapshot;
    snapshot.document_id = input.document_id;
    snapshot.kind = input.kind;
    snapshot.label = label;
    snapshot.revision = revision;
    snapshot.content_version = static_cast<std::uint32_t>(content_version);
    snapshot.content_json = content;
    snapshot.created_at = now;
    return insert_snapshot(conn, snapshot);
}

Result<nlohmann::ordered_json> snapshot_list_locked(storage::Connection& conn, std::string_view document_id) {
    {
        // Tells an unknown document, which is an error, from a known one without snapshots, which
        // gives an empty array.
        storage::Statement exists = QH_TRY(conn.prepare("SELECT 1 FROM documents WHERE id = ?1"));
        QH_TRY(exists.bind(1, document_id));
        if (!QH_TRY(exists.step())) return AppError::not_found(document_not_found(document_id));
    }
    // Newest first. `rowid` settles equal times: of rows 7 and 8 created in the same millisecond,
    // row 8 comes first.
    storage::Statement stmt = QH_TRY(conn.prepare(
        "SELECT id, document_id, kind, label, revision, created_at, byte_size FROM snapshots "
        "WHERE document_id = ?1 ORDER BY created_at DESC, rowid DESC"));
    QH_TRY(stmt.bind(1, document_id));
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    while (QH_TRY(stmt.step())) list.push_back(snapshot_info_json(QH_TRY(read_info(stmt))));
    return list;
}

Result<nlohmann::ordered_json> snapshot_load_locked(storage::Connection& conn, std::string_view document_id,
                                                   std::string_view snapshot_id) {
    // Both ids must match, so a snapshot that belongs to another document is reported as not
    // found.
    storage::Statement stmt = QH_TRY(conn.prepare(
        "SELECT id, document_id, kind, label, revision, created_at, byte_size, content_version, content_gz "
        "FROM snapshots WHERE id = ?1 AND document_id = ?2"));
    QH_TRY(stmt.bind(1, snapshot_id));
    QH_TRY(stmt.bind(2, document_id));
    if (!QH_TRY(stmt.step()))
        return AppError::not_found("Fassung " + std::string(snapshot_id) + " wurde nicht gefunden.");
    SnapshotInfo info = QH_TRY(read_info(stmt));
    std::int64_t content_version = QH_TRY(stmt.column_int64(7));
    if (!content_version_in_range(content_version)) return content_version_out_of_range(content_version);
    // Must come before the casts to unsigned below, where -1 would become a huge limit.
    if (info.byte_size < 0) return AppError::invalid_input(std::string(snapshot_damaged_text));
    std::string gz = QH_TRY(stmt.column_blob(8));

    // One byte beyond the stored size is enough to see that the contents are longer.
    std::size_t cap = static_cast<std::uint64_t>(info.byte_size) >= std::numeric_limits<std::size_t>::max()
                          ? std::numeric_limits<std::size_t>::max()
                          : static_cast<std::size_t>(info.byte_size) + 1;
    // With a stored size of 5 the cap is 6. Five bytes of content leave one byte of room, so
    // `inflate` reaches the end of the member and checks its trailer; nine bytes stop at 6, and 6
    // differs from 5.
    std::string content = QH_TRY(gunzip_bounded(gz, cap));
    // Invalid UTF-8 is refused here because the JSON library throws by default when it serializes
    // such a string.
    if (content.size() != static_cast<std::uint64_t>(info.byte_size) || !is_valid_utf8(content))
        return AppError::invalid_input(std::string(snapshot_damaged_text));

    nlohmann::ordered_json out;
    out["info"] = snapshot_info_json(info);
    out["contentJson"] = std::move(content);
    out["contentVersion"] = static_cast<std::uint32_t>(content_version);
    return out;
}

// The id is checked before the project is opened. `conn` is declared after `handle`, so the lock
// is released before the handle it came from goes away; the other commands keep this order too.
Result<nlohmann::ordered_json> snapshot_create(state::AppState& state, CreateSnapshotInput input) {
    QH_TRY(check_id(input.document_id));
    auto handle = QH_TRY(storage::open_project(state, input.project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    // Read under the lock, so that versions of a file are created in the order of their times:
    // a reader that has seen one version's time never misses an older-dated one made later.
    return snapshot_info_json(QH_TRY(snapshot_create_locked(*conn, input, now_ms())));
}

Result<nlohmann::ordered_json> snapshot_list(state::AppState& state, std::string project_id, std::string document_id) {
    QH_TRY(check_id(document_id));
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    return snapshot_list_locked(*conn, document_id);
}

Result<nlohmann::ordered_json> snapshot_load(state::AppState& state, std::string project_id, std::string document_id,
                                             std::string snapshot_id) {
    QH_TRY(check_id(document_id));
    QH_TRY(check_id(snapshot_id));
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    return snapshot_load_locked(*conn, document_id, snapshot_id);
}

// The argument descriptors follow the parameter order of each function. `snapshot_load` takes
// three strings in a row, so swapping two of them here would still compile but mix up the ids.
void register_snapshot_commands(CommandTable& table) {
    table.add("snapshot_create", CommandKind::Blocking, snapshot_create, arg::state(),
              arg::input<CreateSnapshotInput>("input", as_arg_reader(read_create_snapshot_input)));
    table.add("snapshot_list", CommandKind::Blocking, snapshot_list, arg::state(), arg::string("projectId"),
              arg::string("documentId"));
    table.add("snapshot_load", CommandKind::Blocking, snapshot_load, arg::state(), arg::string("projectId"),
              arg::string("documentId"), arg::string("snapshotId"));
}

}  // namespace qh::commands
