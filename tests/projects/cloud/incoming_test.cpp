/*
 * Exercises the path that uploaded documents take. A JSON list is first read into IncomingDocument
 * values, and those are then checked and gathered into a map keyed by id, with the states decoded
 * from base64. A separate probe asks whether a CloudStructure would delete something that a
 * project file holds. The tables pin exact messages, so wording and order of checks are part of
 * what is tested. The cases build their input through small helpers whose defaults are valid, so
 * each one spells out just the value it is about.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "projects/cloud/cloud_file.hpp"
#include "storage/project/cloud/incoming.hpp"

using namespace qh;
using namespace qh::storage::cloud;
using test::doc_id;

namespace {

// The defaults pass the checks; the state "AQIDBA==" decodes to the bytes 1, 2, 3, 4. The
// parameters are ordered by how often a case overrides them, while the returned aggregate follows
// the order of the struct's fields, where content comes before version.
IncomingDocument incoming(const std::string& id, const std::string& state = "AQIDBA==", std::uint32_t version = 1,
                          const std::string& content = R"({"type":"doc"})") {
    return {id, state, content, version, {1, 2, 0.5, 3}};
}

// Success becomes the empty string, so a table row with an empty message means that the input must
// pass.
std::string message_of(const Result<IncomingContentMap>& r) { return r.ok() ? std::string() : r.error().message(); }

}  // namespace

// Both record forms share one list. The first entry is an object whose unknown key "x" is ignored
// and whose three-element summary leaves the fourth number at 0. The second is a positional array
// with its summary as an object and the largest version a u32 can hold.
TEST(IncomingDocuments, ListReaderTakesObjectsAndArraysOfFive) {
    auto list = deserialize_incoming_documents_value(nlohmann::json::parse(
        std::string(R"([{"id":"a","state":"AQ==","contentJson":"{}","contentVersion":2,"summary":[1,2,3],"x":1},)") +
        R"(["b","Ag==","[]",4294967295,{"wordCount":9}]])"));
    ASSERT_TRUE(list.ok()) << list.error().message();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].summary, (storage::DocumentSummary {1, 2, 3.0, 0}));
    EXPECT_EQ((*list)[1].content_version, 4294967295u);
    EXPECT_EQ((*list)[1].summary.word_count, 9u);

    struct Case { const char* input; const char* message; };
    // The two length messages differ: four elements are too few and name the struct with its 5
    // elements, while six are too many and get the general text. A summary may stop early, as the
    // empty ones show, but a fifth number is refused. Numbers just outside the u32 range, -1 and
    // 4294967296, are reported with their value.
    const Case refused[] = {
        {R"({"id":"a"})", "invalid type: map, expected a sequence for `documents`"},
        {R"([["a","AQ==","{}",1]])", "invalid length 4, expected struct IncomingDocument with 5 elements"},
        {R"([["a","AQ==","{}",1,[],0]])", "invalid length 6, expected fewer elements in array"},
        {R"([{"state":"AQ==","contentJson":"{}","contentVersion":1,"summary":[]}])", "missing field `id`"},
        {R"([{"id":"a","state":"AQ==","contentJson":"{}","summary":[]}])", "missing field `contentVersion`"},
        {R"([["a","AQ==","{}",-1,[]]])", "invalid value: integer `-1`, expected u32 for `contentVersion`"},
        {R"([["a","AQ==","{}",4294967296,[]]])", "invalid value: integer `4294967296`, expected u32 for `contentVersion`"},
        {R"([["a","AQ==","{}",1,[1,2,3,4,5]]])", "invalid length 5, expected fewer elements in array"},
        {R"([["a",null,"{}",1,[]]])", "invalid type: null, expected a string for `state`"},
    };
    for (const auto& c : refused) {
        auto r = deserialize_incoming_documents_value(nlohmann::json::parse(c.input));
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error().message(), c.message) << c.input;
    }
}

// Documents are judged in list order. In the last case the second document has both version 0 and
// an empty state, and the third has a bad id; the version message wins, so the version is tested
// before the state and the third document is not reported.
TEST(IncomingDocuments, ChecksRunInOrderAndStopAtTheFirstFault) {
    const std::string bad_json_prefix = "Ungültiger Dokumentinhalt (kein JSON): ";
    struct Case { std::string name; std::vector<IncomingDocument> documents; std::string message; };
    const Case cases[] = {
        {"empty list", {}, ""},
        {"upper-case id", {incoming("0190A5D2-7C1E-7B3A-9F00-1234567890AB")}, "Ungültige ID: 0190A5D2-7C1E-7B3A-9F00-1234567890AB"},
        {"version 0 before a broken state", {incoming(doc_id(1), "!!", 0)}, "Ungültige Inhaltsversion."},
        {"content not JSON", {incoming(doc_id(1), "AQ==", 1, "{")}, bad_json_prefix},
        {"content of two values", {incoming(doc_id(1), "AQ==", 1, "{} {}")}, bad_json_prefix},
        {"state not base64", {incoming(doc_id(1), "AQ=")}, "Der Dokumentstand ist nicht gültig kodiert."},
        {"empty state", {incoming(doc_id(1), "")}, "Der Dokumentstand ist leer."},
        {"the first fault wins", {incoming(doc_id(1)), incoming(doc_id(2), "", 0), incoming("x")}, "Ungültige Inhaltsversion."},
    };
    for (const auto& c : cases) {
        auto r = check_incoming_documents(c.documents);
        std::string message = message_of(r);
        // Just the expected prefix is compared, because the JSON message goes on with the parser's
        // own detail. An empty expectation switches to npos, which compares the whole message; a
        // length of 0 would let every error pass as success.
        EXPECT_EQ(message.substr(0, c.message.empty() ? std::string::npos : c.message.size()), c.message) << c.name;
        if (!r.ok()) {
            EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << c.name;
        }
    }
}

TEST(IncomingDocuments, CountAndTotalBudget) {
    std::vector<IncomingDocument> many;
    // The ids must differ, since repeated ones would collapse into one map entry and the size
    // check below would fail.
    for (std::uint32_t i = 0; i < 10000; ++i) many.push_back(incoming(doc_id(i)));
    auto full = check_incoming_documents(many);
    ASSERT_TRUE(full.ok()) << message_of(full);
    EXPECT_EQ(full->size(), 10000u);
    // The 10001st document crosses the count limit; it is valid in itself, so the count alone
    // causes the refusal.
    many.push_back(incoming(doc_id(10000)));
    EXPECT_EQ(message_of(check_incoming_documents(many)), "Zu viele Drehbücher auf einmal.");

    // Three states of 8 characters (6 bytes each): a budget of 18 passes, 17 does not, and the
    // budget is judged before any state is decoded (the invalid third one is never looked at).
    std::vector<IncomingDocument> three {incoming(doc_id(1), "AAECAwQF"), incoming(doc_id(2), "AAECAwQF"),
                                         incoming(doc_id(3), "!!!!!!!!")};
    // The decoding error is the sign that the budget of 18 was accepted, since the work got as far
    // as the third state.
    EXPECT_EQ(message_of(check_incoming_documents(three, 18)), "Der Dokumentstand ist nicht gültig kodiert.");
    // The message names 1024 MB although the budget passed here is 17 bytes: the text is fixed and
    // does not follow the argument.
    EXPECT_EQ(message_of(check_incoming_documents(three, 17)),
              "Die Dokumentstände sind zusammen zu groß (höchstens 1024 MB).");
    // The count is tested before the budget.
    EXPECT_EQ(message_of(check_incoming_documents(many, 1)), "Zu viele Drehbücher auf einmal.");
}

// Ids 1, 2, 1 give two entries, and id 1 carries the state, version and content of the third
// document, not a mixture of both.
TEST(IncomingDocuments, ALaterDocumentWithTheSameIdReplacesTheEarlier) {
    std::vector<IncomingDocument> documents {incoming(doc_id(1), "AQ==", 1, "[1]"), incoming(doc_id(2), "Ag=="),
                                             incoming(doc_id(1), "AwQ=", 7, "[2]")};
    auto map = check_incoming_documents(documents);
    ASSERT_TRUE(map.ok()) << message_of(map);
    ASSERT_EQ(map->size(), 2u);
    const IncomingContent& first = map->at(doc_id(1));
    EXPECT_EQ(first.state, (storage::Bytes {3, 4}));
    // The entry points into the caller's vector instead of holding a copy, so that vector must
    // outlive the map and must not reallocate while the map is in use.
    EXPECT_EQ(first.document, &documents[2]);
    EXPECT_EQ(first.document->content_json, "[2]");
    EXPECT_EQ(map->at(doc_id(2)).state, (storage::Bytes {2}));
}

// An item counts when it is marked deleted in the structure and also exists in the file, which
// holds documents 1 and 2 and episode 1. Two cases put an item the file lacks before one it holds,
// so the probe has to keep looking after the first miss.
TEST(DeletionProbe, TrueOnlyForADeletedItemTheFileHolds) {
    test::CloudFile file;
    file.document(doc_id(1));
    file.document(doc_id(2));
    file.season(test::season_id(1), 1, 0);
    file.episode(test::episode_id(1), test::season_id(1), 1, doc_id(1), 0);
    auto structure_with = [](std::vector<CloudDocumentEntry> documents, std::vector<CloudEpisode> episodes) {
        CloudStructure s;
        s.documents = std::move(documents);
        s.episodes = std::move(episodes);
        return s;
    };
    auto episode = [](const std::string& id, bool deleted) {
        CloudEpisode e;
        e.id = id;
        e.deleted = deleted;
        return e;
    };
    const CloudEpisode held_deleted = episode(test::episode_id(1), true);
    const CloudEpisode other_deleted = episode(test::episode_id(9), true);
    const CloudEpisode held_live = episode(test::episode_id(1), false);
    struct Case { std::string name; CloudStructure structure; bool deletes; };
    const Case cases[] = {
        {"nothing deleted", structure_with({{doc_id(1), "A", false}}, {held_live}), false},
        {"only items the file lacks", structure_with({{doc_id(9), "X", true}}, {other_deleted}), false},
        {"a held episode", structure_with({}, {other_deleted, held_deleted}), true},
        {"a held document", structure_with({{doc_id(9), "X", true}, {doc_id(2), "B", true}}, {}), true},
        {"a live entry of a held document", structure_with({{doc_id(2), "B", false}}, {}), false},
    };
    for (const auto& c : cases) {
        auto r = structure_deletes_existing(file.conn, c.structure);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
        EXPECT_EQ(*r, c.deletes) << c.name;
    }
    // With the table gone, the lookup of the deleted episode cannot run. The probe must then
    // report a storage error, not answer false, which a caller would take as "nothing is deleted".
    file.exec("DROP TABLE episodes");
    auto broken = structure_deletes_existing(file.conn, structure_with({}, {held_deleted}));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind(), ErrorKind::Storage);
    // rfind with position 0 can match only at the start, so this tests for the prefix and leaves
    // SQLite's own wording open.
    EXPECT_EQ(broken.error().message().rfind("SQLite: ", 0), 0u) << broken.error().message();
}
