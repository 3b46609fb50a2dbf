/*
 * Pins down what the storage layer promises about a single SQLite connection: the options set on
 * opening, the form of its errors, the check of the journal mode, rollback, and strict reading of
 * columns. Tests that depend on a real file work in a temporary folder, the others on an in-memory
 * database. Failures come back as results, so a test asserts ok() before it relies on a value or
 * an error.
 */
#include <gtest/gtest.h>

#include "storage/connection.hpp"
#include "support/temp_dir.hpp"

using namespace qh;

namespace {
constexpr int connection_flags = storage::open_read_write | storage::open_create | storage::open_no_mutex;
}

TEST(Connection, NewFileHasStandardOptionsAndEmptyHeader) {
    test::TempDir dir;
    auto conn = storage::open_connection((dir / "a.db").string(), connection_flags);
    ASSERT_TRUE(conn.ok());
    // Foreign keys enforced, synchronous FULL, and up to 5000 ms of waiting for a lock. SQLite
    // does not store these in the file, so each new connection has to set them again.
    EXPECT_EQ(conn->query_int64("PRAGMA foreign_keys").value(), 1);
    EXPECT_EQ(conn->query_int64("PRAGMA synchronous").value(), 2);
    EXPECT_EQ(conn->query_int64("PRAGMA busy_timeout").value(), 5000);
    EXPECT_EQ(storage::read_application_id(*conn).value(), 0);
    EXPECT_EQ(storage::read_user_version(*conn).value(), 0);
    ASSERT_TRUE(storage::write_application_id(*conn, storage::project_application_id).ok());
    EXPECT_EQ(storage::read_application_id(*conn).value(), 0x53504C59);
}

TEST(Connection, OpenFailuresAreStorageErrors) {
    test::TempDir dir;
    std::string missing = (dir / "missing.db").string();
    // Without open_create a missing file is an error instead of a new empty database.
    auto no_create = storage::open_connection(missing, storage::open_read_write | storage::open_no_mutex);
    ASSERT_FALSE(no_create.ok());
    EXPECT_EQ(no_create.error().kind(), ErrorKind::Storage);
    EXPECT_NE(no_create.error().message().find(missing), std::string::npos);
    EXPECT_EQ(no_create.error().message().rfind("SQLite: ", 0), 0u);

    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after "a".
    auto nul = storage::open_connection(std::string("a\0b", 3), connection_flags);
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().kind(), ErrorKind::Storage);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(Connection, JournalModeIsVerified) {
    test::TempDir dir;
    auto conn = storage::open_connection((dir / "a.db").string(), connection_flags);
    ASSERT_TRUE(storage::set_journal_mode(*conn, "WAL").ok());
    EXPECT_TRUE(storage::set_journal_mode(*conn, "DELETE").ok());

    // An in-memory database cannot use WAL. SQLite reports no error for that but answers with the
    // mode still in force, so the answer has to be compared with the wish.
    auto memory = storage::open_connection(":memory:", connection_flags);
    auto refused = storage::set_journal_mode(*memory, "WAL");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Journal-Modus WAL ist nicht verfügbar (aktiv: memory).");
}

TEST(Connection, StrictColumnReadersAndRollback) {
    auto conn = storage::open_connection(":memory:", connection_flags);
    ASSERT_TRUE(conn->exec("CREATE TABLE t(a)").ok());
    {
        // Leaving the block destroys the transaction uncommitted, which must roll the insert back:
        // the count below is 0.
        auto tx = storage::Transaction::begin(*conn);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(conn->exec("INSERT INTO t VALUES ('x')").ok());
    }  // dropped without commit
    EXPECT_EQ(conn->query_int64("SELECT count(*) FROM t").value(), 0);
    ASSERT_TRUE(conn->exec("INSERT INTO t VALUES ('x')").ok());
    auto stmt = conn->prepare("SELECT a FROM t");
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->column_text(0).value(), "x");
    // SQLite's own reader would convert the text 'x' to 0; here a wrong type is an error, and so
    // is index 3 in a row of one column.
    EXPECT_FALSE(stmt->column_int64(0).ok());
    EXPECT_FALSE(stmt->column_text(3).ok());
    EXPECT_EQ(storage::sql_text_literal("it's"), "'it''s'");
}

// Text that is not well-formed UTF-8 is refused where it enters, both as a path and when read
// from a column: the JSON writer would otherwise fail on it far from the cause.
TEST(Connection, OnlyWellFormedUtf8IsText) {
    test::TempDir dir;
    // The valid texts cover sequences of one to four bytes.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"Dr\xC3\xA4hte \xE2\x82\xAC \xF0\x9F\x8E\xAC", true},
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong "/"
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // cut short
        {"\xFF", false},
    };
    auto conn = storage::open_connection(":memory:", connection_flags);
    ASSERT_TRUE(conn->exec("CREATE TABLE t(a)").ok());
    for (const auto& [text, valid] : cases) {
        auto opened = storage::open_connection((dir / ("f" + text + ".db")).string(), connection_flags);
        EXPECT_EQ(opened.ok(), valid) << "path " << text;

        // RETURNING hands the stored value straight back. Binding accepts the malformed bytes, so
        // the refusal comes from column_text.
        auto insert = conn->prepare("INSERT INTO t VALUES (?1) RETURNING a");
        ASSERT_TRUE(insert->bind(1, text).ok());
        ASSERT_TRUE(insert->step().value());
        auto read = insert->column_text(0);
        EXPECT_EQ(read.ok(), valid) << "column " << text;
        if (valid) {
            EXPECT_EQ(read.value(), text);
        }
    }
}
