// Snapshots: labels, order, bounded decompression of damaged rows, kinds in the table.
#include <gtest/gtest.h>

#include "commands/snapshot.hpp"
#include "documents/project_fixture.hpp"

namespace qh {
namespace {

using Json = nlohmann::ordered_json;
using test::fixture_document_id;

// Each helper locks the project for one call and releases it on return, so a test can change rows
// through the fixture's second connection in between. The time is passed in, which makes the order
// of snapshots predictable.
class Snapshots : public ::testing::Test {
protected:
    Result<commands::SnapshotInfo> create(const std::string& label, std::int64_t now = 1000, commands::SnapshotKind kind = commands::SnapshotKind::Manual) {
        auto conn = state::lock_project(*project.handle);
        return commands::snapshot_create_locked(**conn, {test::fixture_project_id, fixture_document_id, kind, label}, now);
    }
    Result<Json> list() {
        auto conn = state::lock_project(*project.handle);
        return commands::snapshot_list_locked(**conn, fixture_document_id);
    }
    Result<Json> load(const std::string& snapshot_id, const std::string& document_id = fixture_document_id) {
        auto conn = state::lock_project(*project.handle);
        return commands::snapshot_load_locked(**conn, document_id, snapshot_id);
    }

    test::ProjectFixture project;
};

TEST_F(Snapshots, LabelsAreTrimmedAndLimitedToTwoHundredCharacters) {
    const std::string umlauts200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "ä";  // 400 bytes, 200 characters
        return s;
    }();
    // Blanks are cut before counting, so 200 characters with blanks around them still fit. U+3000,
    // U+00A0 and the line break count as blanks. The 400 bytes of the umlauts show that characters
    // are limited, not bytes, and an empty label is allowed.
    const struct {
        std::string label;
        bool ok;
        std::string stored;
    } cases[] = {
        {"   ", true, ""},
        {"\u3000 Fassung für Anna\u00a0\n", true, "Fassung für Anna"},
        {"  " + umlauts200 + "  ", true, umlauts200},
        {umlauts200 + "ä", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = create(c.label);
        ASSERT_EQ(result.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(result->label, c.stored);
        } else {
            EXPECT_EQ(result.error(), AppError::invalid_input("Die Bezeichnung ist zu lang (höchstens 200 Zeichen)."));
        }
    }
    // Three of the four were accepted; the refused label left no row behind.
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM snapshots"), 3);
}

TEST_F(Snapshots, HoldTheStoredDocumentAndRoundTripItsBytes) {
    const std::string content = R"({"formatVersion":1,"meta":{"title":"Käsekuchen – 🎬"},"elements":[]})";
    // Works without a WHERE because the fixture holds a single document, and without escaping
    // because the text contains no single quote.
    project.exec("UPDATE documents SET content_json = '" + content + "', revision = 7, content_version = 3");
    auto info = create("Stand", 4242, commands::SnapshotKind::BeforeRestore);
    ASSERT_TRUE(info.ok()) << debug_app_error(info.error());
    EXPECT_EQ(info->revision, 7);
    // The size is that of the uncompressed UTF-8 bytes, which the umlaut, the dash and the emoji
    // make larger than the number of characters.
    EXPECT_EQ(info->byte_size, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(info->id.size(), 36u);

    auto loaded = load(info->id);
    ASSERT_TRUE(loaded.ok()) << debug_app_error(loaded.error());
    // Loading gives back the same description that creating returned, beside the content and its
    // version.
    EXPECT_EQ((*loaded)["info"], commands::snapshot_info_json(*info));
    EXPECT_EQ((*loaded)["contentJson"], content);
    EXPECT_EQ((*loaded)["contentVersion"], 3);
    EXPECT_EQ((*loaded)["info"]["kind"], "before_restore");
    // The blob is one gzip member.
    EXPECT_EQ(project.query_int("SELECT hex(substr(content_gz, 1, 3)) = '1F8B08' FROM snapshots"), 1);
}

TEST_F(Snapshots, ListNewestFirstAndLaterInsertionFirstWithinOneMillisecond) {
    std::vector<std::string> ids;
    // b and d share the time 300. The time alone cannot order them, so d, inserted later, has to
    // come first.
    for (auto [label, at] : {std::pair {"a", 100}, {"b", 300}, {"c", 200}, {"d", 300}}) ids.push_back(create(label, at)->id);
    auto listed = list();
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> labels;
    for (const auto& entry : *listed) labels.push_back(entry["label"]);
    EXPECT_EQ(labels, (std::vector<std::string> {"d", "b", "c", "a"}));
    // The list carries only descriptions; neither the text nor its version appears in an entry.
    EXPECT_EQ((*listed)[0].dump().find("content"), std::string::npos);
}

TEST_F(Snapshots, MissingDocumentsAndForeignSnapshotsAreNotFound) {
    auto info = create("x");
    const std::string other = "0190a5d2-7c1e-7b3a-9f00-0000000000d2";
    project.add_document(other);
    // The snapshot exists but belongs to the first document. It is answered like a missing one, so
    // an id alone does not open another document's snapshot.
    auto foreign = load(info->id, other);
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.error(), AppError::not_found("Fassung " + info->id + " wurde nicht gefunden."));

    project.exec(std::string("DELETE FROM documents WHERE id = '") + fixture_document_id + "'");
    EXPECT_EQ(project.query_int("SELECT COUNT(*) FROM snapshots"), 0);  // cascade
    auto gone = list();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), AppError::not_found(std::string("Dokument ") + fixture_document_id + " wurde nicht gefunden."));
    // With its document gone there is nothing to copy, and creating fails the same way as listing.
    EXPECT_EQ(create("y").error().kind(), ErrorKind::NotFound);
}

// Damaged rows: the stored size decides how much is ever inflated.
TEST_F(Snapshots, DamagedRowsAreReportedWithoutInflatingTheRest) {
    auto info = create("x");
    ASSERT_TRUE(info.ok());
    const std::string id = info->id;
    // Needs no WHERE, as there is just one snapshot.
    auto set = [&](const std::string& assignment) { project.exec("UPDATE snapshots SET " + assignment); };
    const std::int64_t size = info->byte_size;

    // A stored size one too small or too large contradicts the inflated text, and the huge one
    // must not lead to a matching allocation. Those are invalid input. The next three break the
    // gzip data itself and give a storage error: a cut header, bytes of another kind, and a stream
    // without its last four bytes, where gzip keeps the length, although the compressed text is
    // whole.
    const struct {
        std::string assignment;
        ErrorKind kind;
        std::string message_start;
    } cases[] = {
        {"byte_size = -1", ErrorKind::InvalidInput, "Die gespeicherte Fassung ist beschädigt."},
        {"byte_size = " + std::to_string(size - 1), ErrorKind::InvalidInput, "Die gespeicherte Fassung ist beschädigt."},
        {"byte_size = " + std::to_string(size + 1), ErrorKind::InvalidInput, "Die gespeicherte Fassung ist beschädigt."},
        {"byte_size = 9000000000000000000", ErrorKind::InvalidInput, "Die gespeicherte Fassung ist beschädigt."},
        {"content_gz = x'1f8b0800'", ErrorKind::Storage, "Dateisystem: "},
        {"content_gz = x'00112233445566778899'", ErrorKind::Storage, "Dateisystem: "},
        {"content_gz = substr(content_gz, 1, length(content_gz) - 4)", ErrorKind::Storage, "Dateisystem: "},
        {"kind = 'weekly'", ErrorKind::Storage, "SQLite: unbekannte Snapshot-Art: weekly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Keeps an intact copy, from which the end of the loop restores the row, so damage does
        // not add up from case to case.
        project.exec("DROP TABLE IF EXISTS keep; CREATE TABLE keep AS SELECT * FROM snapshots");
        project.exec("PRAGMA ignore_check_constraints = 1");
        // Check constraints would refuse the unknown kind: rebuild the table without them.
        if (c.assignment.starts_with("kind")) {
            // The rebuilt table stays without constraints from here on, so this case comes last.
            project.exec("CREATE TABLE s2 AS SELECT * FROM snapshots; DROP TABLE snapshots; ALTER TABLE s2 RENAME TO snapshots");
        }
        set(c.assignment);
        auto result = load(id);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), c.kind);
        // Only the start is compared, because the rest of a storage message is the decompressor's
        // or system's wording.
        EXPECT_TRUE(result.error().message().starts_with(c.message_start)) << result.error().message();
        project.exec("DELETE FROM snapshots; INSERT INTO snapshots SELECT * FROM keep");
    }
}

TEST_F(Snapshots, ContentThatIsNotUtf8IsDamaged) {
    // The bytes ff and fe never occur in UTF-8.
    auto gz = commands::gzip_compress("\xff\xfe");
    ASSERT_TRUE(gz.ok());
    auto info = create("x");
    // The size is set to the true length of 2, so the size check passes and only the encoding can
    // be at fault.
    project.exec("UPDATE snapshots SET byte_size = 2, content_gz = x'" + [&] {
        std::string hex;
        // Writes two hex digits per byte, high half first: 0x1f becomes "1f". The comma keeps both
        // in the one loop body.
        for (unsigned char c : *gz) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
        return hex;
    }() + "'");
    auto result = load(info->id);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::invalid_input("Die gespeicherte Fassung ist beschädigt."));
}

TEST(Gzip, BoundedInflationStopsAtTheCap) {
    const std::string big(1 << 20, 'x');
    auto gz = commands::gzip_compress(big);
    ASSERT_TRUE(gz.ok());
    // One mebibyte of a single letter shrinks below a hundredth, 10485 bytes, which is why a small
    // blob says little about the memory it needs.
    EXPECT_LT(gz->size(), big.size() / 100);
    auto whole = commands::gunzip_bounded(*gz, big.size() + 1);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, big);
    // Reaching the cap is a success that returns the first 11 bytes. A caller that allows one byte
    // more than it expects can thus tell from the length that there was too much.
    auto capped = commands::gunzip_bounded(*gz, 11);
    ASSERT_TRUE(capped.ok());
    EXPECT_EQ(capped->size(), 11u);
    auto empty = commands::gzip_compress("");
    ASSERT_TRUE(empty.ok());
    // Empty input still makes a gzip member that inflates back to nothing.
    EXPECT_EQ(*commands::gunzip_bounded(*empty, 1), "");
}

}  // namespace
}  // namespace qh
