/*
 * Pins how a CloudStructure is read from JSON, written back as text and checked against limits.
 * One reader takes a parsed JSON value and the other takes raw text; inputs that are valid JSON
 * without repeated keys mostly go through both, and the results must agree. Refusals are compared
 * by their exact message. The writer's output is compact and in a fixed key order, which lets the
 * tests compare structures as strings. The reader normalises a primary document id, whereas the
 * check refuses one that is not already canonical, so the two are tested separately.
 */
#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/project/cloud/structure.hpp"
#include "support/cloud_structure_builder.hpp"

using namespace qh;
using namespace qh::storage::cloud;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const std::string D1 = test::cloud_id(0xd, 1);
const std::string S1 = test::cloud_id(0x5, 1);
const std::string E1 = test::cloud_id(0xe, 1);

// A structure object with one of each record; `patch` replaces or adds top-level members.
std::string structure_text(const ordered_json& patch = ordered_json::object()) {
    // ordered_json keeps the keys in insertion order, so the dump has the same order as the
    // written form. In the brace lists, pairs that start with a string become an object, and the
    // extra pair of braces around a record makes the array of one that holds it.
    ordered_json s = {
        {"title", "Serie"},
        {"logline", "Eine Zeile"},
        {"kind", "series"},
        {"primaryDocumentId", nullptr},
        {"documents", {{{"id", D1}, {"title", "Folge 1"}, {"deleted", false}}}},
        {"seasons", {{{"id", S1}, {"number", 1}, {"title", "Staffel 1"}, {"position", 0}}}},
        {"episodes",
         {{{"id", E1}, {"seasonId", S1}, {"number", 1}, {"title", "Folge 1"}, {"documentId", D1}, {"position", 0},
           {"trashedAt", nullptr}, {"deleted", false}}}},
    };
    // Replacing an existing key keeps its place in the order; a new key such as "drafts" goes to
    // the end.
    for (auto& [key, value] : patch.items()) s[key] = value;
    return s.dump();
}

// The structure text with member `key` written as the raw JSON text `raw`.
std::string raw_member(const char* key, const std::string& raw) {
    // The placeholder is dumped with its quotes, four characters in all, and the replacement
    // covers them too. The raw text can therefore be something a JSON value cannot hold, such as
    // an object with the same key twice or a lone surrogate escape.
    std::string s = structure_text({{key, "@@"}});
    return s.replace(s.find(R"("@@")"), 4, raw);
}

// Reads `text` through both readers; both must agree on success and on the written form.
struct Both {
    Result<CloudStructure> value;
    Result<CloudStructure> text;
};
// The input must be valid JSON, because json::parse throws otherwise. It also keeps a single value
// for a repeated key, so texts with duplicates or syntax errors have to go to the text reader
// directly.
Both read_both(const std::string& text) {
    return {deserialize_cloud_structure_value(json::parse(text)), read_cloud_structure_text(text)};
}

// Success gives "(read)", which matches no expected message, so an input that is wrongly accepted
// shows up as a plain mismatch.
std::string message_of(const Result<CloudStructure>& r) { return r.ok() ? std::string("(read)") : r.error().message(); }

// The closing brace is left off on purpose: a case adds either "}" or the drafts and main drafts
// followed by "}". Members that hold their default, such as a false "deleted" and a null
// "trashedAt", are still written out here.
const std::string written_base = std::string(R"({"title":"Serie","logline":"Eine Zeile","kind":"series","primaryDocumentId":null,)") +
                                 R"("documents":[{"id":")" + D1 + R"(","title":"Folge 1","deleted":false}],)" +
                                 R"("seasons":[{"id":")" + S1 + R"(","number":1,"title":"Staffel 1","position":0}],)" +
                                 R"("episodes":[{"id":")" + E1 + R"(","seasonId":")" + S1 +
                                 R"(","number":1,"title":"Folge 1","documentId":")" + D1 +
                                 R"(","position":0,"trashedAt":null,"deleted":false}])";

}  // namespace

TEST(CloudStructureReader, ObjectAndArrayFormsOfEveryRecordReadToTheWrittenForm) {
    // Seven elements, ending with "trashedAt"; the eighth, "deleted", may be left out and then
    // reads as false. The full-length case cuts off the closing bracket and appends ",false]".
    const std::string episode_array = R"([")" + E1 + R"(",")" + S1 + R"(",1,"Folge 1",")" + D1 + R"(",0,null])";
    struct Case { std::string name; std::string input; std::string written; };
    // Every input but those with drafts must come out as the same text, whatever form it had.
    // Empty draft lists are not written at all, which is why "main drafts alone" has no "drafts"
    // key in its output. Explicit ordered_json::array calls appear where braces would mislead: a
    // list of pairs that start with a string, such as {{S1, D1}}, would turn into an object with
    // the key S1.
    const Case cases[] = {
        {"the full object", structure_text(), written_base + "}"},
        {"defaults left out", structure_text({{"documents", {{{"id", D1}, {"title", "Folge 1"}}}},
                                              {"episodes", {{{"id", E1}, {"seasonId", S1}, {"number", 1}, {"title", "Folge 1"},
                                                             {"documentId", D1}, {"position", 0}}}}}),
         written_base + "}"},
        {"primary id absent", [] { auto s = json::parse(structure_text()); s.erase("primaryDocumentId"); return s.dump(); }(),
         written_base + "}"},
        {"records as arrays",
         structure_text({{"documents", ordered_json::array({ordered_json::array({D1, "Folge 1"})})},
                         {"seasons", {{S1, 1, "Staffel 1", 0}}},
                         {"episodes", {json::parse(episode_array)}}}),
         written_base + "}"},
        {"full-length arrays",
         structure_text({{"documents", {{D1, "Folge 1", false}}},
                         {"episodes", {json::parse(episode_array.substr(0, episode_array.size() - 1) + ",false]")}}}),
         written_base + "}"},
        {"structure as an array of seven",
         R"(["Serie","Eine Zeile","series",null,[[")" + D1 + R"(","Folge 1"]],[[")" + S1 + R"(",1,"Staffel 1",0]],[)" +
             episode_array + "]]",
         written_base + "}"},
        {"structure as an array of nine",
         R"(["Serie","Eine Zeile","series",null,[[")" + D1 + R"(","Folge 1"]],[[")" + S1 + R"(",1,"Staffel 1",0]],[)" +
             episode_array + R"(],[[")" + D1 + R"(",")" + S1 + R"(","Neu"]],[[")" + S1 + R"(",")" + D1 + R"("]]])",
         written_base + R"(,"drafts":[{"documentId":")" + D1 + R"(","anchorId":")" + S1 +
             R"(","name":"Neu"}],"mainDrafts":[{"anchorId":")" + S1 + R"(","documentId":")" + D1 + R"("}]})"},
        {"drafts and main drafts as objects, keys in any order",
         structure_text({{"mainDrafts", {{{"documentId", D1}, {"anchorId", S1}}}},
                         {"drafts", {{{"name", "Neu"}, {"anchorId", S1}, {"documentId", D1}}}}}),
         written_base + R"(,"drafts":[{"documentId":")" + D1 + R"(","anchorId":")" + S1 +
             R"(","name":"Neu"}],"mainDrafts":[{"anchorId":")" + S1 + R"(","documentId":")" + D1 + R"("}]})"},
        {"main drafts alone", structure_text({{"drafts", json::array()}, {"mainDrafts", ordered_json::array({ordered_json::array({S1, D1})})}}),
         written_base + R"(,"mainDrafts":[{"anchorId":")" + S1 + R"(","documentId":")" + D1 + R"("}]})"},
        {"kind in object form", structure_text({{"kind", {{"series", nullptr}}}}), written_base + "}"},
        {"unknown keys dropped",
         structure_text({{"extra", {{"title", 1}, {"deep", {1, {{"x", nullptr}}}}}},
                         {"documents", {{{"id", D1}, {"x", "y"}, {"title", "Folge 1"}}}}}),
         written_base + "}"},
    };
    for (const auto& c : cases) {
        auto both = read_both(c.input);
        ASSERT_TRUE(both.value.ok()) << c.name << ": " << message_of(both.value);
        ASSERT_TRUE(both.text.ok()) << c.name << ": " << message_of(both.text);
        // Comparing the written text rather than the members tests the writer together with the
        // readers, and a failure prints both forms in full.
        EXPECT_EQ(serialize_cloud_structure(*both.value), c.written) << c.name;
        EXPECT_EQ(serialize_cloud_structure(*both.text), c.written) << c.name;
    }
}

TEST(CloudStructureReader, MembersReadWithTheirRangesAndNulls) {
    // The season and the episode are positional arrays, which puts the extreme values directly at
    // their places. The lowest 64-bit number is written as -9223372036854775807 - 1 because
    // 9223372036854775808 does not fit a signed 64-bit literal before the minus sign applies.
    auto s = read_cloud_structure_text(structure_text(
        {{"primaryDocumentId", D1},
         {"seasons", {{S1, 4294967295u, "Staffel", -3}}},
         {"episodes", {{E1, S1, 0, "Folge", D1, -9223372036854775807LL - 1, 9223372036854775807LL, true}}}}));
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(s->primary_document_id, D1);
    // The number is unsigned with 32 bits and the position signed with 64, so 4294967295 and -3
    // must both survive without wrapping.
    EXPECT_EQ(s->seasons.at(0).number, 4294967295u);
    EXPECT_EQ(s->seasons.at(0).position, -3);
    EXPECT_EQ(s->episodes.at(0).position, INT64_MIN);
    EXPECT_EQ(s->episodes.at(0).trashed_at, INT64_MAX);
    EXPECT_TRUE(s->episodes.at(0).deleted);
    EXPECT_EQ(s->kind, storage::ProjectKind::Series);
}

TEST(CloudStructureReader, RefusalsNameWhatIsWrong) {
    // Four valid names in declared order; the same tail ends both the unknown-variant and the
    // wrong-type messages for "kind".
    const std::string kinds = "expected one of `feature`, `short`, `series`, `miniseries`";
    // Number and position are JSON values, not integers, so that a case can pass a fraction or a
    // value beyond the target type.
    auto season = [](const ordered_json& number, const ordered_json& position) {
        return structure_text({{"seasons", {{{"id", S1}, {"number", number}, {"title", "S"}, {"position", position}}}}});
    };
    // Starts from a valid episode without the two optional members, so the given key either
    // replaces a required member or adds "trashedAt" or "deleted".
    auto episode_with = [](const char* key, const ordered_json& value) {
        ordered_json e = {{"id", E1}, {"seasonId", S1}, {"number", 1}, {"title", "F"}, {"documentId", D1}, {"position", 0}};
        e[key] = value;
        return structure_text({{"episodes", {e}}});
    };
    struct Case { std::string name; std::string input; std::string message; };
    // A missing member is reported by declared order, not by its order in the text: with
    // "seasons", "title" and "documents" present, "logline" is named. For arrays, the message
    // gives the full element count even where fewer are enough: a structure of six is refused with
    // "9 elements", though seven would be read. Numbers must be integers in the text as well, so
    // 1.0 and 1e3 are refused for a u32 although their values are whole, and 1e3 is shown as
    // 1000.0.
    const Case cases[] = {
        {"not a record", R"("Serie")", R"(invalid type: string "Serie", expected struct CloudStructure)"},
        {"empty object", "{}", "missing field `title`"},
        {"missing in declared order", R"({"seasons":[],"title":"T","documents":[]})", "missing field `logline`"},
        {"missing kind before lists", R"({"title":"T","logline":"","episodes":[]})", "missing field `kind`"},
        {"missing episodes", [] { auto s = json::parse(structure_text()); s.erase("episodes"); return s.dump(); }(),
         "missing field `episodes`"},
        {"structure of six", R"(["T","","series",null,[],[]])", "invalid length 6, expected struct CloudStructure with 9 elements"},
        {"structure of three", R"(["T","","series"])", "invalid length 3, expected struct CloudStructure with 9 elements"},
        {"structure of ten", R"(["T","","series",null,[],[],[],[],[],[]])", "invalid length 10, expected fewer elements in array"},
        {"document of one", structure_text({{"documents", {{D1}}}}),
         "invalid length 1, expected struct CloudDocumentEntry with 3 elements"},
        {"document of four", structure_text({{"documents", {{D1, "T", false, 1}}}}), "invalid length 4, expected fewer elements in array"},
        {"season of three", structure_text({{"seasons", {{S1, 1, "S"}}}}), "invalid length 3, expected struct CloudSeason with 4 elements"},
        {"season of five", structure_text({{"seasons", {{S1, 1, "S", 0, 0}}}}), "invalid length 5, expected fewer elements in array"},
        {"episode of six", structure_text({{"episodes", {{E1, S1, 1, "F", D1, 0}}}}),
         "invalid length 6, expected struct CloudEpisode with 8 elements"},
        {"episode of nine", structure_text({{"episodes", {{E1, S1, 1, "F", D1, 0, nullptr, false, 1}}}}),
         "invalid length 9, expected fewer elements in array"},
        {"draft of two", structure_text({{"drafts", ordered_json::array({ordered_json::array({D1, S1})})}}), "invalid length 2, expected struct CloudDraft with 3 elements"},
        {"draft of four", structure_text({{"drafts", {{D1, S1, "N", 1}}}}), "invalid length 4, expected fewer elements in array"},
        {"main draft of one", structure_text({{"mainDrafts", {{S1}}}}), "invalid length 1, expected struct CloudMainDraft with 2 elements"},
        {"main draft of three", structure_text({{"mainDrafts", {{S1, D1, D1}}}}), "invalid length 3, expected fewer elements in array"},
        {"season missing its title", structure_text({{"seasons", {{{"id", S1}, {"number", 1}, {"position", 0}}}}}),
         "missing field `title`"},
        {"kind in capitals", structure_text({{"kind", "Series"}}), "unknown variant `Series`, " + kinds},
        {"kind object in capitals", structure_text({{"kind", {{"Series", nullptr}}}}), "unknown variant `Series`, " + kinds},
        {"kind object with a value", structure_text({{"kind", {{"series", 1}}}}), "invalid type: map, " + kinds},
        {"kind object of two", structure_text({{"kind", {{"series", nullptr}, {"short", nullptr}}}}), "invalid type: map, " + kinds},
        {"kind null", structure_text({{"kind", nullptr}}), "invalid type: null, " + kinds},
        {"number -1", season(-1, 0), "invalid value: integer `-1`, expected u32 for `number`"},
        {"number 2^32", season(4294967296LL, 0), "invalid value: integer `4294967296`, expected u32 for `number`"},
        {"number 1.5", season(1.5, 0), "invalid type: floating point `1.5`, expected u32 for `number`"},
        {"number 1.0", R"({"title":"T","logline":"","kind":"series","documents":[],"episodes":[],"seasons":[{"id":"s","number":1.0,"title":"S","position":0}]})",
         "invalid type: floating point `1.0`, expected u32 for `number`"},
        {"number 1e3", R"({"title":"T","logline":"","kind":"series","documents":[],"episodes":[],"seasons":[{"id":"s","number":1e3,"title":"S","position":0}]})",
         "invalid type: floating point `1000.0`, expected u32 for `number`"},
        {"position 2^63", season(1, 9223372036854775808ULL), "invalid value: integer `9223372036854775808`, expected i64 for `position`"},
        {"position 0.5", season(1, 0.5), "invalid type: floating point `0.5`, expected i64 for `position`"},
        {"deleted null", episode_with("deleted", nullptr), "invalid type: null, expected a boolean for `deleted`"},
        {"trashedAt text", episode_with("trashedAt", "1"), R"(invalid type: string "1", expected i64 for `trashedAt`)"},
        {"seasonId null", episode_with("seasonId", nullptr), "invalid type: null, expected a string for `seasonId`"},
        {"drafts null", structure_text({{"drafts", nullptr}}), "invalid type: null, expected a sequence for `drafts`"},
        {"mainDrafts null", structure_text({{"mainDrafts", nullptr}}), "invalid type: null, expected a sequence for `mainDrafts`"},
        {"documents an object", structure_text({{"documents", ordered_json::object()}}), "invalid type: map, expected a sequence for `documents`"},
        {"title null", structure_text({{"title", nullptr}}), "invalid type: null, expected a string for `title`"},
    };
    for (const auto& c : cases) {
        auto both = read_both(c.input);
        // Both readers must give the same words, so a change to a message in one of them has to be
        // made in the other too.
        EXPECT_EQ(message_of(both.value), c.message) << c.name;
        EXPECT_EQ(message_of(both.text), c.message) << c.name;
        if (!both.value.ok()) {
            EXPECT_EQ(both.value.error().kind(), ErrorKind::InvalidInput) << c.name;
        }
    }
}

// An explicit null reads as an empty optional for the primary id and for "trashedAt". The episode
// leaves "deleted" out, which gives false; a null there would be refused, unlike for the two
// optionals.
TEST(CloudStructureReader, NullablesReadAsNone) {
    auto s = read_cloud_structure_text(structure_text(
        {{"primaryDocumentId", nullptr},
         {"episodes", {{{"id", E1}, {"seasonId", S1}, {"number", 1}, {"title", "F"}, {"documentId", D1}, {"position", 0},
                        {"trashedAt", nullptr}}}}}));
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_FALSE(s->primary_document_id.has_value());
    EXPECT_FALSE(s->episodes.at(0).trashed_at.has_value());
    EXPECT_FALSE(s->episodes.at(0).deleted);
}

// Reading brings a primary id into canonical form: upper case and surrounding braces are removed.
// Text that is no id, including the empty string, reads as no primary id instead of failing the
// whole structure.
TEST(CloudStructureReader, ReadsWhatOneDeviceWroteInTheFormEveryDeviceApplies) {
    std::string upper = D1;
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string given;
        std::optional<std::string> read;
    };
    const Case cases[] = {{upper, D1}, {"{" + D1 + "}", D1}, {D1, D1}, {"nicht-da", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        Both both = read_both(structure_text({{"primaryDocumentId", c.given}}));
        for (const auto* read : {&both.value, &both.text}) {
            ASSERT_TRUE(read->ok()) << c.given << ": " << read->error().message();
            EXPECT_EQ((*read)->primary_document_id, c.read) << c.given;
            // The apply's check passes what was read.
            EXPECT_TRUE(check_cloud_structure(**read).ok()) << c.given;
        }
    }
    ordered_json episode = {{"id", E1}, {"seasonId", S1}, {"number", 1}, {"title", "F"}, {"documentId", D1}, {"position", 0}, {"trashedAt", nullptr}};
    // An episode with an empty id is dropped while reading and the rest of the list is kept, so
    // two entries become one and the valid episode moves to index 0.
    ordered_json nameless = episode;
    nameless["id"] = "";
    Both both = read_both(structure_text({{"episodes", {nameless, episode}}}));
    for (const auto* read : {&both.value, &both.text}) {
        ASSERT_TRUE(read->ok()) << read->error().message();
        ASSERT_EQ((*read)->episodes.size(), 1u);
        EXPECT_EQ((*read)->episodes[0].id, E1);
    }
}

TEST(CloudStructureText, StoredTextRefusesWhatAnArgumentCannotCarry) {
    // Builds a text of an exact depth: for 128 levels, 127 nested arrays sit inside the structure
    // object. The member is unknown to the reader, which shows that the depth limit also covers
    // values it drops.
    auto nested = [](int levels) {
        // The structure object is level 1; an unknown member nests arrays below it.
        std::string deep = std::string(levels - 1, '[') + std::string(levels - 1, ']');
        std::string s = structure_text();
        // Cuts off the final brace, adds the member and closes the object again.
        return s.substr(0, s.size() - 1) + R"(,"deep":)" + deep + "}";
    };
    const std::string base = structure_text();
    struct Case { std::string name; std::string text; bool read; std::string message; };
    // Cases that start a new object use base.substr(1), the text without its opening brace. The
    // replace lengths, 16 and 11, are those of the searched pieces, and the first "deleted" found
    // belongs to the document, since documents come before episodes. A repeated key is refused in
    // a record but tolerated when the key is unknown or lies inside an unknown value. An empty
    // message on a refused case leaves the wording open.
    const Case cases[] = {
        {"title twice", R"({"title":"A",)" + base.substr(1), false, "duplicate field `title`"},
        {"deleted twice in a document",
         [&] { std::string s = base; s.replace(s.find(R"("deleted":false})"), 16, R"("deleted":false,"deleted":true})"); return s; }(),
         false, "duplicate field `deleted`"},
        {"seasonId twice in an episode",
         [&] { std::string s = base; s.replace(s.find(R"("seasonId":)"), 11, R"("seasonId":"x","seasonId":)"); return s; }(),
         false, "duplicate field `seasonId`"},
        {"kind object with its key twice", raw_member("kind", R"({"series":null,"series":null})"), false,
         "invalid type: map, expected one of `feature`, `short`, `series`, `miniseries`"},
        {"an unknown key twice", R"({"x":1,"x":2,)" + base.substr(1), true, ""},
        {"a repeated key inside an unknown value", R"({"x":{"title":1,"title":2},)" + base.substr(1), true, ""},
        {"white space around", " \n\t" + base + " \r\n", true, ""},
        {"a trailing character", base + " x", false, ""},
        {"a second value", base + " {}", false, ""},
        {"truncated", base.substr(0, base.size() / 2), false, ""},
        {"empty", "", false, ""},
        {"128 levels", nested(128), true, ""},
        {"129 levels", nested(129), false, "nested deeper than 128 levels"},
        {"a lone high surrogate", raw_member("title", R"("\ud800")"), false, ""},
        {"a high surrogate before a letter", raw_member("title", R"("\ud800x")"), false, ""},
        {"a lone low surrogate", raw_member("title", R"("\udc00")"), false, ""},
        {"ill-formed UTF-8", raw_member("title", "\"\xC3(\""), false, ""},
        {"a surrogate pair", raw_member("title", R"("\ud83c\udfac")"), true, ""},
    };
    for (const auto& c : cases) {
        auto r = read_cloud_structure_text(c.text);
        EXPECT_EQ(r.ok(), c.read) << c.name << ": " << message_of(r);
        // Cases that are read have no message either, so the comparison is skipped for them as
        // well as for refusals with open wording.
        if (!c.message.empty()) {
            EXPECT_EQ(message_of(r), c.message) << c.name;
        }
    }
    auto pair = read_cloud_structure_text(raw_member("title", R"("\ud83c\udfac")"));
    ASSERT_TRUE(pair.ok());
    // The pair d83c dfac combines to U+1F3AC, which takes these four bytes in UTF-8; encoding each
    // half by itself would give six bytes of ill-formed text.
    EXPECT_EQ(pair->title, "\xF0\x9F\x8E\xAC");
}

TEST(CloudStructureWriter, EscapesControlCharactersAndWritesOtherTextRaw) {
    for (int c = 0; c < 0x20; ++c) {
        CloudStructure s;
        s.title = std::string("a") + static_cast<char>(c) + "b";
        std::string expected;
        switch (c) {
        case 0x08: expected = "\\b"; break;
        case 0x09: expected = "\\t"; break;
        case 0x0a: expected = "\\n"; break;
        case 0x0c: expected = "\\f"; break;
        case 0x0d: expected = "\\r"; break;
        default: {
            const char* hex = "0123456789abcdef";
            expected = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
        }
        }
        std::string written = serialize_cloud_structure(s);
        // Tests only the start of the text, up to the comma after the title, because the other
        // members hold their defaults.
        EXPECT_TRUE(written.starts_with(R"({"title":"a)" + expected + R"(b",)")) << "U+" << c << ": " << written;
        auto back = read_cloud_structure_text(written);
        ASSERT_TRUE(back.ok()) << c;
        EXPECT_EQ(back->title, s.title) << c;
    }
    CloudStructure s;
    // Only the quotes and the backslash are escaped. Umlauts, the ideographic space, the four-byte
    // character, DEL (0x7F) and the slash in the logline go out unchanged. The expected text also
    // shows what a default structure writes: kind "feature", a null primary id, three empty lists
    // and no draft keys.
    s.title = "\"Grüße\" \\ 東京\u3000\xF0\x9F\x8E\xAC\x7F";
    s.logline = "/";
    EXPECT_EQ(serialize_cloud_structure(s),
              "{\"title\":\"\\\"Grüße\\\" \\\\ 東京\u3000\xF0\x9F\x8E\xAC\x7F\",\"logline\":\"/\",\"kind\":\"feature\","
              "\"primaryDocumentId\":null,\"documents\":[],\"seasons\":[],\"episodes\":[]}");
}

TEST(CloudStructureWriter, WritingIsStableAndIndependentOfKeyOrder) {
    ordered_json s = test::cloud_series_structure(2, 2);
    // The spaces around the name matter: the final comparison with the input holds only if neither
    // reading nor writing trims it.
    s["drafts"] = {{{"documentId", test::cloud_id(0xd, 1)}, {"anchorId", test::cloud_id(0xd, 0)}, {"name", " Neu "}}};
    s["mainDrafts"] = {{{"anchorId", test::cloud_id(0xd, 0)}, {"documentId", test::cloud_id(0xd, 1)}}};
    s["episodes"][1]["trashedAt"] = 1700000000000LL;
    s["documents"][3]["deleted"] = true;
    // Reverses the keys of every object at every depth but leaves array elements in place, since
    // their order is data. It is a std::function so that the lambda can call itself through the
    // captured reference, and the result must be ordered_json, because plain json would sort the
    // keys and undo the reversal.
    std::function<ordered_json(const ordered_json&)> reversed = [&](const ordered_json& v) -> ordered_json {
        if (v.is_object()) {
            ordered_json out = ordered_json::object();
            std::vector<std::pair<std::string, ordered_json>> items;
            for (auto& [k, x] : v.items()) items.emplace_back(k, reversed(x));
            for (auto it = items.rbegin(); it != items.rend(); ++it) out[it->first] = it->second;
            return out;
        }
        if (v.is_array()) {
            ordered_json out = ordered_json::array();
            for (auto& x : v) out.push_back(reversed(x));
            return out;
        }
        return v;
    };
    auto first = read_cloud_structure_text(s.dump());
    // The indent of 2 also adds line breaks and spaces, so white space must have no effect on the
    // result either.
    auto shuffled = read_cloud_structure_text(reversed(s).dump(2));
    ASSERT_TRUE(first.ok() && shuffled.ok());
    std::string written = serialize_cloud_structure(*first);
    EXPECT_EQ(serialize_cloud_structure(*shuffled), written);
    auto again = read_cloud_structure_text(written);
    ASSERT_TRUE(again.ok());
    // Compares the members, which the string comparisons alone would not cover if the writer
    // dropped one.
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(serialize_cloud_structure(*again), written);
    // The written text is the input in declared key order, compact (the input already is).
    EXPECT_EQ(written, s.dump());
}

TEST(CloudStructureCheck, LimitsAtTheirBoundaries) {
    const std::string pad = "\u3000 \t";  // white space at both ends is trimmed away
    // Repeats a whole character, not a byte: 200 times "ä" is 400 bytes in UTF-8 and must still
    // pass, which shows that the limits count characters.
    auto text_of = [](std::size_t n, const std::string& unit) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    // The structure starts with a valid title, so a refusal comes from the change made by the
    // case.
    auto with = [](std::function<void(CloudStructure&)> change) {
        CloudStructure s;
        s.title = "Titel";
        change(s);
        return s;
    };
    const std::string too_large(structure_too_large_text), bad_title(cloud_title_invalid_text),
        long_logline(cloud_logline_too_long_text);
    struct Case { std::string name; CloudStructure structure; std::string message; };
    // The list sizes are tested before the title, as 10001 documents with an empty title show. The
    // resized lists hold default records with empty ids, and these pass, so the check does not
    // look at record ids; 20000 drafts pass as well. The upper-case and braced primary ids that
    // reading would normalise are refused here. In the last case the message quotes just the first
    // 64 characters of the id, again not bytes.
    const Case cases[] = {
        {"10000 of each", with([](CloudStructure& s) { s.documents.resize(10000); s.seasons.resize(10000); s.episodes.resize(10000); s.drafts.resize(20000); }), ""},
        {"10001 documents", with([](CloudStructure& s) { s.documents.resize(10001); s.title = ""; }), too_large},
        {"10001 seasons", with([](CloudStructure& s) { s.seasons.resize(10001); }), too_large},
        {"10001 episodes", with([](CloudStructure& s) { s.episodes.resize(10001); }), too_large},
        {"200 characters with umlauts", with([&](CloudStructure& s) { s.title = pad + text_of(200, "ä") + pad; }), ""},
        {"201 characters", with([&](CloudStructure& s) { s.title = pad + text_of(201, "ö") + pad; }), bad_title},
        {"blank title", with([&](CloudStructure& s) { s.title = pad; }), bad_title},
        {"empty title", with([](CloudStructure& s) { s.title = ""; }), bad_title},
        {"logline of 2000", with([&](CloudStructure& s) { s.logline = pad + text_of(2000, "ü") + pad; }), ""},
        {"logline of 2001", with([&](CloudStructure& s) { s.logline = text_of(2001, "x"); }), long_logline},
        {"canonical primary", with([](CloudStructure& s) { s.primary_document_id = D1; }), ""},
        {"nil primary", with([](CloudStructure& s) { s.primary_document_id = "00000000-0000-0000-0000-000000000000"; }), ""},
        {"upper-case primary", with([](CloudStructure& s) { s.primary_document_id = "0190A5D2-7C1E-7B3A-9F00-1234567890AB"; }),
         "Ungültige ID: 0190A5D2-7C1E-7B3A-9F00-1234567890AB"},
        {"braced primary", with([](CloudStructure& s) { s.primary_document_id = "{" + D1 + "}"; }), "Ungültige ID: {" + D1 + "}"},
        {"empty primary", with([](CloudStructure& s) { s.primary_document_id = ""; }), "Ungültige ID: "},
        {"70 characters", with([&](CloudStructure& s) { s.primary_document_id = text_of(69, "é") + "z"; }),
         "Ungültige ID: " + text_of(64, "é")},
    };
    for (const auto& c : cases) {
        auto r = check_cloud_structure(c.structure);
        EXPECT_EQ(r.ok() ? std::string() : r.error().message(), c.message) << c.name;
        if (!r.ok()) {
            EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << c.name;
        }
    }
}
