/*
 * Vets incoming documents and probes the file for rows a structure would delete. The checks go
 * from cheap to costly: list length, then the summed size estimate, then each document's fields
 * with the decoding last. The resulting map owns the decoded states but points back into the
 * caller's list for the rest.
 */
#include "storage/project/cloud/incoming.hpp"

#include "lib/ids.hpp"
#include "storage/project/documents.hpp"

namespace qh::storage::cloud {

namespace {

Result<bool> row_exists(Connection& conn, std::string_view sql, std::string_view id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, id));
    return stmt.step();
}

}  // namespace

VoidResult check_states_budget(std::uint64_t total, std::uint64_t budget) {
    if (total > budget) return AppError::invalid_input(std::string(states_over_budget_text));
    return {};
}

Result<IncomingContentMap> check_incoming_documents(const std::vector<IncomingDocument>& documents,
                                                    std::uint64_t budget) {
    if (documents.size() > incoming_documents_limit)
        return AppError::invalid_input(std::string(too_many_documents_text));
    std::uint64_t total = 0;
    // Estimated from text length, so an oversized call is refused before anything is decoded.
    // Duplicates count each time, and a total equal to the budget passes.
    for (const IncomingDocument& d : documents) total += decoded_size_estimate(d.state);
    QH_TRY(check_states_budget(total, budget));
    IncomingContentMap map;
    map.reserve(documents.size());
    for (const IncomingDocument& d : documents) {
        if (!is_canonical_uuid(d.id)) return invalid_id_error(d.id);
        if (d.content_version == 0) return AppError::invalid_input(std::string(invalid_content_version_text));
        // Parsed only to prove it is valid; the result is dropped.
        QH_TRY(parse_content_json(d.content_json));
        Bytes state = QH_TRY(check_payload_size(d.state, ydoc_state_limit, ydoc_state_subject));
        map.insert_or_assign(d.id, IncomingContent {std::move(state), &d});
    }
    return map;
}

Result<bool> structure_deletes_existing(Connection& conn, const CloudStructure& structure) {
    // Episodes in the trash count as held, because the query does not look at their trash mark.
    for (const CloudEpisode& e : structure.episodes)
        if (e.deleted && QH_TRY(row_exists(conn, "SELECT 1 FROM episodes WHERE id = ?1", e.id))) return true;
    for (const CloudDocumentEntry& d : structure.documents)
        if (d.deleted && QH_TRY(row_exists(conn, "SELECT 1 FROM documents WHERE id = ?1", d.id))) return true;
    return false;
}

}  // namespace qh::storage::cloud
