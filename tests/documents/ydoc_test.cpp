// The Yjs store: load, append and compaction with real Yjs updates, check order and the log
// after compaction.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/ydoc.hpp"
#include "documents/project_fixture.hpp"
#include "documents/yjs_bytes.hpp"
#include "storage/ydoc_limits.hpp"
#include "storage/ydoc_scan.hpp"

namespace qh {
namespace {

using test::fixture_document_id;
using Json = nlohmann::ordered_json;

// Wraps the locked store commands for the tests. Each helper takes the project lock for one call
// and releases it on return, so a test can chain them and query the database in between. Time is
// passed in as `now`, which makes stored timestamps predictable.
class YdocStore : public ::testing::Test {
protected:
    Result<Json> load(const std::string& name) {
        auto conn = state::lock_project(*project.handle);
        return commands::ydoc_load_locked(*project.handle, **conn, name);
    }
    Result<Json> head(const std::string& name) {
        auto conn = state::lock_project(*project.handle);
        return commands::ydoc_head_locked(*project.handle, **conn, name);
    }
    Result<Json> append(const std::string& name, const std::string& base64, std::int64_t now = 1000) {
        auto conn = state::lock_project(*project.handle);
        return commands::ydoc_append_locked(*project.handle, **conn, {test::fixture_project_id, name, base64}, now);
    }
    // `through` is the last sequence number the new state already contains: log rows of this name
    // up to and including it are dropped, later ones stay.
    Result<Json> compact(const std::string& name, const std::string& base64, std::int64_t through, std::int64_t now = 2000) {
        auto conn = state::lock_project(*project.handle);
        return commands::ydoc_compact_locked(*project.handle, **conn, {test::fixture_project_id, name, base64, through}, now);
    }
    // Takes raw bytes and encodes them for the command. A failure is reported here and answered
    // with -1, because a helper that returns a value cannot use ASSERT.
    std::int64_t append_ok(const std::string& name, const std::string& bytes) {
        auto result = append(name, storage::encode_base64(bytes));
        EXPECT_TRUE(result.ok()) << debug_app_error(result.error());
        return result.ok() ? (*result)["seq"].get<std::int64_t>() : -1;
    }

    test::ProjectFixture project;
    // Both names carry the same document id but are separate entries, each with its own state and
    // log.
    const std::string doc = std::string("document:") + fixture_document_id;
    const std::string comments = std::string("comments:") + fixture_document_id;
};

TEST_F(YdocStore, ANeverStoredNameLoadsEmpty) {
    auto loaded = load("project");
    ASSERT_TRUE(loaded.ok());
    // The text comparison also fixes the order of the keys, which ordered_json keeps as inserted.
    // An empty log gives lastSeq 0.
    EXPECT_EQ(loaded->dump(), R"({"state":null,"updates":[],"lastSeq":0})");
}

// All names draw from one sequence, so the number given to `comments` falls between two of `doc`.
// The test asks only for rising numbers, not for consecutive ones, and a name's own log must come
// back without the foreign entry.
TEST_F(YdocStore, UpdatesComeBackInOrderWithTheirExactBytes) {
    const std::string u1 = test::yjs_fixture("update-1.bin"), u2 = test::yjs_fixture("update-2.bin"),
                      u3 = test::yjs_fixture("update-3.bin");
    std::int64_t s1 = append_ok(doc, u1);
    std::int64_t other = append_ok(comments, u3);  // another name in between
    std::int64_t s2 = append_ok(doc, u2);
    std::int64_t s3 = append_ok(doc, u3);
    EXPECT_LT(s1, other);
    EXPECT_LT(other, s2);
    EXPECT_LT(s2, s3);

    auto loaded = load(doc);
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE((*loaded)["state"].is_null());
    EXPECT_EQ((*loaded)["updates"], Json::array({storage::encode_base64(u1), storage::encode_base64(u2), storage::encode_base64(u3)}));
    // The highest number in this name's log, which a client can later pass as `through`.
    EXPECT_EQ((*loaded)["lastSeq"], s3);
}

TEST_F(YdocStore, CompactionReplacesTheStateAndDropsTheLogThroughSeq) {
    const std::string state = test::yjs_fixture("state.bin");
    std::int64_t s1 = append_ok(doc, test::yjs_fixture("update-1.bin"));
    std::int64_t s2 = append_ok(doc, test::yjs_fixture("update-2.bin"));
    // This number lies between s2 and s3, so the second compaction below covers it by number. That
    // the row survives shows that the delete also filters by name.
    std::int64_t kept_other = append_ok(comments, test::yjs_fixture("update-1.bin"));
    std::int64_t s3 = append_ok(doc, test::yjs_fixture("update-3.bin"));

    // The client merged s1 and s2 while s3 arrived: s3 stays in the log.
    ASSERT_TRUE(compact(doc, storage::encode_base64(state), s2).ok());
    auto loaded = load(doc);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ((*loaded)["state"], storage::encode_base64(state));
    EXPECT_EQ((*loaded)["updates"], Json::array({storage::encode_base64(test::yjs_fixture("update-3.bin"))}));
    EXPECT_EQ((*loaded)["lastSeq"], s3);
    // The time comes from the compaction's `now`, here the helper's default, not from the appends
    // at 1000.
    EXPECT_EQ(project.query_int("SELECT updated_at FROM ydoc_state WHERE doc_name = '" + doc + "'"), 2000);

    // Beyond the last seq: the whole log of this name goes, nothing of other names.
    ASSERT_TRUE(compact(doc, storage::encode_base64(state), s3 + 100, 3000).ok());
    // lastSeq falls back to 0 because it is read from the remaining log; it is not a record of the
    // highest number ever given.
    EXPECT_EQ(load(doc)->dump(), Json({{"state", storage::encode_base64(state)}, {"updates", Json::array()}, {"lastSeq", 0}}).dump());
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM ydoc_updates WHERE seq = " + std::to_string(kept_other)), 1);
    // The second compaction overwrote the row of the first instead of adding one, which is also
    // why the next query needs no name.
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM ydoc_state"), 1);
    EXPECT_EQ(project.query_int("SELECT updated_at FROM ydoc_state"), 3000);

    // Sequence numbers are never reused, also after the log was emptied.
    std::int64_t next = append_ok(doc, test::yjs_fixture("update-1.bin"));
    // Say the four appends got 1, 2, 3 and 4. After the compaction only the `comments` row with 3
    // is left, so taking the highest number plus one would give 4 again, the same as s3. A client
    // that still holds the old number would then mistake the new update for one it knows.
    EXPECT_GT(next, s3);
    EXPECT_GT(s3, s1);
}

// Zero is the smallest value accepted, as -1 is refused, and it lies below every number given out.
// It lets a client store a state without claiming that any logged update is part of it.
TEST_F(YdocStore, CompactionThroughZeroStoresTheStateAndDeletesNothing) {
    std::int64_t s1 = append_ok(doc, test::yjs_fixture("update-1.bin"));
    ASSERT_TRUE(compact(doc, storage::encode_base64(test::yjs_fixture("state.bin")), 0).ok());
    auto loaded = load(doc);
    EXPECT_EQ((*loaded)["updates"].size(), 1u);
    EXPECT_EQ((*loaded)["lastSeq"], s1);
}

// A failing statement inside the compaction leaves neither the new state nor a shortened log.
TEST_F(YdocStore, AFailedCompactionChangesNothing) {
    // The store does not ask whether a state is a full one, so an update serves as the old state.
    // It only has to differ from the bytes in "state.bin".
    const std::string old_state = test::yjs_fixture("update-1.bin");
    ASSERT_TRUE(compact(doc, storage::encode_base64(old_state), 0).ok());
    append_ok(doc, test::yjs_fixture("update-2.bin"));
    // The trigger blocks only the delete, so writing the state alone would succeed. ABORT undoes
    // just the failing statement; that the old state is back afterwards needs a transaction around
    // both.
    project.exec("CREATE TRIGGER no_delete BEFORE DELETE ON ydoc_updates BEGIN SELECT RAISE(ABORT, 'kaputt'); END");

    // 1000 is above the one logged number, so the delete finds a row. A row trigger does not fire
    // when nothing matches, and the compaction would then succeed.
    auto result = compact(doc, storage::encode_base64(test::yjs_fixture("state.bin")), 1000);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(result.error().message(), "SQLite: kaputt");
    auto loaded = load(doc);
    EXPECT_EQ((*loaded)["state"], storage::encode_base64(old_state));
    EXPECT_EQ((*loaded)["updates"].size(), 1u);
}

// Check order: seq first (compaction), then the payload, then the name; nothing is written.
TEST_F(YdocStore, RefusalsComeInCheckOrderAndWriteNothing) {
    // Every character is valid base64 and the length is a multiple of four, so nothing but the
    // size stands against it.
    const std::string too_big_update(22369624, 'A');  // counts as 16,777,218 bytes
    // 16,777,215 bytes make 22,369,620 characters, the longest text that still passes the update
    // limit.
    const std::string fits_update = storage::encode_base64(std::string(16777215, 'x'));
    // `call` is a lambda, so each command runs inside the loop under its own trace and not while
    // the table is built.
    struct Case {
        const char* what;
        std::function<Result<Json>()> call;
        const char* message;
    };
    // The ordering rows carry a later fault as well, mostly the unknown name, so the message shows
    // which check ran first. "seq first" has three: a negative number, an empty state and an
    // unknown name. The 89,478,488 characters of "state size" count as 67,108,866 bytes, two above
    // 64 MiB.
    const Case cases[] = {
        {"seq first", [&] { return compact("unbekannt", "", -1); }, "Ungültige Sequenznummer."},
        {"size before name", [&] { return append("unbekannt", too_big_update); },
         "Das Update ist zu groß (höchstens 16 MB)."},
        {"state size", [&] { return compact("unbekannt", std::string(89478488, 'A'), 0); },
         "Der Dokumentstand ist zu groß (höchstens 64 MB)."},
        {"encoding before name", [&] { return append("unbekannt", "YR=="); }, "Das Update ist nicht gültig kodiert."},
        {"empty before name", [&] { return compact("unbekannt", "", 0); }, "Der Dokumentstand ist leer."},
        {"name", [&] { return append("unbekannt", "YQ=="); }, "Unbekannter Dokumentname: unbekannt"},
        {"name on load", [&] { return load("chat:0190a5d2-7c1e-7b3a-9f00-ffffffffffff"); },
         "Unbekannter Dokumentname: chat:0190a5d2-7c1e-7b3a-9f00-ffffffffffff"},
        {"largest update passes size, then the name", [&] { return append("Project", fits_update); },
         "Unbekannter Dokumentname: Project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = c.call();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(result.error().message(), c.message);
    }
    // Counted over the whole tables after all the refused calls, so a row left by any of them
    // would show.
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM ydoc_updates"), 0);
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM ydoc_state"), 0);
}

// `comments` has a logged update and `doc` has none, yet both are refused alike: the name check
// looks for the document before any log is read, so leftovers of a deleted document are not handed
// out.
TEST_F(YdocStore, ADeletedDocumentIsNotFound) {
    append_ok(comments, test::yjs_fixture("update-1.bin"));
    project.exec(std::string("DELETE FROM documents WHERE id = '") + fixture_document_id + "'");
    for (const std::string& name : {doc, comments}) {
        auto result = load(name);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ErrorKind::NotFound);
        EXPECT_EQ(result.error().message(), std::string("Dokument nicht gefunden: ") + fixture_document_id);
    }
}

TEST_F(YdocStore, TheLargestUpdateIsStoredWhole) {
    const std::string bytes(16777215, '\x07');
    std::int64_t seq = append_ok("project", bytes);
    // For a BLOB, length() counts bytes, so this sees a value that was cut or stored as base64
    // text.
    EXPECT_EQ(project.query_int("SELECT length(data) FROM ydoc_updates WHERE seq = " + std::to_string(seq)), 16777215);
}

// The row goes in by plain SQL because the commands store decoded bytes. SQLite lets a column hold
// a value of another type, so the load has to check the type and must not pass the text on as a
// state.
TEST_F(YdocStore, AStateStoredAsTextIsADatabaseError) {
    project.exec("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES ('project', 'text', 1)");
    auto result = load("project");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
}

// Views the string's bytes as unsigned without copying them. The view is good only during the
// call, and some callers pass a temporary, so they must not use the bytes afterwards.
std::optional<storage::YUpdateHead> scan_bytes(const std::string& bytes) {
    return storage::scan_y_update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The scan finds what Yjs itself reads of a state with every kind of content: its vector, its
// deletions and its image id.
TEST(YUpdateScan, FindsWhatYjsReadsOfAState) {
    auto head = scan_bytes(test::yjs_fixture("mixed-state.bin"));
    ASSERT_TRUE(head.has_value());
    const Json expected = Json::parse(test::yjs_fixture("mixed-state-head.json"));
    auto vector = head->vector;
    // The order of the clients is not part of the promise, so the pairs are sorted to line up with
    // the expected file. Deletions and image ids are compared as they come.
    std::sort(vector.begin(), vector.end());
    EXPECT_EQ(Json(vector), expected["vector"]);
    EXPECT_EQ(storage::encode_base64(head->deletions), expected["deletions"].get<std::string>());
    EXPECT_EQ(Json(head->image_ids), expected["imageIds"]);
}

TEST(YUpdateScan, AnswersNothingForBytesYjsWouldReadOtherwise) {
    const std::string whole = test::yjs_fixture("mixed-state.bin");
    // Cut anywhere inside its structs, or in its deletions.
    for (std::size_t length : {std::size_t {0}, std::size_t {1}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(scan_bytes(whole.substr(0, length)).has_value());
    }
    // One client, one string item under the root type "t" whose text is not UTF-8.
    const std::string bad_text = std::string("\x01\x01\x05\x00\x04\x01\x01t\x02\xc3\x28\x00", 12);
    EXPECT_FALSE(scan_bytes(bad_text).has_value());
    // Differs from the text above in one byte: C3 needs a following byte from 80 to BF, which A4
    // is and 28 is not. The length 12 is given because the data holds zero bytes, where a plain C
    // string would end after three bytes.
    const std::string good_text = std::string("\x01\x01\x05\x00\x04\x01\x01t\x02\xc3\xa4\x00", 12);
    auto good = scan_bytes(good_text);
    ASSERT_TRUE(good.has_value());
    // Client 5 has its next clock at 1: Yjs counts text in UTF-16 units, and C3 A4 is one unit
    // although it takes two bytes.
    EXPECT_EQ(good->vector, (std::vector<std::pair<std::uint64_t, std::uint64_t>> {{5, 1}}));
    // The same two zero bytes that head() returns as "AAA=" for a name with nothing stored.
    EXPECT_EQ(good->deletions, (std::vector<std::uint8_t> {0, 0}));
}

// head() has three kinds of answer: a filled head for a state without a log, an empty head when
// nothing is stored, and null when the caller has to load the bytes. Null must therefore not be
// used for an empty name.
TEST_F(YdocStore, TheHeadOfAStateWithoutALogIsItsScanAndNothingStoredHoldsNothing) {
    const std::string state = test::yjs_fixture("mixed-state.bin");
    auto never = head(doc);
    ASSERT_TRUE(never.ok()) << debug_app_error(never.error());
    EXPECT_EQ(never->dump(), R"({"vector":[],"deletions":"AAA=","imageIds":[]})");

    ASSERT_TRUE(compact(doc, storage::encode_base64(state), 0).ok());
    auto stored = head(doc);
    ASSERT_TRUE(stored.ok());
    const Json expected = Json::parse(test::yjs_fixture("mixed-state-head.json"));
    EXPECT_EQ((*stored)["deletions"], expected["deletions"]);
    EXPECT_EQ((*stored)["imageIds"], expected["imageIds"]);
    // Only the number of pairs is compared here, since their order may differ from the file's; the
    // scan test above compares the pairs themselves.
    EXPECT_EQ((*stored)["vector"].size(), expected["vector"].size());

    // A log beside the state, or a state that does not scan: the caller loads the bytes.
    std::int64_t seq = append_ok(doc, test::yjs_fixture("update-1.bin"));
    // The state still scans, but the logged update is not in it, so its head would be out of date.
    EXPECT_TRUE(head(doc)->is_null());
    // Compacting through `seq` empties the log, so the null below can only come from the state.
    // These three bytes are stored because compaction checks size, encoding and emptiness, not
    // whether Yjs could read them.
    ASSERT_TRUE(compact(doc, storage::encode_base64(std::string("\x07\xc8\x01", 3)), seq).ok());
    EXPECT_TRUE(head(doc)->is_null());
    // The name is checked here too: an unknown name is an error and not an empty head.
    EXPECT_EQ(head("kaputt").error().kind(), ErrorKind::InvalidInput);
}

}  // namespace
}  // namespace qh
