// SQLite access. Every file of the program is opened by `open_connection`: busy timeout
// 5000 ms, foreign keys on, synchronous FULL, extended result codes, no SQLite connection
// mutex. A Connection must be used by one thread at a time (the state's locks see to it), and
// so must its Statements, which go back to the connection's cache of compiled statements when
// they end (the next `prepare` of the same text takes one from there).
// Every failure is an AppError Storage "SQLite: …" (sqlite3_errmsg is read in this file only);
// a failure for lack of space, whichever call met it, is the one disk-full error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "lib/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace qh::storage {

inline constexpr int open_read_write = 0x2;
inline constexpr int open_create = 0x4;
inline constexpr int open_no_mutex = 0x8000;

inline constexpr std::int32_t library_application_id = 0x53504C42;  // "SPLB"
inline constexpr std::int32_t project_application_id = 0x53504C59;  // "SPLY"

class Connection;
struct StatementCache;

// A prepared statement. Parameters are 1-based, columns 0-based, as in SQLite.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    VoidResult bind(int index, std::int64_t value);
    VoidResult bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    VoidResult bind(int index, double value);
    VoidResult bind(int index, std::string_view text);
    VoidResult bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    VoidResult bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    VoidResult bind_blob(int index, std::span<const std::uint8_t> bytes);
    VoidResult bind_blob(int index, std::string_view bytes);
    VoidResult bind_null(int index);
    template <typename T>
    VoidResult bind(int index, const std::optional<T>& value) {
        if (!value) return bind_null(index);
        return bind(index, *value);
    }

    // true: a row is ready; false: the statement is done.
    Result<bool> step();
    // Steps to the end, expecting no rows to matter (INSERT, UPDATE, DELETE).
    VoidResult run();
    VoidResult reset();

    int column_count() const;
    bool is_null(int column) const;
    // Strict readers: a column of another storage class is refused with a clear text.
    Result<std::int64_t> column_int64(int column) const;
    Result<double> column_double(int column) const;
    Result<std::string> column_text(int column) const;
    // The same text without a copy; valid until the next step, reset or read of this column.
    Result<std::string_view> column_text_view(int column) const;
    Result<std::optional<std::string>> column_optional_text(int column) const;
    Result<std::optional<std::int64_t>> column_optional_int64(int column) const;
    // BLOB (or TEXT) bytes; NULL reads as empty.
    Result<std::string> column_blob(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, sqlite3* db, std::shared_ptr<StatementCache> cache = nullptr, std::string sql = {})
        : m_stmt(stmt), m_db(db), m_cache(std::move(cache)), m_sql(std::move(sql)) {}
    AppError last_error() const;
    VoidResult check_column(int column) const;
    // Hands the statement back to the cache (or finalises it when the connection is gone).
    void release();
    sqlite3_stmt* m_stmt {nullptr};
    sqlite3* m_db {nullptr};
    std::shared_ptr<StatementCache> m_cache;
    std::string m_sql;  // the text it was prepared from, its key in the cache
};

class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool is_open() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without results.
    VoidResult exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);
    // First column of the first row as an integer; fails when there is no row.
    Result<std::int64_t> query_int64(std::string_view sql);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    bool in_transaction() const;

    // Closes explicitly, reporting a failed close; the destructor closes silently.
    VoidResult close();

    // The current error of this connection as Storage "SQLite: …".
    AppError last_error() const;
    // SQLite's extended result code of the last failed call.
    int last_error_code() const;
    // True when the last failure found no database (not SQLite, or a broken header), as
    // opposed to one that could not read or write it (I/O, space, locks).
    bool last_error_says_not_a_database() const;

private:
    friend Result<Connection> open_connection(const std::string& path, int flags);
    explicit Connection(sqlite3* db);
    // Finalises the cached statements; statements still in use finalise themselves.
    void drop_cache();
    sqlite3* m_db {nullptr};
    std::shared_ptr<StatementCache> m_cache;
};

// SQLite's own words for a full disk.
inline constexpr const char* disk_full_cause = "database or disk is full";
// What every storage failure for lack of space says, whichever step met it.
inline constexpr std::string_view disk_full_text =
    "Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.";
// Storage with `disk_full_text`.
AppError disk_full_error();
// True for the disk-full error, wherever it was met.
bool is_disk_full(const AppError& error);
// ENOSPC or EDQUOT.
bool is_disk_full(const std::error_code& ec);
// A file-system failure of the storage code: the disk-full error for lack of space, otherwise
// Storage "Dateisystem: " and the system's message.
AppError file_system_error(const std::error_code& ec);

// Opens `path` with `flags` (open_read_write | open_create | open_no_mutex …) and the
// standard options. A failed open names the path; a half-configured connection is closed.
Result<Connection> open_connection(const std::string& path, int flags);

Result<std::int32_t> read_application_id(Connection& conn);
Result<std::int64_t> read_user_version(Connection& conn);
// "WAL" or "DELETE"; fails with "Journal-Modus X ist nicht verfügbar (aktiv: y)." when SQLite
// stays in another mode.
VoidResult set_journal_mode(Connection& conn, std::string_view mode);
VoidResult write_application_id(Connection& conn, std::int32_t id);

// `text` as an SQL string literal: single quotes, embedded quotes doubled.
std::string sql_text_literal(std::string_view text);

// A transaction that rolls back unless committed. Write transactions begin IMMEDIATE so a
// read-then-write never fails with SQLITE_BUSY halfway.
class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    static Result<Transaction> begin(Connection& conn, Mode mode = Mode::Immediate);
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();
    VoidResult commit();

private:
    explicit Transaction(Connection& conn) : m_conn(&conn) {}
    Connection* m_conn;
    bool m_done {false};
};

}  // namespace qh::storage
