/*
 * Checks the rules for titles and document content, and the rows written and removed for one
 * document. Titles are trimmed first and then measured in code points, so padding and multi-byte
 * characters don't use up the limit. A new document passes through title, version and content
 * checks in that order and stops at the first failure. The last test inserts into a real project
 * file, adds dependent rows by hand and deletes one of two documents to see what stays.
 */
#include <gtest/gtest.h>

#include "projects/fixture.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/titles.hpp"
#include "support/temp_dir.hpp"

using namespace qh;

TEST(Titles, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case { const char* in; const char* out; };
    // White space inside a title is kept as it is, both the double space and the no-break space,
    // and a text of nothing but white space becomes empty.
    const Case cases[] = {
        {"  Pilot  ", "Pilot"},
        {"\t\n\v\f\r Pilot", "Pilot"},
        {"\u3000\u00a0Pilot\u2028\u205f\u0085", "Pilot"},
        {"Die  zweite\u00a0Folge", "Die  zweite\u00a0Folge"},
        {"\u200bPilot", "\u200bPilot"},  // zero-width space is not White_Space
        {" \u2000\u200a ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(storage::trim_unicode_whitespace(c.in), c.out) << c.in;
}

TEST(Titles, CheckCountsCodePointsAfterTrimming) {
    std::string umlauts, emoji;
    // In UTF-8 "ä" takes 2 bytes and the emoji 4, so these are 400 and 800 bytes long. Both pass a
    // limit of 200, which a count of bytes would refuse.
    for (int i = 0; i < 200; ++i) { umlauts += "ä"; emoji += "😀"; }
    EXPECT_TRUE(storage::check_title(umlauts, "Der Staffeltitel", 200, storage::EmptyText::Allowed).ok());
    // With its two spaces this is 202 code points long, and it passes because they are removed
    // before counting.
    EXPECT_TRUE(storage::check_title(" " + emoji + " ", "Der Staffeltitel", 200, storage::EmptyText::Allowed).ok());
    EXPECT_EQ(storage::check_title(umlauts + "ä", "Der Staffeltitel", 200, storage::EmptyText::Allowed).error(),
              AppError::invalid_input("Der Staffeltitel ist zu lang (höchstens 200 Zeichen)."));
    EXPECT_EQ(storage::check_title("e\u0301", "X", 1, storage::EmptyText::Allowed).error().kind(), ErrorKind::InvalidInput);  // two code points
    EXPECT_TRUE(storage::check_title("   ", "Der Episodentitel", 200, storage::EmptyText::Allowed).ok());
    // The same blank text that passes above is refused here: the last argument decides whether a
    // title may be empty after trimming.
    EXPECT_EQ(storage::check_title("   ", "Der Projekttitel", 200, storage::EmptyText::Refused).error(),
              AppError::invalid_input("Der Projekttitel darf nicht leer sein."));
}

TEST(Documents, ContentMustBeOneJsonValue) {
    // A bare string or `null` counts as content too, and JSON white space may stand on either
    // side.
    for (const char* ok : {"{}", " \n[1, 2]\r\t", "\"text\"", "null"}) EXPECT_TRUE(storage::parse_content_json(ok).ok()) << ok;
    // Nesting is accepted to a depth of 128 and refused at 129, so very deep content ends in an
    // error.
    std::string deep128(128, '['), deep129(129, '[');
    deep128 += std::string(128, ']');
    deep129 += std::string(129, ']');
    EXPECT_TRUE(storage::parse_content_json(deep128).ok());
    // The form feed isn't among the four white space characters JSON allows, though trimming a
    // title removes it. `{} {}` fails because a second value follows the first.
    for (std::string bad : {std::string(""), std::string("{} {}"), std::string("{\"a\":"), std::string("\f{}"), deep129}) {
        auto r = storage::parse_content_json(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().message().rfind("Ungültiger Dokumentinhalt (kein JSON): ", 0), 0u) << r.error().message();
        // Something must follow the fixed beginning, so the reason for the refusal reaches the
        // user.
        EXPECT_GT(r.error().message().size(), std::string("Ungültiger Dokumentinhalt (kein JSON): ").size());
    }
}

TEST(Documents, NewDocumentChecksTitleThenVersionThenContent) {
    // Wrong in three ways at once. Mending one fault at a time brings out the next message, which
    // proves the order of the checks.
    storage::NewDocument doc {"k", std::string(201, 't'), "kein json", 0, {}};
    EXPECT_EQ(storage::check_new_document(doc).error().message(), "Der Dokumenttitel ist zu lang (höchstens 200 Zeichen).");
    // A blank document title is allowed, so the check moves on to version 0.
    doc.title = " ";
    EXPECT_EQ(storage::check_new_document(doc).error().message(), "Ungültige Inhaltsversion.");
    doc.content_version = 1;
    EXPECT_EQ(storage::check_new_document(doc).error().message().rfind("Ungültiger Dokumentinhalt (kein JSON): ", 0), 0u);
}

TEST(Documents, InsertAndDeleteTouchOnlyTheirOwnRows) {
    test::TempDir dir;
    storage::Connection conn = test::make_project_file(dir / "p.quillhaven");
    storage::NewDocument doc {"k", "  Titel ", "{}", 3, {1, 2, 0.25, 4}};
    // The same input twice, key included, still makes two rows: each insert creates a new id, and
    // the later one sorts after the earlier.
    auto first = storage::insert_document_row(conn, doc, 77);
    auto second = storage::insert_document_row(conn, doc, 77);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_LT(*first, *second);
    // The title is stored trimmed, the revision starts at 1, and the one time passed in fills both
    // time columns.
    EXPECT_EQ(test::query_text(conn, "SELECT title || '|' || revision || '|' || content_version || '|' || created_at || "
                                     "'|' || updated_at FROM documents WHERE id = '" + *first + "'"),
              "Titel|1|3|77|77");
    EXPECT_EQ(test::query_text(conn, "SELECT summary_json FROM documents WHERE id = '" + *first + "'"),
              R"({"sceneCount":1,"wordCount":2,"pageEstimate":0.25,"characterCount":4})");
    for (const std::string& id : {*first, *second}) {
        // Gives each document two state rows, one update, one snapshot and one draft row. Both
        // draft rows name the first document as their anchor.
        ASSERT_TRUE(conn.exec("INSERT INTO ydoc_state VALUES ('document:" + id + "', x'01', 1), ('comments:" + id +
                              "', x'01', 1); INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('document:" +
                              id + "', x'01', 1); INSERT INTO snapshots VALUES ('snap" + id + "', '" + id +
                              "', 'manual', '', 1, 1, x'00', 1, 1); INSERT INTO drafts VALUES ('" + id + "', '" + *first +
                              "', 'n', 1)").ok());
    }
    // This name starts with the first document's full name, so a delete that matched by prefix
    // would take it along.
    ASSERT_TRUE(conn.exec("INSERT INTO ydoc_state VALUES ('document:" + *first + "-other', x'01', 1)").ok());
    ASSERT_TRUE(storage::delete_document(conn, *first).ok());
    EXPECT_EQ(test::query_int(conn, "SELECT COUNT(*) FROM documents"), 1);
    EXPECT_EQ(test::query_int(conn, "SELECT COUNT(*) FROM snapshots"), 1);
    EXPECT_EQ(test::query_int(conn, "SELECT COUNT(*) FROM drafts"), 1);
    // Five rows before the deletion, less the first document's two.
    EXPECT_EQ(test::query_int(conn, "SELECT COUNT(*) FROM ydoc_state"), 3);  // the second's two and the look-alike
    EXPECT_EQ(test::query_int(conn, "SELECT COUNT(*) FROM ydoc_updates"), 1);
    // The second document's draft row keeps its anchor although that document is now gone;
    // deleting removes only the deleted document's own draft row.
    EXPECT_EQ(*storage::read_draft_anchor(conn, *second), std::optional<std::string>(*first));
    EXPECT_TRUE(*storage::document_exists(conn, *second));
    EXPECT_FALSE(*storage::document_exists(conn, *first));
}
