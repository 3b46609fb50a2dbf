/*
 * Describes the records of the proof service in constant tables and uses them to read replies and
 * to write JSON. One table serves both directions of a type, so reading and writing cannot drift
 * apart. Full pages and their summaries share a common run of members and differ in the last one:
 * the stamps themselves or just their count.
 */
#include "commands/proof_records.hpp"

#include <array>

#include "server/records.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// ---- Field tables, in declared order ----

using Stamp = server::Members<ProofStamp>;
// The order here is the declared order of the members, which record_json follows when it writes.
constexpr std::array stamp_members {
    Stamp::text<&ProofStamp::id>("id"), Stamp::text<&ProofStamp::project_id>("projectId"),
    Stamp::text<&ProofStamp::document_id>("documentId"), Stamp::text<&ProofStamp::hash>("hash"),
    Stamp::count<&ProofStamp::words>("words"), Stamp::count<&ProofStamp::characters>("characters"),
    Stamp::text<&ProofStamp::received_at>("receivedAt")};
// Must stay above proof_members, which takes its address as a template argument.
constexpr server::Record<ProofStamp> stamp_record {"ProofStamp", stamp_members};

// A page record: the members every page shares, in their order up to `createdAt`, then `last`.
template <typename Page>
constexpr std::array<server::Member<Page>, 8> page_members(server::Member<Page> last) {
    using P = server::Members<Page>;
    // Seven shared members and last make up the eight of the array type. The word template is
    // required because P depends on Page. Title and author are optional; the others are not.
    return {P::template text<&Page::id>("id"), P::template text<&Page::project_id>("projectId"),
            P::template text<&Page::document_id>("documentId"), P::template text<&Page::url>("url"),
            P::template optional_text<&Page::title>("title"), P::template optional_text<&Page::author>("author"),
            P::template text<&Page::created_at>("createdAt"), last};
}

// Nests one record in another: each entry of stamps is handled by stamp_record, so a change to
// that table also changes the stamps inside a page.
constexpr auto proof_members = page_members<Proof>(server::Members<Proof>::records<&Proof::stamps, &stamp_record>("stamps"));
constexpr server::Record<Proof> proof_record {"Proof", proof_members};

// The list view carries only the number of stamps, under its own key stampCount, so a summary
// cannot be read as a full page.
constexpr auto summary_members =
    page_members<ProofSummary>(server::Members<ProofSummary>::count<&ProofSummary::stamp_count>("stampCount"));
constexpr server::Record<ProofSummary> summary_record {"ProofSummary", summary_members};

}  // namespace

Result<ProofStamp> read_proof_stamp(const json& value) { return server::read_record(value, stamp_record); }
Result<Proof> read_proof(const json& value) { return server::read_record(value, proof_record); }
Result<ProofSummary> read_proof_summary(const json& value) { return server::read_record(value, summary_record); }

Result<std::vector<ProofStamp>> read_stamp_list(const json& value) {
    // The service wraps the list in an object under the key "stamps"; "StampList" is the type name
    // given to the reader.
    return server::read_wrapped_list(value, "StampList", "stamps", stamp_record);
}

Result<std::vector<ProofSummary>> read_proof_list(const json& value) {
    return server::read_wrapped_list(value, "ProofList", "proofs", summary_record);
}

ordered_json proof_stamp_json(const ProofStamp& stamp) { return server::record_json(stamp, stamp_record); }
ordered_json proof_json(const Proof& proof) { return server::record_json(proof, proof_record); }
ordered_json proof_summary_json(const ProofSummary& summary) { return server::record_json(summary, summary_record); }
// Writing is not the mirror of read_stamp_list: no wrapper key is passed, just the stamps and the
// table for one entry.
ordered_json stamp_list_json(const std::vector<ProofStamp>& stamps) { return server::list_json(stamps, stamp_record); }
ordered_json proof_list_json(const std::vector<ProofSummary>& proofs) { return server::list_json(proofs, summary_record); }

}  // namespace qh::commands
