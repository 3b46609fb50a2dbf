#include "commands/proof_records.hpp"

#include <array>

#include "server/reply.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using server::Field;

constexpr std::array<Field, 7> stamp_fields {{{"id"}, {"projectId"}, {"documentId"}, {"hash"}, {"words"},
                                             {"characters"}, {"receivedAt"}}};
constexpr std::array<Field, 8> proof_fields {{{"id"}, {"projectId"}, {"documentId"}, {"url"}, {"title", false},
                                             {"author", false}, {"createdAt"}, {"stamps"}}};
constexpr std::array<Field, 8> summary_fields {{{"id"}, {"projectId"}, {"documentId"}, {"url"}, {"title", false},
                                               {"author", false}, {"createdAt"}, {"stampCount"}}};
constexpr std::array<Field, 1> stamp_list_fields {{{"stamps"}}};
constexpr std::array<Field, 1> proof_list_fields {{{"proofs"}}};

// The members every page record shares, in their order, up to `createdAt`.
void write_page_head(ordered_json& out, const ProofPage& page) {
    out["id"] = page.id;
    out["projectId"] = page.project_id;
    out["documentId"] = page.document_id;
    out["url"] = page.url;
    out["title"] = server::optional_text_json(page.title);
    out["author"] = server::optional_text_json(page.author);
    out["createdAt"] = page.created_at;
}

// The first seven fields of a page record.
VoidResult read_page_head(ProofPage& page, const std::vector<const json*>& f) {
    page.id = QH_TRY(server::text_field(*f[0], "id"));
    page.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    page.document_id = QH_TRY(server::text_field(*f[2], "documentId"));
    page.url = QH_TRY(server::text_field(*f[3], "url"));
    page.title = QH_TRY(server::optional_text_field(f[4], "title"));
    page.author = QH_TRY(server::optional_text_field(f[5], "author"));
    page.created_at = QH_TRY(server::text_field(*f[6], "createdAt"));
    return {};
}

}  // namespace

Result<ProofStamp> read_proof_stamp(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofStamp", stamp_fields));
    ProofStamp stamp;
    stamp.id = QH_TRY(server::text_field(*f[0], "id"));
    stamp.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    stamp.document_id = QH_TRY(server::text_field(*f[2], "documentId"));
    stamp.hash = QH_TRY(server::text_field(*f[3], "hash"));
    stamp.words = QH_TRY(server::count_field(*f[4], "words"));
    stamp.characters = QH_TRY(server::count_field(*f[5], "characters"));
    stamp.received_at = QH_TRY(server::text_field(*f[6], "receivedAt"));
    return stamp;
}

Result<Proof> read_proof(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "Proof", proof_fields));
    Proof proof;
    QH_TRY(read_page_head(proof, f));
    proof.stamps = QH_TRY(server::list_field<ProofStamp>(*f[7], "stamps", read_proof_stamp));
    return proof;
}

Result<ProofSummary> read_proof_summary(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofSummary", summary_fields));
    ProofSummary summary;
    QH_TRY(read_page_head(summary, f));
    summary.stamp_count = QH_TRY(server::count_field(*f[7], "stampCount"));
    return summary;
}

Result<std::vector<ProofStamp>> read_stamp_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "StampList", stamp_list_fields));
    return server::list_field<ProofStamp>(*f[0], "stamps", read_proof_stamp);
}

Result<std::vector<ProofSummary>> read_proof_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofList", proof_list_fields));
    return server::list_field<ProofSummary>(*f[0], "proofs", read_proof_summary);
}

ordered_json proof_stamp_json(const ProofStamp& stamp) {
    ordered_json out = ordered_json::object();
    out["id"] = stamp.id;
    out["projectId"] = stamp.project_id;
    out["documentId"] = stamp.document_id;
    out["hash"] = stamp.hash;
    out["words"] = stamp.words;
    out["characters"] = stamp.characters;
    out["receivedAt"] = stamp.received_at;
    return out;
}

ordered_json proof_json(const Proof& proof) {
    ordered_json out = ordered_json::object();
    write_page_head(out, proof);
    out["stamps"] = stamp_list_json(proof.stamps);
    return out;
}

ordered_json proof_summary_json(const ProofSummary& summary) {
    ordered_json out = ordered_json::object();
    write_page_head(out, summary);
    out["stampCount"] = summary.stamp_count;
    return out;
}

ordered_json stamp_list_json(const std::vector<ProofStamp>& stamps) {
    ordered_json out = ordered_json::array();
    for (const auto& stamp : stamps) out.push_back(proof_stamp_json(stamp));
    return out;
}

ordered_json proof_list_json(const std::vector<ProofSummary>& proofs) {
    ordered_json out = ordered_json::array();
    for (const auto& summary : proofs) out.push_back(proof_summary_json(summary));
    return out;
}

}  // namespace qh::commands
