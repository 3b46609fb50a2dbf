/*
 * Holds JsonWriter to the exact bytes of nlohmann's compact dump. write_value walks a library tree
 * and replays it as writer calls, and written collects the text, which is then compared with
 * dump() of the same tree. Further tests cover numbers that are not finite, compile-time names
 * against run-time keys, and the two stored records of the storage code. The trees are
 * ordered_json because it keeps members in insertion order, the order in which the writer receives
 * them.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/json_write.hpp"
#include "storage/library.hpp"
#include "storage/project_rows.hpp"

namespace qh {
namespace {

using nlohmann::ordered_json;

// Writes `value` with the writer, member by member, as the answers do.
void write_value(JsonWriter& w, const ordered_json& value) {
    // Recurses once for each nesting level. The writer gets no call for commas or colons, so it
    // has to place them itself from the sequence of calls.
    switch (value.type()) {
    case ordered_json::value_t::object:
        w.begin_object();
        for (const auto& [key, member] : value.items()) {
            w.key(key);
            write_value(w, member);
        }
        w.end_object();
        break;
    case ordered_json::value_t::array:
        w.begin_array();
        for (const auto& element : value) write_value(w, element);
        w.end_array();
        break;
    case ordered_json::value_t::string: w.string(value.get_ref<const std::string&>()); break;
    case ordered_json::value_t::boolean: w.boolean(value.get<bool>()); break;
    // The library keeps signed and unsigned integers as different types. Reading both as int64
    // would spoil values above its maximum, such as the largest uint64 in the table.
    case ordered_json::value_t::number_integer: w.integer(value.get<std::int64_t>()); break;
    case ordered_json::value_t::number_unsigned: w.unsigned_integer(value.get<std::uint64_t>()); break;
    case ordered_json::value_t::number_float: w.number(value.get<double>()); break;
    // Null lands here, as would any type without a case of its own.
    default: w.null(); break;
    }
}

std::string written(const ordered_json& value) {
    // The string is returned without a flush or finish call, so the writer must have put
    // everything into it when its last call returns.
    std::string out;
    JsonWriter w(out);
    write_value(w, value);
    return out;
}

TEST(JsonWriter, WritesTheBytesOfTheLibrarysCompactDump) {
    std::string every_control;
    // Gives the 31 bytes 0x01 to 0x1f. The zero byte has its own entry in the table, built with a
    // length because a plain literal would end at it.
    for (char c = 1; c < 0x20; ++c) every_control += c;
    const std::vector<std::string> texts {
        "", "Folge 1", "Sag \"nein\"", "C:\\Pfad\\", "a\nb\rc\td\be\ff", every_control, std::string(1, '\0'),
        "\x7f", "/", "Über Nacht – 夜 😀", "\"\\\"", std::string(7, '"') + "abcdefgh" + "\x1f",
        // escapes at every place of the eight-byte steps
        "abcdefg\"", "abcdefgh\\", "abcdefghijklmno\n", "\x01" "abcdefghijklmnop", "abcdefgh€ijklmnop",
    };
    std::vector<ordered_json> cases;
    for (const auto& t : texts) cases.push_back(t);
    // Signed values take the integer() branch, the uint64 loop below the unsigned_integer()
    // branch; zero goes through both.
    for (std::int64_t n : {std::int64_t {0}, std::int64_t {-1}, std::int64_t {42}, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), std::int64_t {1'700'000'000'000}})
        cases.push_back(n);
    for (std::uint64_t n : {std::uint64_t {0}, std::uint64_t {4294967295u}, std::numeric_limits<std::uint64_t>::max()})
        cases.push_back(n);
    // These probe the choice of number form: the sign of -0.0, the ".0" of whole values such as
    // 2080.0, both sides of the change to exponents (1e-4 and 1e-5), sums that need 17 digits, and
    // the ends of the double range.
    for (double x : {0.0, -0.0, 0.8, 2080.0, 95.5, 1e21, 1e15, 1e16, 123456789012345680.0, 1e-4, 1e-5, 0.1 + 0.2,
                     3.0000000000000004, DBL_MAX, DBL_MIN, 5e-324, -2.5, 1e300})
        cases.push_back(x);
    cases.push_back(nullptr);
    cases.push_back(true);
    cases.push_back(false);
    cases.push_back(ordered_json::array());
    cases.push_back(ordered_json::object());
    // Empty containers as first, middle and last elements show whether a comma is still set
    // correctly after something that wrote no content.
    cases.push_back(ordered_json::parse(R"([[],{},[{}],{"":[]},[null,[true,[0]]]])"));
    // "zeta" stands before "alpha" so that sorting the members would show, and two keys need
    // escapes of their own.
    cases.push_back(ordered_json {{"zeta", 1}, {"alpha", {{"b\"q", "x"}, {"a", ordered_json::array()}}}, {"", nullptr},
                                  {"ü\n", {1, 2.5, "drei"}}, {"lastEditedDocumentTitle", nullptr}});
    for (const auto& value : cases) EXPECT_EQ(written(value), value.dump()) << value.dump();
}

TEST(JsonWriter, WritesNumbersThatAreNotFiniteAsNull) {
    for (double x : {NAN, INFINITY, -INFINITY}) {
        std::string out;
        JsonWriter w(out);
        w.begin_array();
        w.number(x);
        // raw() puts in finished JSON text. As second element it still needs the comma before it,
        // giving [null,{"a":1}].
        w.raw(R"({"a":1})");
        w.end_array();
        EXPECT_EQ(out, ordered_json::array({ordered_json(x), ordered_json {{"a", 1}}}).dump());
    }
}

TEST(JsonWriter, NamesFromTheSourceAreWrittenAsKeysAre) {
    // Names checked while compiling skip the escape scan; they must come out as key() writes them.
    static constexpr PlainName names[] = {"id", "lastOpenedAt", "", "a b", "Über – 夜", "x/y", "\x7f"};
    // Two writers get the same content, one through name() and member(), the other through key()
    // and the value calls.
    std::string by_name, by_key;
    JsonWriter named(by_name), keyed(by_key);
    named.begin_object();
    keyed.begin_object();
    for (const PlainName& n : names) {
        named.name(n);
        named.integer(1);
        keyed.key(n.text());
        keyed.integer(1);
    }
    named.member("last", "x");
    keyed.key("last");
    keyed.string("x");
    named.end_object();
    keyed.end_object();
    EXPECT_EQ(by_name, by_key);
    // Pins the bytes themselves, since two equal but wrong outputs would pass the line above. The
    // literal is split around 0x7f because a raw string does not read escapes; that byte is
    // written unescaped.
    EXPECT_EQ(by_name, R"({"id":1,"lastOpenedAt":1,"":1,"a b":1,"Über – 夜":1,"x/y":1,")" "\x7f" R"(":1,"last":"x"})");
}

// The two stored records, against the library's trees they were built as before.
ordered_json stats_tree(const storage::ProjectStats& s) {
    ordered_json j;
    j["documentCount"] = s.document_count;
    j["sceneCount"] = s.scene_count;
    j["wordCount"] = s.word_count;
    j["pageEstimate"] = storage::sanitize_page_estimate(s.page_estimate);
    // A missing id stays in the record as null rather than being left out, while an id that is
    // present but empty becomes "".
    j["lastEditedDocumentId"] = s.last_edited_document_id ? ordered_json(*s.last_edited_document_id) : nullptr;
    j["lastEditedDocumentTitle"] = s.last_edited_document_title ? ordered_json(*s.last_edited_document_title) : nullptr;
    return j;
}

TEST(JsonWriter, StoredRecordsKeepTheirBytes) {
    const storage::ProjectStats stats[] = {
        {},
        {.document_count = 4294967295u, .scene_count = 1, .word_count = 20, .page_estimate = 0.1,
         .last_edited_document_id = "0190a5d2-7c1e-7b3a-9f00-0000000000d1", .last_edited_document_title = "Folge 1"},
        {.page_estimate = NAN, .last_edited_document_id = "d", .last_edited_document_title = "Sag \"nein\"\n\\"},
        {.page_estimate = -1.0, .last_edited_document_title = "Über – 夜"},
        {.page_estimate = INFINITY, .last_edited_document_id = ""},
        // broken bytes (never stored by us) are replaced as the library replaces them
        {.document_count = 1, .last_edited_document_id = "a\xff" "b", .last_edited_document_title = "\xc3"},
    };
    // The replace handler is needed for the entry with broken bytes, because dump() throws on
    // invalid UTF-8 by default.
    for (const auto& s : stats)
        EXPECT_EQ(storage::serialize_project_stats(s),
                  stats_tree(s).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    // The summaries cover the largest 32-bit counts and an infinite third value, and are compared
    // with the tree from document_summary_json.
    const storage::DocumentSummary summaries[] = {
        {}, {1, 2, 2.5, 4}, {4294967295u, 4294967295u, DBL_MAX, 4294967295u}, {0, 0, INFINITY, 0}, {3, 930, 2.4000000000000004, 6},
    };
    for (const auto& s : summaries) EXPECT_EQ(storage::serialize_document_summary(s), storage::document_summary_json(s).dump());
}

}  // namespace
}  // namespace qh
