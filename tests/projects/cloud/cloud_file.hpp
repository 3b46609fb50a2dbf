// A small project file for the cloud structure tests: the current schema, one project row, and
// helpers that insert documents, seasons, episodes and drafts with plain SQL, so that a test
// shows the rows it starts from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "projects/fixture.hpp"
#include "storage/connection.hpp"
#include "support/cloud_structure_builder.hpp"
#include "support/temp_dir.hpp"

namespace qh::test {

// The last three characters of these ids show n, as in 001, and placed() in groups_test.cpp reads
// them back from there.
inline std::string doc_id(std::uint32_t n) { return cloud_id(cloud_document_tag, n); }
inline std::string season_id(std::uint32_t n) { return cloud_id(cloud_season_tag, n); }
inline std::string episode_id(std::uint32_t n) { return cloud_id(cloud_episode_tag, n); }

// Each helper stamps its rows with a small time of its own (10 for the project, then 20, 30, 40
// and 50), so a row rewritten with another time, such as 777, can be told from an untouched one.
struct CloudFile {
    explicit CloudFile(const std::string& kind = "series")
        : path(dir / "project.sqlite"), conn(make_project_file(path)) {
        exec("INSERT INTO project (id, title, kind, logline, created_at, updated_at) VALUES "
             "('0190a5d2-7c1e-7b3a-9f00-1234567890ab', 'Serie', '" + kind + "', '', 10, 10)");
    }

    // ASSERT_TRUE needs a void function and leaves only exec when it fails, so the calling test
    // runs on. Values are pasted into the SQL as they are: a single quote in a title would end the
    // literal early.
    void exec(const std::string& sql) {
        auto r = conn.exec(sql);
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message();
    }
    void document(const std::string& id, const std::string& title = "Drehbuch") {
        exec("INSERT INTO documents (id, kind, title, content_json, content_version, revision, created_at, updated_at) "
             "VALUES ('" + id + "', 'screenplay', '" + title + "', '{}', 1, 3, 20, 20)");
    }
    void season(const std::string& id, std::uint32_t number, std::int64_t position) {
        exec("INSERT INTO seasons (id, number, title, position, created_at, updated_at) VALUES ('" + id + "', " +
             std::to_string(number) + ", 'Staffel', " + std::to_string(position) + ", 30, 30)");
    }
    // Without trashed_at the column is NULL, which makes the episode a live one.
    void episode(const std::string& id, const std::string& season, std::uint32_t number, const std::string& document,
                 std::int64_t position, std::optional<std::int64_t> trashed_at = std::nullopt) {
        exec("INSERT INTO episodes (id, season_id, number, title, document_id, position, trashed_at, created_at, updated_at) "
             "VALUES ('" + id + "', '" + season + "', " + std::to_string(number) + ", 'Folge', '" + document + "', " +
             std::to_string(position) + ", " + (trashed_at ? std::to_string(*trashed_at) : "NULL") + ", 40, 40)");
    }
    // An anchor's own row names the same id twice. The anchor need not be a document of the file.
    void draft(const std::string& document, const std::string& anchor, const std::string& name, std::int64_t created_at = 50) {
        exec("INSERT INTO drafts (document_id, anchor_id, name, created_at) VALUES ('" + document + "', '" + anchor +
             "', '" + name + "', " + std::to_string(created_at) + ")");
    }
    void link() { exec("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'owner-1', 5)"); }

    std::string text(const std::string& sql) { return query_text(conn, sql); }
    std::int64_t count(const std::string& sql) { return query_int(conn, sql); }

    // The order matters: path is built from dir and conn from path, and on destruction conn goes
    // before the directory.
    TempDir dir;
    std::filesystem::path path;
    storage::Connection conn;
};

}  // namespace qh::test
