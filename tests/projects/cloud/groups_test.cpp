/*
 * Checks the steps that fit a cloud structure to a project file: sorting records by id, indexing
 * groups of drafts, choosing the document for an episode, removing a dropped document and
 * repairing positions and numbers. The index is built from the structure alone; choosing a
 * document then combines it with the open file and the set of documents held there. The tests that
 * touch a file fill a CloudFile with rows, call one function on its connection and read the result
 * or the rows back. Most are tables of cases. Removal and renumbering use a fresh file for each
 * case, while the document choices share one.
 */
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "projects/cloud/cloud_file.hpp"
#include "storage/project/cloud/groups.hpp"
#include "storage/project/cloud/sort.hpp"

using namespace qh;
using namespace qh::storage::cloud;
using test::doc_id;
using test::episode_id;
using test::season_id;

// Bytes are compared as unsigned: "B" (0x42) comes before "a" (0x61), and the two bytes of "ä",
// starting with 0xC3, come last. A text precedes any longer text that begins with it, so "a"
// stands before "a\x01".
TEST(RecordSort, StableAndByteWise) {
    std::vector<std::string> texts {"b", "ab", "a", "B", "\xC3\xA4", "a\x01", "", "ab"};
    sort_records_by_string_key(texts);
    EXPECT_EQ(texts, (std::vector<std::string> {"", "B", "a", "a\x01", "ab", "ab", "b", "\xC3\xA4"}));
    struct Item { std::string key; int order; };
    // Equal keys must keep their order of arrival: the two x give 1, 3, then xy gives 4, and the
    // two y give 0, 2.
    std::vector<Item> items {{"y", 0}, {"x", 1}, {"y", 2}, {"x", 3}, {"xy", 4}};
    sort_records_by_string_key(items, [](const Item& i) -> const std::string& { return i.key; });
    std::vector<int> order;
    for (const Item& i : items) order.push_back(i.order);
    EXPECT_EQ(order, (std::vector<int> {1, 3, 4, 0, 2}));
}

TEST(DraftGroups, IndexFromTheStructure) {
    CloudStructure s;
    s.documents = {{doc_id(1), "A", false}, {doc_id(2), "B", true}, {doc_id(3), "C", true}};
    // The drafts of document 1 arrive as 9, 3, 4 and must come out as 3, 4, 9, because the order
    // within a group decides which live member is taken first. Draft 3 stays in its group although
    // it is deleted.
    s.drafts = {{doc_id(9), doc_id(1), "n"}, {doc_id(3), doc_id(1), "n"}, {doc_id(7), doc_id(6), "n"}, {doc_id(4), doc_id(1), "n"}};
    // Document 1 has two entries for its main draft, 3 and then 4. The later one wins.
    s.main_drafts = {{doc_id(1), doc_id(3)}, {doc_id(6), doc_id(7)}, {doc_id(1), doc_id(4)}};
    DraftGroupIndex index = build_draft_group_index(s);
    EXPECT_EQ(index.deleted_documents, (std::unordered_set<std::string> {doc_id(2), doc_id(3)}));
    EXPECT_EQ(index.anchor_groups.at(doc_id(1)), (std::vector<std::string> {doc_id(3), doc_id(4), doc_id(9)}));
    EXPECT_EQ(index.anchor_groups.at(doc_id(6)), (std::vector<std::string> {doc_id(7)}));
    EXPECT_EQ(index.main_drafts.at(doc_id(1)), doc_id(4));
}

// Documents 1–6; document 1 anchors a group with its own row and the drafts 2, 3 and 5; 6 is
// a draft of another anchor (8). Episode 9 (trashed) refers to draft 5, episode 1 to 6.
TEST(DraftGroups, SlotsFollowTheStructureOnlyWhereItIsSafe) {
    test::CloudFile file;
    for (std::uint32_t n = 1; n <= 6; ++n) file.document(doc_id(n));
    // This row puts the anchor into its own group in the file, which lets an episode that uses the
    // anchor move to another draft. The structure's drafts below have no such row.
    file.draft(doc_id(1), doc_id(1), "Hauptfassung", 50);
    file.draft(doc_id(2), doc_id(1), "Zwei", 51);
    file.draft(doc_id(3), doc_id(1), "Drei", 52);
    file.draft(doc_id(5), doc_id(1), "Fünf", 53);
    file.draft(doc_id(6), doc_id(8), "Sechs", 54);
    file.season(season_id(1), 1, 0);
    // The trashed episode holds on to draft 5, so a live episode may not be moved to it.
    file.episode(episode_id(9), season_id(1), 9, doc_id(5), 9, 1234);
    file.episode(episode_id(1), season_id(1), 1, doc_id(6), 0);
    // Document 7 is left out on purpose: it is the candidate the file lacks.
    const std::unordered_set<std::string> local {doc_id(1), doc_id(2), doc_id(3), doc_id(4), doc_id(5), doc_id(6)};
    const std::vector<CloudDraft> group {{doc_id(2), doc_id(1), "Zwei"}, {doc_id(3), doc_id(1), "Drei"}, {doc_id(5), doc_id(1), "Fünf"}};

    // Without a current document the slot is new. The deleted list holds document numbers, which
    // the loop turns into entries of the structure.
    struct Case {
        std::string name;
        std::vector<CloudMainDraft> mains;
        std::vector<std::uint32_t> deleted;
        std::optional<std::string> current;
        std::string expected;
        std::string anchor = doc_id(1);
        std::vector<CloudDraft> drafts = {};
    };
    // The first cases settle the candidate: a valid live main draft, else the anchor, else the
    // first live member, else the anchor after all. With 1 and 2 deleted, the group 2, 3, 5 yields
    // 3. A new slot takes the candidate even if the file lacks it. An existing slot moves only if
    // the file holds the candidate, no trashed episode uses it and both documents belong to one
    // group; otherwise it keeps its current document.
    const Case cases[] = {
        {"no main drafts: a new slot takes the anchor", {}, {}, std::nullopt, doc_id(1)},
        {"a main draft outside the group is ignored", {{doc_id(1), doc_id(4)}}, {}, std::nullopt, doc_id(1)},
        {"a new slot takes a valid main draft", {{doc_id(1), doc_id(3)}}, {}, std::nullopt, doc_id(3)},
        {"the anchor as its own main draft", {{doc_id(1), doc_id(1)}}, {}, std::nullopt, doc_id(1)},
        {"a deleted main draft gives way to the anchor", {{doc_id(1), doc_id(3)}}, {3}, std::nullopt, doc_id(1)},
        {"then to the first live member", {{doc_id(1), doc_id(2)}}, {1, 2}, std::nullopt, doc_id(3)},
        {"everything deleted: the anchor", {{doc_id(1), doc_id(2)}}, {1, 2, 3, 5}, std::nullopt, doc_id(1)},
        {"a new slot takes a candidate the file lacks", {}, {}, std::nullopt, doc_id(7), doc_id(7)},
        {"the current document is the candidate", {{doc_id(1), doc_id(3)}}, {}, doc_id(3), doc_id(3)},
        {"a candidate the file lacks keeps the current", {}, {}, doc_id(2), doc_id(2), doc_id(7)},
        {"a candidate a trashed episode uses keeps the current", {{doc_id(1), doc_id(5)}}, {}, doc_id(2), doc_id(2)},
        {"a candidate outside the current's group keeps it", {{doc_id(1), doc_id(3)}}, {}, doc_id(4), doc_id(4)},
        {"a draft follows another draft of its group", {{doc_id(1), doc_id(3)}}, {}, doc_id(2), doc_id(3)},
        {"the anchor (own row) follows a promoted side draft", {{doc_id(1), doc_id(2)}}, {}, doc_id(1), doc_id(2)},
        {"a draft of another anchor's group stays", {{doc_id(1), doc_id(3)}}, {}, doc_id(6), doc_id(6)},
    };
    for (const auto& c : cases) {
        CloudStructure s;
        s.drafts = group;
        s.main_drafts = c.mains;
        // Only deleted documents are listed; the rest of the group counts as live without an
        // entry.
        for (std::uint32_t n : c.deleted) s.documents.push_back({doc_id(n), "x", true});
        DraftGroupIndex index = build_draft_group_index(s);
        auto r = resolve_group_document(index, file.conn, c.anchor, c.current, local);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
        EXPECT_EQ(*r, c.expected) << c.name;
    }
}

// The result counts removed documents. It is 0 both for a document that is still referred to and
// for an id the file does not hold, but the two differ in what is left behind.
TEST(DroppedDocuments, RemovedWithEverythingUnlessSomethingRefersToIt) {
    struct Case { std::string name; std::string id; std::uint64_t removed; };
    const Case cases[] = {
        {"a free draft", doc_id(2), 1},
        {"the screenplay of a live episode", doc_id(3), 0},
        {"the screenplay of a trashed episode", doc_id(4), 0},
        {"the primary document", doc_id(5), 0},
        {"an id the file does not hold", doc_id(9), 0},
    };
    for (const auto& c : cases) {
        test::CloudFile file;
        for (std::uint32_t n = 1; n <= 5; ++n) file.document(doc_id(n));
        file.draft(doc_id(1), doc_id(1), "Haupt");
        file.draft(doc_id(2), doc_id(1), "Zwei");
        file.season(season_id(1), 1, 0);
        file.episode(episode_id(3), season_id(1), 1, doc_id(3), 0);
        file.episode(episode_id(4), season_id(1), 2, doc_id(4), 1, 99);
        file.exec("UPDATE project SET primary_document_id = '" + doc_id(5) + "'");
        // Document 1 gets the same rows as the tested one. It is never the tested id itself, so
        // its rows show whether the removal reached too far.
        for (const std::string& id : {c.id, doc_id(1)}) {
            // Selecting from documents writes no snapshot for an id the file lacks. The ydoc rows
            // are keyed by name and are written even then.
            file.exec("INSERT INTO snapshots (id, document_id, kind, revision, content_version, content_gz, byte_size, created_at) "
                      "SELECT 's-" + id + "', id, 'manual', 1, 1, x'00', 1, 1 FROM documents WHERE id = '" + id + "'");
            for (const char* prefix : {"document:", "comments:"}) {
                file.exec("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES ('" + std::string(prefix) + id + "', x'01', 1)");
                file.exec("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('" + std::string(prefix) + id + "', x'02', 1)");
            }
        }
        auto r = remove_dropped_document(file.conn, c.id);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
        EXPECT_EQ(*r, c.removed) << c.name;
        auto held = [&](const std::string& sql) { return file.count(sql); };
        const std::string ids = "('" + c.id + "')";
        const std::string names = "('document:" + c.id + "', 'comments:" + c.id + "')";
        // For document 9 nothing is counted as removed, yet its ydoc rows must disappear too.
        bool gone = c.removed == 1 || c.id == doc_id(9);
        EXPECT_EQ(held("SELECT count(*) FROM documents WHERE id IN " + ids), c.removed == 1 || c.id == doc_id(9) ? 0 : 1) << c.name;
        EXPECT_EQ(held("SELECT count(*) FROM snapshots WHERE document_id IN " + ids), gone ? 0 : 1) << c.name;
        // A kept document still has two rows, one under each prefix.
        EXPECT_EQ(held("SELECT count(*) FROM ydoc_state WHERE doc_name IN " + names), gone ? 0 : 2) << c.name;
        EXPECT_EQ(held("SELECT count(*) FROM ydoc_updates WHERE doc_name IN " + names), gone ? 0 : 2) << c.name;
        EXPECT_EQ(held("SELECT count(*) FROM drafts WHERE document_id = '" + c.id + "'"), c.id == doc_id(2) && !gone ? 1 : 0) << c.name;
        // The rest of the group and of the file stay.
        EXPECT_EQ(held("SELECT count(*) FROM drafts WHERE document_id = '" + doc_id(1) + "'"), 1) << c.name;
        EXPECT_EQ(held("SELECT count(*) FROM ydoc_state WHERE doc_name = 'document:" + doc_id(1) + "'"), 1) << c.name;
        EXPECT_EQ(held("SELECT count(*) FROM snapshots WHERE document_id = '" + doc_id(1) + "'"), 1) << c.name;
    }
}

namespace {

// The position stands before the number here, the other way round from CloudFile::season.
struct Row { std::string id; std::int64_t position; std::uint32_t number; std::optional<std::int64_t> trashed = std::nullopt; };

// Every season (or every episode of `season`) as "id-suffix:position:number", in id order.
std::string placed(test::CloudFile& file, const char* table) {
    // The ids have 36 characters, so substr from 34 leaves the last three, such as "001".
    // group_concat over no rows is NULL, which coalesce turns into empty text. Trashed episodes
    // are listed as well.
    return file.text(std::string("SELECT coalesce(group_concat(substr(id, 34) || ':' || position || ':' || number, ' '), '') "
                                 "FROM (SELECT * FROM ") + table + " ORDER BY id)");
}

}  // namespace

TEST(Renumbering, RepairsCollisionsAndLeavesTheRest) {
    struct Case {
        std::string name;
        std::vector<Row> seasons;
        std::vector<Row> episodes;  // all in season 1
        std::string seasons_after;
        std::string episodes_after;
        std::uint64_t changed;
    };
    // Gaps alone are left as they are. Colliding positions are counted anew from 0 in the old
    // order, with ties broken by id: seasons 2 and 1 at 0 and season 3 at 3 become 1, 0 and 2,
    // which changes two rows. A repeated season number moves past the highest, so 1, 2, 2, 5
    // becomes 1, 2, 6, 5. Repeated episode numbers are counted anew from 1 instead: 1, 1, 2
    // becomes 1, 2, 3.
    const Case cases[] = {
        {"consistent", {{season_id(1), 0, 1}, {season_id(2), 5, 2}, {season_id(3), 9, 3}},
         {{episode_id(1), 0, 1}, {episode_id(2), 4, 3}}, "001:0:1 002:5:2 003:9:3", "001:0:1 002:4:3", 0},
        {"season positions 0, 0, 3", {{season_id(2), 0, 1}, {season_id(1), 0, 2}, {season_id(3), 3, 3}}, {},
         "001:0:2 002:1:1 003:2:3", "", 2},
        {"season numbers 1, 2, 2, 5", {{season_id(1), 0, 1}, {season_id(2), 1, 2}, {season_id(3), 2, 2}, {season_id(4), 3, 5}}, {},
         "001:0:1 002:1:2 003:2:6 004:3:5", "", 1},
        {"season numbers 3, 3", {{season_id(1), 0, 3}, {season_id(2), 1, 3}}, {}, "001:0:3 002:1:4", "", 1},
        {"episode numbers 1, 1, 2", {{season_id(1), 0, 1}},
         {{episode_id(1), 0, 1}, {episode_id(2), 1, 1}, {episode_id(3), 2, 2}}, "001:0:1", "001:0:1 002:1:2 003:2:3", 2},
        {"episode numbers 1, 3, 4 kept", {{season_id(1), 0, 1}},
         {{episode_id(1), 0, 1}, {episode_id(2), 1, 3}, {episode_id(3), 2, 4}}, "001:0:1", "001:0:1 002:1:3 003:2:4", 0},
        {"episode positions collide, numbers kept", {{season_id(1), 0, 1}},
         {{episode_id(3), 5, 1}, {episode_id(1), 5, 2}, {episode_id(2), 7, 3}}, "001:0:1", "001:0:2 002:2:3 003:1:1", 3},
        {"trashed episodes are not read", {{season_id(1), 0, 1}},
         {{episode_id(1), 0, 1}, {episode_id(2), 0, 1, 99}, {episode_id(3), 1, 2}}, "001:0:1", "001:0:1 002:0:1 003:1:2", 0},
    };
    for (const auto& c : cases) {
        test::CloudFile file;
        std::uint32_t n = 0;
        for (const Row& s : c.seasons) file.season(s.id, s.number, s.position);
        for (const Row& e : c.episodes) {
            // Every episode gets a document of its own, the trashed one included.
            file.document(doc_id(++n));
            file.episode(e.id, season_id(1), e.number, doc_id(n), e.position, e.trashed);
        }
        // 777 differs from the times CloudFile writes, so it marks the rows that were rewritten.
        auto r = renumber_structure(file.conn, 777);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
        EXPECT_EQ(*r, c.changed) << c.name;
        EXPECT_EQ(placed(file, "seasons"), c.seasons_after) << c.name;
        EXPECT_EQ(placed(file, "episodes"), c.episodes_after) << c.name;
        // Only changed rows carry the new time.
        std::int64_t stamped = file.count("SELECT (SELECT count(*) FROM seasons WHERE updated_at = 777) + "
                                          "(SELECT count(*) FROM episodes WHERE updated_at = 777)");
        if (c.changed == 0) {
            EXPECT_EQ(stamped, 0) << c.name;
        } else {
            EXPECT_GT(stamped, 0) << c.name;
        }
    }
}

TEST(Renumbering, NumbersInSeparateSeasonsDoNotCollide) {
    test::CloudFile file;
    file.season(season_id(1), 1, 0);
    file.season(season_id(2), 2, 1);
    file.document(doc_id(1));
    file.document(doc_id(2));
    // Both episodes have number 1 and position 0. That is no collision, because they are compared
    // only within their own season.
    file.episode(episode_id(1), season_id(1), 1, doc_id(1), 0);
    file.episode(episode_id(2), season_id(2), 1, doc_id(2), 0);
    auto r = renumber_structure(file.conn, 777);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 0u);
}

TEST(Renumbering, ASeasonNumberPastThirtyTwoBitsIsRefused) {
    test::CloudFile file;
    // 4294967295 is the highest 32-bit number. The second season would need the next one,
    // 4294967296, which does not fit.
    file.season(season_id(1), 4294967295u, 0);
    file.season(season_id(2), 4294967295u, 1);
    auto r = renumber_structure(file.conn, 777);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message(), "Die Projektstruktur ist zu groß.");
    // The refusal leaves both rows as they were, the repeated number included.
    EXPECT_EQ(placed(file, "seasons"), "001:0:4294967295 002:1:4294967295");
}
