/*
 * Builds real SQLite files through the storage layer and reads single values back from them, so
 * that tests can compare what is on disk. Every storage result passes through `must`, which turns
 * an error into an exception, so the helpers return plain values and a broken fixture ends the
 * test with the storage error as its text. Each helper opens its own connection and closes it on
 * return, so none is left open on the file between calls.
 */
#include "state/fixtures.hpp"

#include <stdexcept>

#include "storage/migrations.hpp"

namespace qh::test {

namespace {

// Takes the result by value so that its content can be moved out, which lets it hand on
// connections and statements.
template <typename T>
T must(Result<T> r) {
    if (!r.ok()) throw std::runtime_error(debug_app_error(r.error()));
    return std::move(r).value();
}

void must(VoidResult r) {
    if (!r.ok()) throw std::runtime_error(debug_app_error(r.error()));
}

}  // namespace

void make_project_file(const std::filesystem::path& path, const FixtureProject& p) {
    storage::Connection c = must(storage::open_connection(path.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex));
    // The file is marked as a project before the migrations run on it.
    must(storage::write_application_id(c, storage::project_application_id));
    must(storage::run_migrations(c, storage::SchemaKind::Project, path, path.parent_path(), 1));
    {
    // In a block of its own so that the statement is finished before the next ones are prepared.
    auto ins = must(c.prepare("INSERT INTO project (id, title, kind, created_at, updated_at) VALUES (?1, ?2, ?3, 10, 20)"));
    must(ins.bind(1, p.id));
    must(ins.bind(2, p.title));
    must(ins.bind(3, p.kind));
    must(ins.run());
    }
    for (const auto& d : p.documents) {
        auto doc = must(c.prepare("INSERT INTO documents (id, kind, title, content_json, content_version, summary_json, "
                                  "created_at, updated_at) VALUES (?1, 'screenplay', ?2, '{}', 1, ?3, 1, ?4)"));
        must(doc.bind(1, d.id));
        must(doc.bind(2, d.title));
        must(doc.bind(3, d.summary_json));
        must(doc.bind(4, d.updated_at));
        must(doc.run());
    }
    // Without an owner the table stays empty, which is how an unlinked project looks.
    if (p.cloud_owner) {
        auto link = must(c.prepare("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, ?1, 5)"));
        must(link.bind(1, *p.cloud_owner));
        must(link.run());
    }
    // The destructor closes once the statements above are gone.
}

std::int64_t pragma_int(const std::filesystem::path& file, const std::string& pragma) {
    // Opened without the create flag, so a missing file is an error and not a new empty database.
    storage::Connection c = must(storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex));
    return must(c.query_int64("PRAGMA " + pragma));
}

std::string query_text(const std::filesystem::path& file, const std::string& sql) {
    storage::Connection c = must(storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex));
    auto stmt = must(c.prepare(sql));
    // No row and a null value get texts of their own, so a failed comparison shows which of the
    // two it was.
    if (!must(stmt.step())) return "<no row>";
    if (stmt.is_null(0)) return "<null>";
    return must(stmt.column_text(0));
}

std::shared_ptr<state::AppState> make_state(const std::filesystem::path& library_dir) {
    // Also makes the library folder itself, as the parent of backups.
    std::filesystem::create_directories(library_dir / "backups");
    return make_library_state(library_dir, "0.6.0");
}

}  // namespace qh::test
