/*
 * Runs SQL through the sqlite3 command line program, so that the storage tests can build and
 * inspect database files without the connection code they are testing. Everything goes through
 * sqlite_cli, which pipes a script into the shell and reports a failed run as a test failure;
 * sqlite_cli_json parses its output, and schema_fingerprint combines several such queries into one
 * comparable JSON value. Stored SQL is normalised first, so layout and comments do not count as
 * differences. The constants at the end hold the expected schemas twice, as steps from version to
 * version and as finished scripts, and the two forms have to agree.
 */
#include "storage/sqlite_cli.hpp"

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace qh::test {

namespace {

// Inside single quotes sh takes every character literally except the quote itself, which has to
// close the string, appear escaped and open it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

std::string sqlite_cli(const std::filesystem::path& db, const std::string& sql) {
    // Lives until the function returns, so the script outlasts the shell that reads it.
    TempDir scratch("qh-sqlite-cli");
    auto script = scratch / "script.sql";
    write_file(script, sql);
    // Only the two paths need quoting, as the SQL arrives on stdin. -bail stops at the first error
    // instead of running the rest against a half-built file, and 2>&1 puts the error text into the
    // output that the failure message shows.
    std::string command = "sqlite3 -bail " + shell_quote(db.string()) + " < " + shell_quote(script.string()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // Null means that the pipe or the process could not be created. A sqlite3 that is not
    // installed gets past this point: sh starts, exits with 127, and the status check below
    // reports it.
    if (!pipe) {
        ADD_FAILURE() << "sqlite3 could not be started";
        return {};
    }
    // Read to the end before pclose, which closes the reading side; a shell still writing would be
    // ended by SIGPIPE. Appending by length keeps the output intact even if it contains a zero
    // byte.
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a shell
    // killed by a signal fails here too. As an EXPECT it lets the caller still receive the output.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed: " << out << "\nSQL:\n" << sql;
    return out;
}

// Takes one query with a result at a time: each prints its own JSON array, and two arrays in a row
// are not one JSON text. The dot command needs its own line, hence the newline before the SQL.
nlohmann::json sqlite_cli_json(const std::filesystem::path& db, const std::string& sql) {
    std::string out = sqlite_cli(db, ".mode json\n" + sql);
    // In JSON mode the shell prints nothing for an empty result, and parse would throw on that.
    // The library schema has no foreign keys, for example, so its list arrives this way and
    // becomes [].
    if (out.find_first_not_of(" \n") == std::string::npos) return nlohmann::json::array();
    return nlohmann::json::parse(out);
}

// Works in two passes: the first turns comments and line breaks into blanks, the second removes
// the blanks that carry no meaning. "id  TEXT ,\n name" becomes "id TEXT,name".
std::string normalize_sql(const std::string& sql) {
    std::string plain;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        // The inner loop stops on the newline and the loop's own ++i steps over it, so the single
        // blank stands for both and keeps the words on either side apart.
        if (sql.compare(i, 2, "--") == 0) {
            while (i < sql.size() && sql[i] != '\n') ++i;
            plain += ' ';
            continue;
        }
        char c = sql[i];
        plain += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
    }
    std::string out;
    for (char c : plain) {
        if (c == ' ') {
            // A blank is dropped at the start and after another blank, an opening parenthesis or a
            // comma.
            if (!out.empty() && out.back() != ' ' && out.back() != '(' && out.back() != ',') out += ' ';
            continue;
        }
        // Blanks never pile up in out, so removing one is enough. "CHECK (kind IN ('a', 'b'))"
        // ends as "CHECK(kind IN('a','b'))".
        if ((c == ')' || c == ',' || c == '(') && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    // Trailing blanks and semicolons are gone by now, so a statement compares equal with or
    // without its terminator.
    return out;
}

nlohmann::json schema_fingerprint(const std::filesystem::path& db) {
    // Sorted by type and name, so the order in which the objects were created does not affect this
    // list.
    nlohmann::json objects = sqlite_cli_json(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name;");
    // The indexes SQLite makes for PRIMARY KEY and UNIQUE have NULL as their sql and are left as
    // they are.
    for (auto& object : objects)
        if (object["sql"].is_string()) object["sql"] = normalize_sql(object["sql"].get<std::string>());
    nlohmann::json fingerprint;
    fingerprint["objects"] = objects;
    fingerprint["columns"] = sqlite_cli_json(db,
        "SELECT m.name AS tbl, p.* FROM sqlite_master m, pragma_table_info(m.name) p "
        "WHERE m.type = 'table' ORDER BY m.name, p.cid;");
    fingerprint["indexes"] = sqlite_cli_json(db,
        "SELECT m.name AS tbl, p.* FROM sqlite_master m, pragma_index_list(m.name) p "
        "WHERE m.type = 'table' ORDER BY m.name, p.name;");
    // Ordering by seqno makes an index on (season_id, position) differ from one on (position,
    // season_id).
    fingerprint["index_columns"] = sqlite_cli_json(db,
        "SELECT m.name AS idx, p.* FROM sqlite_master m, pragma_index_info(m.name) p "
        "WHERE m.type = 'index' ORDER BY m.name, p.seqno;");
    fingerprint["foreign_keys"] = sqlite_cli_json(db,
        "SELECT m.name AS tbl, p.* FROM sqlite_master m, pragma_foreign_key_list(m.name) p "
        "WHERE m.type = 'table' ORDER BY m.name, p.id, p.seq;");
    return fingerprint;
}

// Written from the column tables, compact, in creation order.
const std::vector<std::string> oracle_project_steps = {
    "CREATE TABLE project (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, "
    "kind TEXT NOT NULL CHECK (kind IN ('feature', 'short', 'series', 'miniseries')), "
    "logline TEXT NOT NULL DEFAULT '', "
    "primary_document_id TEXT REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE documents (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('screenplay')), "
    "title TEXT NOT NULL, content_json TEXT NOT NULL, content_version INTEGER NOT NULL, "
    "revision INTEGER NOT NULL DEFAULT 1, summary_json TEXT NOT NULL DEFAULT '{}', "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE seasons (id TEXT PRIMARY KEY NOT NULL, number INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE episodes (id TEXT PRIMARY KEY NOT NULL, "
    "season_id TEXT NOT NULL REFERENCES seasons (id) ON DELETE CASCADE, number INTEGER NOT NULL, "
    "title TEXT NOT NULL DEFAULT '', document_id TEXT NOT NULL UNIQUE REFERENCES documents (id), "
    "position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE INDEX episodes_by_season ON episodes (season_id, position);\n"
    "CREATE TABLE snapshots (id TEXT PRIMARY KEY NOT NULL, "
    "document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE, "
    "kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'before_restore', 'before_migration', 'import')), "
    "label TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL, content_version INTEGER NOT NULL, "
    "content_gz BLOB NOT NULL, byte_size INTEGER NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX snapshots_by_document ON snapshots (document_id, created_at);\n",

    "CREATE TABLE ydoc_state (doc_name TEXT PRIMARY KEY NOT NULL, state BLOB NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE ydoc_updates (seq INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, "
    "data BLOB NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX ydoc_updates_by_doc ON ydoc_updates (doc_name, seq);\n",

    "ALTER TABLE episodes ADD COLUMN trashed_at INTEGER;\n",

    "CREATE TABLE assets (id TEXT PRIMARY KEY NOT NULL, mime TEXT NOT NULL, size INTEGER NOT NULL, "
    "data BLOB NOT NULL, created_at INTEGER NOT NULL);\n",

    "CREATE TABLE cloud_link (id INTEGER PRIMARY KEY CHECK (id = 1), owner_id TEXT NOT NULL, linked_at INTEGER NOT NULL);\n"
    "ALTER TABLE assets ADD COLUMN uploaded_at INTEGER;\n",

    "CREATE TABLE cloud_base (id INTEGER PRIMARY KEY CHECK (id = 1), structure_json TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL);\n",

    "CREATE TABLE drafts (document_id TEXT PRIMARY KEY NOT NULL REFERENCES documents (id) ON DELETE CASCADE, "
    "anchor_id TEXT NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX drafts_by_anchor ON drafts (anchor_id);\n",
};

// The first entry is version 1, the second leads to version 2. build_old takes entries from the
// front, so a new version belongs at the end.
const std::vector<std::string> oracle_library_steps = {
    "CREATE TABLE projects (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, kind TEXT NOT NULL, "
    "file_name TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
    "last_opened_at INTEGER, stats_json TEXT NOT NULL DEFAULT '{}');\n"
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value_json TEXT NOT NULL, updated_at INTEGER NOT NULL);\n",
    "ALTER TABLE projects ADD COLUMN cloud_owner_id TEXT;\n",
};

// Equals the seven project steps applied in order, with the added columns at the end of their
// tables: trashed_at in episodes, uploaded_at in assets. A schema change has to be made here and
// in the steps. project may name documents before that table exists, because SQLite does not look
// up the parent table at CREATE.
const std::string oracle_project_v7 =
    "CREATE TABLE project (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, "
    "kind TEXT NOT NULL CHECK (kind IN ('feature', 'short', 'series', 'miniseries')), "
    "logline TEXT NOT NULL DEFAULT '', "
    "primary_document_id TEXT REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE documents (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('screenplay')), "
    "title TEXT NOT NULL, content_json TEXT NOT NULL, content_version INTEGER NOT NULL, "
    "revision INTEGER NOT NULL DEFAULT 1, summary_json TEXT NOT NULL DEFAULT '{}', "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE seasons (id TEXT PRIMARY KEY NOT NULL, number INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', "
    "position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE episodes (id TEXT PRIMARY KEY NOT NULL, "
    "season_id TEXT NOT NULL REFERENCES seasons (id) ON DELETE CASCADE, number INTEGER NOT NULL, "
    "title TEXT NOT NULL DEFAULT '', document_id TEXT NOT NULL UNIQUE REFERENCES documents (id), "
    "position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, trashed_at INTEGER);\n"
    "CREATE INDEX episodes_by_season ON episodes (season_id, position);\n"
    "CREATE TABLE snapshots (id TEXT PRIMARY KEY NOT NULL, "
    "document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE, "
    "kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'before_restore', 'before_migration', 'import')), "
    "label TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL, content_version INTEGER NOT NULL, "
    "content_gz BLOB NOT NULL, byte_size INTEGER NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX snapshots_by_document ON snapshots (document_id, created_at);\n"
    "CREATE TABLE ydoc_state (doc_name TEXT PRIMARY KEY NOT NULL, state BLOB NOT NULL, updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE ydoc_updates (seq INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, "
    "data BLOB NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX ydoc_updates_by_doc ON ydoc_updates (doc_name, seq);\n"
    "CREATE TABLE assets (id TEXT PRIMARY KEY NOT NULL, mime TEXT NOT NULL, size INTEGER NOT NULL, "
    "data BLOB NOT NULL, created_at INTEGER NOT NULL, uploaded_at INTEGER);\n"
    "CREATE TABLE cloud_link (id INTEGER PRIMARY KEY CHECK (id = 1), owner_id TEXT NOT NULL, linked_at INTEGER NOT NULL);\n"
    "CREATE TABLE cloud_base (id INTEGER PRIMARY KEY CHECK (id = 1), structure_json TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL);\n"
    "CREATE TABLE drafts (document_id TEXT PRIMARY KEY NOT NULL REFERENCES documents (id) ON DELETE CASCADE, "
    "anchor_id TEXT NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL);\n"
    "CREATE INDEX drafts_by_anchor ON drafts (anchor_id);\n";

// Both library steps in one script; cloud_owner_id stands last because ADD COLUMN would put it
// there.
const std::string oracle_library_v2 =
    "CREATE TABLE projects (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, kind TEXT NOT NULL, "
    "file_name TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
    "last_opened_at INTEGER, stats_json TEXT NOT NULL DEFAULT '{}', cloud_owner_id TEXT);\n"
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value_json TEXT NOT NULL, updated_at INTEGER NOT NULL);\n";

}  // namespace qh::test
