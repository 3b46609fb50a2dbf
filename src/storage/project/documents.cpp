/*
 * Checks the content of single documents and maintains their rows in a project file.
 * check_new_document has to come before insert_document_row, which stores what it is given without
 * repeating the checks. Content gets a quick yes-or-no test first, and only text that fails it
 * goes through a parser run that words the fault. Deletion clears the dependent tables before the
 * document's own row.
 */
#include "storage/project/documents.hpp"

#include <nlohmann/json.hpp>

#include "lib/json_check.hpp"
#include "lib/uuid7.hpp"
#include "storage/project/titles.hpp"

namespace qh::storage {

namespace {

constexpr const char* invalid_content_prefix = "Ungültiger Dokumentinhalt (kein JSON): ";
// Given to the quick check and used by the parser run as well, so one limit governs both.
constexpr std::size_t max_content_depth = 128;

// Validates without building a document: counts nesting and keeps the parser's fault.
class ContentSax : public nlohmann::json_sax<nlohmann::json> {
public:
    // Returning true tells the parser to go on; the values themselves are dropped, since only form
    // and depth matter.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { --m_depth; return true; }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { --m_depth; return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at …" → "parse error at …"
        auto close = what.find("] ");
        // The 2 skips the bracket and the space that were found; a message without them is kept
        // whole.
        fault = close == std::string::npos ? what : what.substr(close + 2);
        return false;
    }

    std::string fault;

private:
    bool enter() {
        // Counts first, then compares: the 128th open object or array brings m_depth to 128 and
        // passes, the 129th is refused. Closing one lowers the count, so siblings do not add up.
        if (++m_depth > max_content_depth) {
            fault = "nesting deeper than " + std::to_string(max_content_depth) + " levels";
            return false;
        }
        return true;
    }
    std::size_t m_depth {0};
};

// For statements that take the id as their only parameter and return no rows.
VoidResult run_with_id(Connection& conn, const char* sql, std::string_view id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, id));
    return stmt.run();
}

}  // namespace

VoidResult parse_content_json(std::string_view text) {
    if (is_well_formed_json(text, max_content_depth)) return {};
    // Only the parser words the fault.
    ContentSax sax;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json,
                                        /*strict=*/true);
    // Reached when the quick check refused the text but the parser finds nothing wrong; the
    // parser's verdict counts.
    if (ok) return {};
    // Keeps the message from ending after its colon when the parser stopped without giving a
    // reason.
    if (sax.fault.empty()) sax.fault = "unreadable";
    return AppError::invalid_input(invalid_content_prefix + sax.fault);
}

VoidResult check_new_document(const NewDocument& document) {
    QH_TRY(check_title(document.title, document_title_label, title_limit, EmptyText::Allowed));
    if (document.content_version == 0) return AppError::invalid_input(std::string(invalid_content_version_text));
    return parse_content_json(document.content_json);
}

Result<std::string> insert_document_row(Connection& conn, const NewDocument& document, std::int64_t now) {
    std::string id = new_uuid_v7_string();
    Statement stmt = QH_TRY(conn.prepare(
        "INSERT INTO documents (id, kind, title, content_json, content_version, revision, summary_json, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?7)"));
    QH_TRY(stmt.bind(1, id));
    QH_TRY(stmt.bind(2, document_kind_text(DocumentKind::Screenplay)));
    QH_TRY(stmt.bind(3, trim_unicode_whitespace(document.title)));
    // The content is stored exactly as given, not written anew from parsed JSON, while the title
    // above is trimmed.
    QH_TRY(stmt.bind(4, document.content_json));
    QH_TRY(stmt.bind(5, static_cast<std::int64_t>(document.content_version)));
    QH_TRY(stmt.bind(6, serialize_document_summary(document.summary)));
    QH_TRY(stmt.bind(7, now));
    QH_TRY(stmt.run());
    return id;
}

Result<bool> document_exists(Connection& conn, std::string_view document_id) {
    Statement stmt = QH_TRY(conn.prepare("SELECT 1 FROM documents WHERE id = ?1"));
    QH_TRY(stmt.bind(1, document_id));
    return stmt.step();
}

Result<std::optional<std::string>> read_draft_anchor(Connection& conn, std::string_view document_id) {
    Statement stmt = QH_TRY(conn.prepare("SELECT anchor_id FROM drafts WHERE document_id = ?1"));
    QH_TRY(stmt.bind(1, document_id));
    // No row is an ordinary answer here, kept apart from a failed read, which QH_TRY hands on as
    // an error.
    if (!QH_TRY(stmt.step())) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(stmt.column_text(0)));
}

VoidResult delete_document(Connection& conn, std::string_view document_id) {
    QH_TRY(run_with_id(conn, "DELETE FROM snapshots WHERE document_id = ?1", document_id));
    for (const char* prefix : {ydoc_document_prefix, ydoc_comments_prefix}) {
        // For the id 7 the two names are "document:7" and "comments:7". The Yjs rows are addressed
        // by this built name, so it has to match the one used when they were written.
        std::string name = prefix + std::string(document_id);
        QH_TRY(run_with_id(conn, "DELETE FROM ydoc_updates WHERE doc_name = ?1", name));
        QH_TRY(run_with_id(conn, "DELETE FROM ydoc_state WHERE doc_name = ?1", name));
    }
    // Matches on document_id, not anchor_id, so the statement targets this document's own
    // membership and not the other members of its group.
    QH_TRY(run_with_id(conn, "DELETE FROM drafts WHERE document_id = ?1", document_id));
    return run_with_id(conn, "DELETE FROM documents WHERE id = ?1", document_id);
}

}  // namespace qh::storage
