/*
 * Reads cloud records from JSON, writes a structure back as compact text and tests its limits.
 * Each record pairs a constexpr field table with a setter that switches on the table index, and
 * read_record drives the two, so a table's order and its setter's cases have to change together.
 * Stored text first runs through StoredTextPass, whose stack of frames follows the parser and
 * builds a tree; that tree then takes the same value reader as a parsed argument. Structures from
 * either way, alone or inside an input record, end in normalised.
 */
#include "storage/project/cloud/structure.hpp"

#include "lib/ids.hpp"
#include "lib/json_write.hpp"
#include "storage/project/json_records.hpp"
#include "lib/utf8.hpp"
#include "storage/project/cloud/record_reader.hpp"

namespace qh::storage::cloud {

namespace {

using nlohmann::json;

// ---- Field tables, in declared order ----

constexpr FieldSpec document_entry_fields[] = {{"id"}, {"title"}, {"deleted", Presence::Defaulted}};
// As an array, two or three values pass: only the last member has a default, so ["a", "T"] reads
// with `deleted` false.
constexpr RecordSpec document_entry_spec {"CloudDocumentEntry", document_entry_fields};

constexpr FieldSpec season_fields[] = {{"id"}, {"number"}, {"title"}, {"position"}};
constexpr RecordSpec season_spec {"CloudSeason", season_fields};

constexpr FieldSpec episode_fields[] = {{"id"},       {"seasonId"},
                                        {"number"},   {"title"},
                                        {"documentId"}, {"position"},
                                        {"trashedAt", Presence::Nullable}, {"deleted", Presence::Defaulted}};
// `trashedAt` is nullable, not defaulted, so the array form needs at least seven values and takes
// at most eight, while an object may leave it out.
constexpr RecordSpec episode_spec {"CloudEpisode", episode_fields};

constexpr FieldSpec draft_fields[] = {{"documentId"}, {"anchorId"}, {"name"}};
constexpr RecordSpec draft_spec {"CloudDraft", draft_fields};

constexpr FieldSpec main_draft_fields[] = {{"anchorId"}, {"documentId"}};
constexpr RecordSpec main_draft_spec {"CloudMainDraft", main_draft_fields};

// The element tables and the kind mark guide StoredTextPass; read_record itself looks only at key
// and presence. set_structure names the same element tables again for its lists, so both places
// must agree.
constexpr FieldSpec structure_fields[] = {
    {"title"},
    {"logline"},
    {"kind", Presence::Required, nullptr, true},
    {"primaryDocumentId", Presence::Nullable},
    {"documents", Presence::Required, &document_entry_spec},
    {"seasons", Presence::Required, &season_spec},
    {"episodes", Presence::Required, &episode_spec},
    {"drafts", Presence::Defaulted, &draft_spec},
    {"mainDrafts", Presence::Defaulted, &main_draft_spec},
};
// As an array, seven to nine values pass, since only the two draft lists at the end have defaults.
constexpr RecordSpec structure_spec {"CloudStructure", structure_fields};

constexpr FieldSpec incoming_fields[] = {{"id"}, {"state"}, {"contentJson"}, {"contentVersion"}, {"summary"}};
constexpr RecordSpec incoming_spec {"IncomingDocument", incoming_fields};

// `structure` has no element table here because the input records are read from parsed values;
// StoredTextPass is only ever rooted at structure_spec.
constexpr FieldSpec base_input_fields[] = {{"projectId"}, {"structure"}};
constexpr RecordSpec base_input_spec {"CloudBaseInput", base_input_fields};

constexpr FieldSpec apply_input_fields[] = {{"projectId"}, {"structure"}, {"documents"}};
constexpr RecordSpec apply_input_spec {"ApplyStructureInput", apply_input_fields};

// ---- Setters: member `i` of each record ----

VoidResult set_document_entry(CloudDocumentEntry& r, std::size_t i, const json& v) {
    // read_record keeps `i` below the table's size in both forms, so `default` is reached by the
    // last member alone. A field added to the table without a case of its own would land there too
    // and overwrite that member.
    std::string_view key = document_entry_fields[i].key;
    switch (i) {
    case 0: r.id = QH_TRY(read_text(v, key)); break;
    case 1: r.title = QH_TRY(read_text(v, key)); break;
    default: r.deleted = QH_TRY(read_bool(v, key)); break;
    }
    return {};
}

VoidResult set_season(CloudSeason& r, std::size_t i, const json& v) {
    std::string_view key = season_fields[i].key;
    switch (i) {
    case 0: r.id = QH_TRY(read_text(v, key)); break;
    case 1: r.number = QH_TRY(read_u32(v, key)); break;
    case 2: r.title = QH_TRY(read_text(v, key)); break;
    default: r.position = QH_TRY(read_i64(v, key)); break;
    }
    return {};
}

VoidResult set_episode(CloudEpisode& r, std::size_t i, const json& v) {
    std::string_view key = episode_fields[i].key;
    switch (i) {
    case 0: r.id = QH_TRY(read_text(v, key)); break;
    case 1: r.season_id = QH_TRY(read_text(v, key)); break;
    case 2: r.number = QH_TRY(read_u32(v, key)); break;
    case 3: r.title = QH_TRY(read_text(v, key)); break;
    case 4: r.document_id = QH_TRY(read_text(v, key)); break;
    case 5: r.position = QH_TRY(read_i64(v, key)); break;
    // Null comes through here and reads as none; an absent key never reaches the setter and leaves
    // the optional empty as constructed.
    case 6: r.trashed_at = QH_TRY(read_optional_i64(v, key)); break;
    default: r.deleted = QH_TRY(read_bool(v, key)); break;
    }
    return {};
}

VoidResult set_draft(CloudDraft& r, std::size_t i, const json& v) {
    std::string_view key = draft_fields[i].key;
    switch (i) {
    case 0: r.document_id = QH_TRY(read_text(v, key)); break;
    case 1: r.anchor_id = QH_TRY(read_text(v, key)); break;
    default: r.name = QH_TRY(read_text(v, key)); break;
    }
    return {};
}

VoidResult set_main_draft(CloudMainDraft& r, std::size_t i, const json& v) {
    std::string_view key = main_draft_fields[i].key;
    if (i == 0) r.anchor_id = QH_TRY(read_text(v, key));
    else r.document_id = QH_TRY(read_text(v, key));
    return {};
}

VoidResult set_structure(CloudStructure& r, std::size_t i, const json& v) {
    std::string_view key = structure_fields[i].key;
    switch (i) {
    case 0: r.title = QH_TRY(read_text(v, key)); break;
    case 1: r.logline = QH_TRY(read_text(v, key)); break;
    case 2: r.kind = QH_TRY(read_project_kind(v)); break;
    case 3: r.primary_document_id = QH_TRY(read_optional_text(v, key)); break;
    // One bad element refuses its whole list, and with it the structure, because the error is
    // passed straight up.
    case 4: r.documents = QH_TRY(read_record_list<CloudDocumentEntry>(v, key, document_entry_spec, set_document_entry)); break;
    case 5: r.seasons = QH_TRY(read_record_list<CloudSeason>(v, key, season_spec, set_season)); break;
    case 6: r.episodes = QH_TRY(read_record_list<CloudEpisode>(v, key, episode_spec, set_episode)); break;
    // Without the key this case does not run and the list stays empty; an explicit null does run
    // it and is refused, as it is no array.
    case 7: r.drafts = QH_TRY(read_record_list<CloudDraft>(v, key, draft_spec, set_draft)); break;
    default: r.main_drafts = QH_TRY(read_record_list<CloudMainDraft>(v, key, main_draft_spec, set_main_draft)); break;
    }
    return {};
}

VoidResult set_incoming(IncomingDocument& r, std::size_t i, const json& v) {
    std::string_view key = incoming_fields[i].key;
    switch (i) {
    case 0: r.id = QH_TRY(read_text(v, key)); break;
    case 1: r.state = QH_TRY(read_text(v, key)); break;
    case 2: r.content_json = QH_TRY(read_text(v, key)); break;
    case 3: r.content_version = QH_TRY(read_u32(v, key)); break;
    default: r.summary = QH_TRY(document_summary_from_value(v)); break;
    }
    return {};
}

VoidResult set_base_input(CloudBaseInput& r, std::size_t i, const json& v) {
    // The nested structure goes through the public reader, not read_record directly, so that it is
    // normalised like a stored one.
    if (i == 0) r.project_id = QH_TRY(read_text(v, base_input_fields[0].key));
    else r.structure = QH_TRY(deserialize_cloud_structure_value(v));
    return {};
}

VoidResult set_apply_input(ApplyStructureInput& r, std::size_t i, const json& v) {
    switch (i) {
    case 0: r.project_id = QH_TRY(read_text(v, apply_input_fields[0].key)); break;
    case 1: r.structure = QH_TRY(deserialize_cloud_structure_value(v)); break;
    default: r.documents = QH_TRY(deserialize_incoming_documents_value(v)); break;
    }
    return {};
}

// ---- The stored text, member by member ----

// A SAX pass over the stored text that builds the tree the value reader then reads, guided by
// the same field tables: it refuses a declared key given twice in a record and a kind object
// with more than one key, drops the values of keys that are no field without building them,
// and bounds the nesting. The lexer refuses lone surrogate escapes and ill-formed UTF-8.
class StoredTextPass {
public:
    explicit StoredTextPass(const RecordSpec& root) : m_root_spec(root) {}

    // Every callback answers true to go on; false ends the parse and makes sax_parse return false.
    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool b) { return scalar(json(b)); }
    bool number_integer(json::number_integer_t n) { return scalar(json(n)); }
    bool number_unsigned(json::number_unsigned_t n) { return scalar(json(n)); }
    // Numbers with a fraction or exponent arrive here and stay floating point in the tree, so 1.0
    // is not turned into the integer 1 before the integer readers see it.
    bool number_float(json::number_float_t d, const json::string_t&) { return scalar(json(d)); }
    bool string(json::string_t& s) { return scalar(json(std::move(s))); }
    // JSON text has no binary values; the SAX interface of the library still asks for this
    // callback.
    bool binary(json::binary_t&) { return fail("unexpected binary value"); }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name);
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // A reason already set by fail is kept.
        if (m_error.empty()) m_error = error.what();
        return false;
    }

    json& tree() { return m_tree; }
    const std::string& error() const { return m_error; }

private:
    // What a value stands for, from its place.
    enum class Role { Record, List, Kind, Plain, Skip };
    // One open array or object. `node` points into m_tree and stays valid while the frame is open:
    // a container gains members only while its frame is on top, so no ancestor can grow and move
    // the node of an inner frame.
    struct Frame {
        Role role {Role::Plain};
        const RecordSpec* spec {nullptr};  // Record: its table; List: the table of its elements
        json* node {nullptr};
        std::size_t next_index {0};         // a record in array form: the member that comes next
        std::optional<std::size_t> field;   // a record in object form: the field of the pending key
        std::string key;                    // the pending key of an object
        std::vector<bool> seen;             // a record in object form: the fields met
        // Counted only under Role::Kind, repeated keys included.
        std::size_t keys {0};
    };
    // Where the next value goes and how to treat it; as constructed it means that the value is
    // dropped and `target` must not be used.
    struct Slot {
        json* target {nullptr};
        Role role {Role::Skip};
        const RecordSpec* spec {nullptr};
    };

    static Slot field_slot(const FieldSpec& field, json* target) {
        if (field.elements) return {target, Role::List, field.elements};
        return {target, field.kind ? Role::Kind : Role::Plain, nullptr};
    }

    // Finds the place of the value that starts now and creates it as null in the parent. It also
    // advances next_index in a record's array form, so it must be called exactly once per value.
    Slot next_slot() {
        if (m_stack.empty()) return {&m_tree, Role::Record, &m_root_spec};
        Frame& top = m_stack.back();
        if (top.role == Role::Skip) return {};
        if (top.node->is_object()) {
            // This test comes before operator[], which would otherwise insert the unknown key into
            // the tree.
            if (top.role == Role::Record && !top.field) return {};
            // In an object that is no record a repeated key finds its earlier member again, and
            // the later value replaces it.
            json* target = &(*top.node)[top.key];
            if (top.role != Role::Record) return {target, Role::Plain, nullptr};
            return field_slot(top.spec->fields[*top.field], target);
        }
        top.node->push_back(json());
        json* target = &top.node->back();
        // Each element of a list is a record of the list's table, which the frame carries in
        // `spec`.
        if (top.role == Role::List) return {target, Role::Record, top.spec};
        if (top.role == Role::Record && top.next_index < top.spec->fields.size())
            return field_slot(top.spec->fields[top.next_index++], target);
        // Values past the end of a record's table are built as well, so that read_record sees the
        // true length: a structure array of ten values ends up with size 10 against nine fields
        // and is refused there.
        return {target, Role::Plain, nullptr};
    }

    // A scalar is stored even where a list or record belongs; the value reader that follows
    // refuses it with its own description.
    bool scalar(json value) {
        Slot slot = next_slot();
        if (slot.role != Role::Skip) *slot.target = std::move(value);
        return true;
    }

    bool open(bool array) {
        // Counted before the slot is known, so skipped values are bounded too. With a limit of 128
        // the root is level 1, level 128 still opens and level 129 fails.
        if (++m_depth > cloud_text_max_depth)
            return fail("nested deeper than " + std::to_string(cloud_text_max_depth) + " levels");
        Slot slot = next_slot();
        Frame frame;
        if (slot.role == Role::Skip) {
            frame.role = Role::Skip;
            // A skipped container still gets a frame: close pops one for each end, and next_slot
            // needs it to drop what lies inside.
            m_stack.push_back(std::move(frame));
            return true;
        }
        *slot.target = array ? json::array() : json::object();
        frame.node = slot.target;
        frame.spec = slot.spec;
        frame.role = slot.role;
        // An array in place of a kind, or an object in place of a list, is built as a plain tree,
        // and the value reader judges its shape.
        if ((array && slot.role == Role::Kind) || (!array && slot.role == Role::List)) frame.role = Role::Plain;
        // key indexes `seen` by field, so it needs one entry per field of the table.
        if (frame.role == Role::Record && !array) frame.seen.assign(slot.spec->fields.size(), false);
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close() {
        // The stack cannot be empty here, since each open that let the parse go on has pushed a
        // frame.
        m_stack.pop_back();
        --m_depth;
        return true;
    }

    bool fail(std::string text) {
        m_error = std::move(text);
        return false;
    }

    // Held by reference, so the table must outlive the pass.
    const RecordSpec& m_root_spec;
    json m_tree;
    std::vector<Frame> m_stack;
    std::size_t m_depth {0};
    std::string m_error;
};

bool StoredTextPass::key(json::string_t& name) {
    Frame& top = m_stack.back();
    if (top.role == Role::Skip) return true;
    if (top.role == Role::Record) {
        // No index means an unknown key: next_slot then answers Skip for its value. Unknown keys
        // may repeat, as only declared ones are marked in `seen`.
        top.field = top.spec->field_index(name);
        if (top.field) {
            if (top.seen[*top.field]) return fail("duplicate field `" + name + "`");
            top.seen[*top.field] = true;
        }
    } else if (top.role == Role::Kind && ++top.keys > 1) {
        // Keys must be counted during the parse because the tree would fold equal ones: {"series":
        // null, "series": null} would look like a single key afterwards.
        return fail("invalid type: map, expected one of `feature`, `short`, `series`, `miniseries`");
    }
    top.key = std::move(name);
    return true;
}

// What one device wrote is read in the form every device applies: a primary document id given
// as a UUID in another form (upper case, braces …) in its canonical form, any other text as none,
// and an episode without an id not at all. Otherwise one device's id would make every apply of
// the project fail its check.
CloudStructure normalised(CloudStructure s) {
    if (s.primary_document_id) s.primary_document_id = canonical_uuid_text(*s.primary_document_id);
    std::erase_if(s.episodes, [](const CloudEpisode& e) { return e.id.empty(); });
    return s;
}

}  // namespace

Result<CloudStructure> deserialize_cloud_structure_value(const json& value) {
    return normalised(QH_TRY(read_record<CloudStructure>(value, structure_spec, set_structure)));
}

// Duplicate keys, depth and syntax are judged in the first step, member types and missing members
// in the second. A text with a repeated key and a wrong type is therefore refused for the repeated
// key.
Result<CloudStructure> read_cloud_structure_text(std::string_view text) {
    StoredTextPass pass(structure_spec);
    if (!json::sax_parse(text.begin(), text.end(), &pass)) return AppError::invalid_input(pass.error());
    return deserialize_cloud_structure_value(pass.tree());
}

Result<std::vector<IncomingDocument>> deserialize_incoming_documents_value(const json& value) {
    return read_record_list<IncomingDocument>(value, "documents", incoming_spec, set_incoming);
}

Result<CloudBaseInput> deserialize_cloud_base_input(const json& value) {
    return read_record<CloudBaseInput>(value, base_input_spec, set_base_input);
}

Result<ApplyStructureInput> deserialize_apply_structure_input(const json& value) {
    return read_record<ApplyStructureInput>(value, apply_input_spec, set_apply_input);
}

std::string serialize_cloud_structure(const CloudStructure& s) {
    std::string out;
    out.reserve(128);
    JsonWriter w(out);
    w.begin_object();
    write_json_members(w, "title", s.title, "logline", s.logline, "kind", project_kind_text(s.kind), "primaryDocumentId",
                       s.primary_document_id);
    write_json_list(w, "documents", s.documents, [](JsonWriter& w, const CloudDocumentEntry& d) {
        write_json_members(w, "id", d.id, "title", d.title, "deleted", d.deleted);
    });
    write_json_list(w, "seasons", s.seasons, [](JsonWriter& w, const CloudSeason& season) {
        write_json_members(w, "id", season.id, "number", season.number, "title", season.title, "position", season.position);
    });
    write_json_list(w, "episodes", s.episodes, [](JsonWriter& w, const CloudEpisode& e) {
        write_json_members(w, "id", e.id, "seasonId", e.season_id, "number", e.number, "title", e.title, "documentId",
                           e.document_id, "position", e.position, "trashedAt", e.trashed_at, "deleted", e.deleted);
    });
    // Left out when empty, which loses nothing: both lists are defaulted in structure_fields, so
    // the absent key reads back as an empty list.
    if (!s.drafts.empty())
        write_json_list(w, "drafts", s.drafts, [](JsonWriter& w, const CloudDraft& d) {
            write_json_members(w, "documentId", d.document_id, "anchorId", d.anchor_id, "name", d.name);
        });
    if (!s.main_drafts.empty())
        write_json_list(w, "mainDrafts", s.main_drafts, [](JsonWriter& w, const CloudMainDraft& m) {
            write_json_members(w, "anchorId", m.anchor_id, "documentId", m.document_id);
        });
    w.end_object();
    return out;
}

VoidResult check_cloud_structure(const CloudStructure& s) {
    // Exactly 10000 entries still pass.
    if (s.documents.size() > cloud_list_limit || s.seasons.size() > cloud_list_limit ||
        s.episodes.size() > cloud_list_limit)
        return AppError::invalid_input(std::string(structure_too_large_text));
    // Trimming serves the measurement only: a title of 200 characters with blanks around it passes
    // and keeps its blanks in the structure.
    std::string_view title = trim_white_space(s.title);
    if (title.empty() || utf8_length(title) > cloud_title_limit)
        return AppError::invalid_input(std::string(cloud_title_invalid_text));
    // Unlike the title, an empty logline passes.
    if (utf8_length(trim_white_space(s.logline)) > cloud_logline_limit)
        return AppError::invalid_input(std::string(cloud_logline_too_long_text));
    // The readers already leave a canonical id or none, so this matters for structures that were
    // built another way.
    if (s.primary_document_id && !is_canonical_uuid(*s.primary_document_id))
        return invalid_id_error(*s.primary_document_id);
    return {};
}

}  // namespace qh::storage::cloud
