#include <gtest/gtest.h>

#include "storage/connection.hpp"
#include "support/temp_dir.hpp"

using namespace qh;

namespace {
constexpr int create_flags = open_read_write | open_create | open_no_mutex;
}

TEST(Connection, NewFileHasStandardOptionsAndEmptyHeader) {
    test::TempDir dir;
    auto conn = open_connection((dir / "a.db").string(), create_flags);
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(conn->query_int64("PRAGMA foreign_keys").value(), 1);
    EXPECT_EQ(conn->query_int64("PRAGMA synchronous").value(), 2);
    EXPECT_EQ(conn->query_int64("PRAGMA busy_timeout").value(), 5000);
    EXPECT_EQ(read_application_id(*conn).value(), 0);
    EXPECT_EQ(read_user_version(*conn).value(), 0);
    ASSERT_TRUE(write_application_id(*conn, project_application_id).ok());
    EXPECT_EQ(read_application_id(*conn).value(), 0x53504C59);
}

TEST(Connection, OpenFailuresAreStorageErrors) {
    test::TempDir dir;
    std::string missing = (dir / "missing.db").string();
    auto no_create = open_connection(missing, open_read_write | open_no_mutex);
    ASSERT_FALSE(no_create.ok());
    EXPECT_EQ(no_create.error().kind(), ErrorKind::Storage);
    EXPECT_NE(no_create.error().message().find(missing), std::string::npos);
    EXPECT_EQ(no_create.error().message().rfind("SQLite: ", 0), 0u);

    auto nul = open_connection(std::string("a\0b", 3), create_flags);
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().kind(), ErrorKind::Storage);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(Connection, JournalModeIsVerified) {
    test::TempDir dir;
    auto conn = open_connection((dir / "a.db").string(), create_flags);
    ASSERT_TRUE(set_journal_mode(*conn, "WAL").ok());
    EXPECT_TRUE(set_journal_mode(*conn, "DELETE").ok());

    auto memory = open_connection(":memory:", create_flags);
    auto refused = set_journal_mode(*memory, "WAL");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Journal-Modus WAL ist nicht verfügbar (aktiv: memory).");
}

TEST(Connection, StrictColumnReadersAndRollback) {
    auto conn = open_connection(":memory:", create_flags);
    ASSERT_TRUE(conn->exec("CREATE TABLE t(a)").ok());
    {
        auto tx = Transaction::begin(*conn);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(conn->exec("INSERT INTO t VALUES ('x')").ok());
    }  // dropped without commit
    EXPECT_EQ(conn->query_int64("SELECT count(*) FROM t").value(), 0);
    ASSERT_TRUE(conn->exec("INSERT INTO t VALUES ('x')").ok());
    auto stmt = conn->prepare("SELECT a FROM t");
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->column_text(0).value(), "x");
    EXPECT_FALSE(stmt->column_int64(0).ok());
    EXPECT_FALSE(stmt->column_text(3).ok());
    EXPECT_EQ(sql_text_literal("it's"), "'it''s'");
}
