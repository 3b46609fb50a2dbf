/*
 * Wraps SQLite connections, statements and transactions in owning objects whose calls report
 * failures as `AppError` values. `Connection::prepare` hands out a `Statement`, which returns its
 * compiled form to a cache shared with the connection when it ends, and a later `prepare` of the
 * same text takes it out again. That cache has no lock, so a connection and its statements belong
 * to one thread at a time. `open_connection` applies the settings the rest relies on, and running
 * out of space is turned into one fixed error that callers can recognise.
 */
#include "storage/connection.hpp"
#include "lib/ascii.hpp"
#include "lib/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <sqlite3.h>

namespace qh::storage {

namespace {

// SQLite reports a write that found no space as SQLITE_FULL, but a failed growth of a WAL
// index or a sync as an I/O error whose system error tells the cause.
bool out_of_space(sqlite3* db) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xFF is 10, SQLITE_IOERR.
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    if (code == SQLITE_FULL) return true;
    if (code != SQLITE_IOERR) return false;
    const int system = sqlite3_system_errno(db);
    return system == ENOSPC || system == EDQUOT;
}

// Reads the state of the connection's latest call, so it must run before any other SQLite call on
// `db`. A full disk takes precedence over `description`.
AppError error_of(sqlite3* db, const char* description = nullptr) {
    if (!db) return sqlite_error_to_app_error("kein Verbindungsobjekt");
    if (out_of_space(db)) return disk_full_error();
    return sqlite_error_to_app_error(description ? description : sqlite3_errmsg(db));
}

const char* storage_class_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
    }
}

constexpr int busy_timeout_ms = 5000;
constexpr int journal_retry_ms = 20;

// Compiled statements kept per connection, keyed by their SQL text.
constexpr std::size_t cached_statements_max = 64;

}  // namespace

// Shared by a connection and the statements it made. `open` turns false when the connection lets
// go, and statements that outlive it then finalise themselves. It is a multimap because two
// statements with the same text can be in use at once and both come back. Entries in `idle` are
// owned by the cache, reset and without bindings.
struct StatementCache {
    bool open {true};
    std::unordered_multimap<std::string, sqlite3_stmt*> idle;
};

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_cache(std::move(other.m_cache)), m_sql(std::move(other.m_sql)) {
    // The null pointer marks the source as empty, so its destructor neither caches nor finalises
    // the statement a second time.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far must be given back before its pointer is overwritten, or it
        // would leak and keep the database from closing.
        release();
        m_stmt = other.m_stmt;
        m_db = other.m_db;
        m_cache = std::move(other.m_cache);
        m_sql = std::move(other.m_sql);
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() { release(); }

// Gives the statement to the cache, or finalises it when there is no cache, the connection is gone
// or 64 are already idle. Calling it again does nothing, as `m_stmt` is null afterwards.
void Statement::release() {
    if (!m_stmt) return;
    if (m_cache && m_cache->open && m_cache->idle.size() < cached_statements_max) {
        // The reset ends a read that was not stepped to its end, which would otherwise keep its
        // lock. It leaves bound values in place, so they are cleared separately; the next user of
        // the same text would inherit them.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_cache->idle.emplace(std::move(m_sql), m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
    m_stmt = nullptr;
}

AppError Statement::last_error() const { return error_of(m_db); }

// Parameters count from 1, while the column readers below count from 0. After a step, `reset` must
// come before the next bind, or SQLite refuses it as misuse.
VoidResult Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) return last_error();
    return {};
}

VoidResult Statement::bind(int index, double value) {
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK) return last_error();
    return {};
}

VoidResult Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
    // away before the statement runs.
    if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return last_error();
    return {};
}

VoidResult Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob must still be a BLOB, not NULL: SQLite needs a non-null pointer.
    static const std::uint8_t empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    if (sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) return last_error();
    return {};
}

VoidResult Statement::bind_blob(int index, std::string_view bytes) {
    return bind_blob(index, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

VoidResult Statement::bind_null(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) return last_error();
    return {};
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return last_error();
}

// Steps to the end and discards any rows, so it also suits statements that return some. The
// statement is not reset afterwards.
VoidResult Statement::run() {
    for (;;) {
        bool row = QH_TRY(step());
        if (!row) return {};
    }
}

VoidResult Statement::reset() {
    // `sqlite3_reset` returns the error of the last step once more. `step` has already reported
    // it, so it is dropped here and a reset after a failure still succeeds.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return {};
}

int Statement::column_count() const { return sqlite3_column_count(m_stmt); }

bool Statement::is_null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

// SQLite leaves reading a column outside the row undefined, so the typed readers call this first.
// `is_null` does not, and relies on its caller.
VoidResult Statement::check_column(int column) const {
    if (column < 0 || column >= sqlite3_column_count(m_stmt))
        return sqlite_error_to_app_error("Spaltenindex " + std::to_string(column) + " außerhalb des Bereichs");
    return {};
}

Result<std::int64_t> Statement::column_int64(int column) const {
    QH_TRY(check_column(column));
    int type = sqlite3_column_type(m_stmt, column);
    // Without this check SQLite would convert silently, for instance the text "abc" to 0. NULL is
    // an error here too; `column_optional_int64` is the reader that allows it.
    if (type != SQLITE_INTEGER)
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " hat den Typ " +
                                         storage_class_name(type) + " statt INTEGER");
    return static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, column));
}

Result<double> Statement::column_double(int column) const {
    QH_TRY(check_column(column));
    int type = sqlite3_column_type(m_stmt, column);
    // An INTEGER is accepted as well, since it converts to a double: a stored 3 is read as 3.0.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " hat den Typ " +
                                         storage_class_name(type) + " statt REAL");
    return sqlite3_column_double(m_stmt, column);
}

// The view points into SQLite's memory and ends with the next step, reset or release of the
// statement. `column_text` makes a copy that outlasts them.
Result<std::string_view> Statement::column_text_view(int column) const {
    QH_TRY(check_column(column));
    int type = sqlite3_column_type(m_stmt, column);
    if (type != SQLITE_TEXT)
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " hat den Typ " +
                                         storage_class_name(type) + " statt TEXT");
    // The text is fetched before its length, because fetching may convert the value and the byte
    // count must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    std::string_view value(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    if (!is_valid_utf8(value))
        return sqlite_error_to_app_error("Spalte " + std::to_string(column) + " enthält kein gültiges UTF-8");
    return value;
}

Result<std::string> Statement::column_text(int column) const {
    return std::string(QH_TRY(column_text_view(column)));
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const {
    QH_TRY(check_column(column));
    // Only NULL gives an empty optional; a value of another type still fails in `column_text`.
    if (is_null(column)) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(column_text(column)));
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
    QH_TRY(check_column(column));
    if (is_null(column)) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(QH_TRY(column_int64(column)));
}

// Does not check the type, so a TEXT value comes back as its bytes. NULL and a zero-length blob
// both give an empty string; `is_null` tells them apart.
Result<std::string> Statement::column_blob(int column) const {
    QH_TRY(check_column(column));
    const void* data = sqlite3_column_blob(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0) return std::string();
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// ---- Connection ----

Connection::Connection(sqlite3* db) : m_db(db), m_cache(std::make_shared<StatementCache>()) {}

Connection::Connection(Connection&& other) noexcept : m_db(other.m_db), m_cache(std::move(other.m_cache)) {
    other.m_db = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Idle statements are finalised before the close, since SQLite keeps a connection alive
        // while statements on it remain.
        drop_cache();
        if (m_db) sqlite3_close_v2(m_db);
        m_db = other.m_db;
        m_cache = std::move(other.m_cache);
        other.m_db = nullptr;
    }
    return *this;
}

Connection::~Connection() {
    drop_cache();
    // Unlike `sqlite3_close`, this accepts statements still in use elsewhere and puts off the real
    // close until the last one is finalised.
    if (m_db) sqlite3_close_v2(m_db);
}

void Connection::drop_cache() {
    if (!m_cache) return;
    // Statements in use share this object, so the flag reaches them even after the connection
    // drops its own pointer.
    m_cache->open = false;
    for (auto& [sql, stmt] : m_cache->idle) sqlite3_finalize(stmt);
    m_cache->idle.clear();
    m_cache.reset();
}

AppError Connection::last_error() const { return error_of(m_db); }

VoidResult Connection::exec(std::string_view sql) {
    // `sqlite3_exec` needs a terminated string, which a view does not promise. It runs all
    // statements in the text and stops at the first that fails.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // `message` must stay allocated until the error has been built from it. When it is null,
        // `error_of` falls back to the connection's own message.
        AppError error = error_of(m_db, message);
        sqlite3_free(message);
        return error;
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    std::string key(sql);
    if (m_cache) {
        auto hit = m_cache->idle.find(key);
        if (hit != m_cache->idle.end()) {
            sqlite3_stmt* stmt = hit->second;
            // Taken out of the cache while in use, so two callers never share one cursor. A second
            // `prepare` of the same text in the meantime compiles a new statement.
            m_cache->idle.erase(hit);
            return Statement(stmt, m_db, m_cache, std::move(key));
        }
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                &tail);
    if (rc != SQLITE_OK) {
        if (stmt) sqlite3_finalize(stmt);
        return last_error();
    }
    // Text holding only blanks or comments compiles without an error but yields no statement.
    if (!stmt) return sqlite_error_to_app_error("leere Anweisung");
    // Only a statement that is the whole text can be found again under that text.
    const bool whole = tail == sql.data() + sql.size();
    // For "SELECT 1; SELECT 2" only the first statement is compiled and `tail` points behind its
    // semicolon. It gets no cache and is finalised on release.
    if (!whole) return Statement(stmt, m_db);
    return Statement(stmt, m_db, m_cache, std::move(key));
}

// Reads the first column of the first row and ignores further rows; no row at all is an error.
Result<std::int64_t> Connection::query_int64(std::string_view sql) {
    Statement stmt = QH_TRY(prepare(sql));
    bool row = QH_TRY(stmt.step());
    if (!row) return sqlite_error_to_app_error("Abfrage lieferte keine Zeile");
    return stmt.column_int64(0);
}

int Connection::last_error_code() const { return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE; }

bool Connection::last_error_says_not_a_database() const {
    const int code = last_error_code() & 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_db); }

int Connection::changes() const { return sqlite3_changes(m_db); }

bool Connection::in_transaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

VoidResult Connection::close() {
    if (!m_db) return {};
    // Idle statements must go first, or `sqlite3_close` would report the connection as busy
    // because of the cache alone.
    drop_cache();
    int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        AppError error = last_error();
        sqlite3_close_v2(m_db);  // closes once the last statement is finalised
        m_db = nullptr;
        return error;
    }
    m_db = nullptr;
    return {};
}

Result<Connection> open_connection(const std::string& path, int flags) {
    // SQLite reads the path up to the first NUL, so a longer one would open a different file than
    // the one named.
    if (path.find('\0') != std::string::npos)
        return sqlite_error_to_app_error("Pfad enthält ein NUL-Zeichen");
    if (!is_valid_utf8(path)) return sqlite_error_to_app_error("Pfad ist kein gültiges Unicode");
    if (!sqlite3_threadsafe()) return sqlite_error_to_app_error("SQLite wurde ohne Thread-Unterstützung gebaut");

    auto open_sqlite = [&path, flags](bool private_wal_index) -> Result<Connection> {
        // The open flag for extended codes exists from SQLite 3.37.0, which the library reports as
        // 3037000. Older libraries get the same setting by a call after opening.
        bool extended_flag = sqlite3_libversion_number() >= 3037000;
        int open_flags = flags | (extended_flag ? SQLITE_OPEN_EXRESCODE : 0);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, open_flags, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still gives a handle. It carries the message, so it is read
            // first, and it must be closed all the same.
            std::string description = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            if ((rc & 0xFF) == SQLITE_CANTOPEN) description += ": " + path;
            if (db) sqlite3_close_v2(db);
            return sqlite_error_to_app_error(description);
        }
        // From here on `conn` owns the handle, so an early return closes it.
        Connection conn(db);
        if (!extended_flag) sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busy_timeout_ms);
        if (private_wal_index) QH_TRY(conn.exec("PRAGMA locking_mode = " + sql_text_literal("EXCLUSIVE")));
        return conn;
    };
    Connection conn = QH_TRY(open_sqlite(false));
    // A WAL file's shared index is a file of its own that needs new space even to read. On a
    // full disk the file is opened again with the index in the connection's own memory (SQLite
    // takes that only before the first read): the connection then holds the database's lock
    // while it is open, reading goes on, and each write still needs space. Any other failure
    // of the first read is left to the caller's first statement.
    if (auto first_read = conn.query_int64("PRAGMA schema_version"); !first_read.ok() && is_disk_full(first_read.error())) {
        // Closed explicitly, because the assignment below would let go of the old connection only
        // after the new one had been opened.
        QH_TRY(conn.close());
        conn = QH_TRY(open_sqlite(true));
        QH_TRY(conn.query_int64("PRAGMA schema_version"));
    }
    // Foreign keys are a setting of each connection and not stored in the file, so it is made on
    // every open. It must come outside a transaction, where SQLite ignores it.
    QH_TRY(conn.exec("PRAGMA foreign_keys = " + sql_text_literal("ON")));
    QH_TRY(conn.exec("PRAGMA synchronous = " + sql_text_literal("FULL")));
    return conn;
}

AppError disk_full_error() { return AppError::storage(std::string(disk_full_text)); }

// The message text is the only mark of this error, so it must stay exactly that of
// `disk_full_error` on its way to a caller that asks here.
bool is_disk_full(const AppError& error) {
    return error.kind() == ErrorKind::Storage && error.message() == disk_full_error().message();
}

bool is_disk_full(const std::error_code& ec) {
    // Error numbers mean something only within their category; another category could use the
    // value of ENOSPC for something else.
    const bool errno_value = ec.category() == std::generic_category() || ec.category() == std::system_category();
    return errno_value && (ec.value() == ENOSPC || ec.value() == EDQUOT);
}

AppError file_system_error(const std::error_code& ec) {
    return is_disk_full(ec) ? disk_full_error() : filesystem_error_to_app_error(ec);
}

Result<std::int32_t> read_application_id(Connection& conn) {
    std::int64_t id = QH_TRY(conn.query_int64("PRAGMA application_id"));
    if (id < INT32_MIN || id > INT32_MAX)
        return sqlite_error_to_app_error("application_id passt nicht in 32 Bit: " + std::to_string(id));
    return static_cast<std::int32_t>(id);
}

Result<std::int64_t> read_user_version(Connection& conn) { return conn.query_int64("PRAGMA user_version"); }

VoidResult set_journal_mode(Connection& conn, std::string_view mode) {
    Statement stmt = QH_TRY(conn.prepare("PRAGMA journal_mode = " + sql_text_literal(mode)));
    // The switch turns its read lock into a write lock; SQLite answers BUSY at once, without
    // the busy handler, when another connection holds the write lock meanwhile (another program
    // opening the same file). That lock is short: the switch is tried again for the busy timeout.
    auto stepped = stmt.step();
    // Only BUSY is tried again, 20 ms apart for up to 5000 ms, which makes at most 250 further
    // tries. Any other error, or the last BUSY, is returned below.
    for (int waited_ms = 0; !stepped.ok() && (conn.last_error_code() & 0xFF) == SQLITE_BUSY && waited_ms < busy_timeout_ms;
         waited_ms += journal_retry_ms) {
        (void)stmt.reset();
        sqlite3_sleep(journal_retry_ms);
        stepped = stmt.step();
    }
    bool row = QH_TRY(std::move(stepped));
    if (!row) return sqlite_error_to_app_error("journal_mode lieferte keine Zeile");
    std::string active = QH_TRY(stmt.column_text(0));
    // SQLite does not fail when it cannot switch; it answers with the mode still active. The
    // comparison ignores case because a request for "WAL" is answered with "wal".
    if (!equals_ascii_ci(active, mode))
        return AppError::storage("Journal-Modus " + std::string(mode) + " ist nicht verfügbar (aktiv: " + active + ").");
    return {};
}

VoidResult write_application_id(Connection& conn, std::int32_t id) {
    return conn.exec("PRAGMA application_id = " + std::to_string(id));
}

std::string sql_text_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& conn, Mode mode) {
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not in the
    // middle of the work. DEFERRED takes locks only at the first access.
    QH_TRY(conn.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(conn);
}

Transaction::Transaction(Transaction&& other) noexcept : m_conn(other.m_conn), m_done(other.m_done) {
    // Marks the source as finished, so that only the new object rolls back.
    other.m_done = true;
}

Transaction::~Transaction() {
    // SQLite may have rolled back by itself after a severe error, and a ROLLBACK without an open
    // transaction would fail. The connection must outlive this object.
    if (!m_done && m_conn->in_transaction()) (void)m_conn->exec("ROLLBACK");
}

VoidResult Transaction::commit() {
    m_done = true;
    auto result = m_conn->exec("COMMIT");
    // A COMMIT that fails, for instance with BUSY, can leave the transaction open, and `m_done`
    // already keeps the destructor from acting. The caller still gets the error of the COMMIT.
    if (!result.ok() && m_conn->in_transaction()) (void)m_conn->exec("ROLLBACK");
    return result;
}

}  // namespace qh::storage
