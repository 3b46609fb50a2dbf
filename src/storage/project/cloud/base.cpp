/*
 * Keeps the agreed structure as JSON text in a single row, rewritten on each store and parsed
 * again on each read, with nothing cached in between.
 */
#include "storage/project/cloud/base.hpp"

namespace qh::storage::cloud {

VoidResult write_cloud_base(Connection& conn, const CloudStructure& structure, std::int64_t updated_at) {
    // The fixed id 1 makes a second store hit the conflict branch, so it updates the row instead
    // of adding another.
    Statement stmt = QH_TRY(conn.prepare(
        "INSERT INTO cloud_base (id, structure_json, updated_at) VALUES (1, ?1, ?2)"
        "          ON CONFLICT (id) DO UPDATE SET structure_json = excluded.structure_json,"
        "          updated_at = excluded.updated_at"));
    QH_TRY(stmt.bind(1, serialize_cloud_structure(structure)));
    QH_TRY(stmt.bind(2, updated_at));
    return stmt.run();
}

Result<std::optional<CloudStructure>> read_cloud_base(Connection& conn) {
    Statement stmt = QH_TRY(conn.prepare("SELECT structure_json FROM cloud_base WHERE id = 1"));
    if (!QH_TRY(stmt.step())) return std::optional<CloudStructure>();
    // Parsed while the statement still stands on its row, since the view borrows the column's
    // text.
    auto structure = read_cloud_structure_text(QH_TRY(stmt.column_text_view(0)));
    if (!structure.ok()) return std::optional<CloudStructure>();
    return std::optional<CloudStructure>(std::move(structure).value());
}

}  // namespace qh::storage::cloud
