/*
 * Pins down the texts that errors and ids show to the outside. An AppError is followed from its
 * kind to its code, its display text, its debug form and the JSON sent over the wire, including
 * errors converted from the file system, SQLite and JSON. The id tests then check which UUID
 * spellings check_id accepts and how it quotes a refused one in its message.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "lib/ids.hpp"

using namespace qh;

TEST(AppError, EveryKindHasItsCodeDisplayAndWireForm) {
    // One row per kind. display also serves as the expected wire message, while debug is the
    // kind's name with its fields or its quoted text.
    struct Case {
        AppError error;
        const char* code;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {AppError::not_found("Projektdatei nicht gefunden: a.quillhaven"), "not_found",
         "Projektdatei nicht gefunden: a.quillhaven", "NotFound(\"Projektdatei nicht gefunden: a.quillhaven\")"},
        {AppError::revision_conflict(3, 5), "revision_conflict",
         "Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision 3, gefunden 5).",
         "RevisionConflict { expected: 3, actual: 5 }"},
        {AppError::invalid_input("m"), "invalid_input", "m", "InvalidInput(\"m\")"},
        {AppError::invalid_project_file("m"), "invalid_project_file", "m", "InvalidProjectFile(\"m\")"},
        {AppError::unsupported_version("m"), "unsupported_version", "m", "UnsupportedVersion(\"m\")"},
        {sqlite_error_to_app_error("no such table: x"), "storage", "Speicherfehler: SQLite: no such table: x",
         "Storage(\"SQLite: no such table: x\")"},
        {AppError::internal("Projekt ist nach einem früheren Fehler gesperrt."), "internal",
         "Interner Fehler: Projekt ist nach einem früheren Fehler gesperrt.",
         "Internal(\"Projekt ist nach einem früheren Fehler gesperrt.\")"},
        {AppError::network("m"), "network", "m", "Network(\"m\")"},
        {AppError::unauthorized("m"), "unauthorized", "m", "Unauthorized(\"m\")"},
        {AppError::cancelled("m"), "cancelled", "m", "Cancelled(\"m\")"},
        {AppError::limit_reached("m"), "limit_reached", "m", "LimitReached(\"m\")"},
        {AppError::quota_exceeded("m"), "quota_exceeded", "m", "QuotaExceeded(\"m\")"},
        {AppError::conflict("m"), "conflict", "m", "Conflict(\"m\")"},
        {AppError::forbidden("m"), "forbidden", "m", "Forbidden(\"m\")"},
        {AppError::too_large("m"), "too_large", "m", "TooLarge(\"m\")"},
        {AppError::rate_limited("m"), "rate_limited", "m", "RateLimited(\"m\")"},
        {AppError::unavailable("m"), "unavailable", "m", "Unavailable(\"m\")"},
    };
    // Stops the build when a kind is added without a row here. Only the number is compared, so
    // each row must cover a different kind.
    static_assert(std::size(cases) == error_kind_count);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(error_code(c.error.kind()), c.code);
        EXPECT_EQ(display_app_error(c.error), c.display);
        EXPECT_EQ(debug_app_error(c.error), c.debug);
        auto wire = serialize_app_error(c.error);
        // ordered_json keeps the order of insertion, so comparing the dumped text also fixes code
        // ahead of message.
        EXPECT_EQ(wire.dump(), nlohmann::ordered_json({{"code", c.code}, {"message", c.display}}).dump());
        EXPECT_EQ(wire.size(), 2u);
    }
}

TEST(AppError, ConversionsStackTheirPrefixes) {
    // Two prefixes stack up: the conversion adds "Dateisystem: " and the display of a storage
    // error puts "Speicherfehler: " in front.
    EXPECT_EQ(display_app_error(filesystem_error_to_app_error(std::make_error_code(std::errc::no_such_file_or_directory))),
              "Speicherfehler: Dateisystem: No such file or directory");
    // The system's text for a name over the limit is English and names no limit.
    EXPECT_EQ(display_app_error(filesystem_error_to_app_error(std::make_error_code(std::errc::filename_too_long))),
              "Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).");
    // The same error in the system category, whereas make_error_code uses the generic one. Both
    // must get the German text, so comparing the category alone would not do.
    EXPECT_EQ(display_app_error(filesystem_error_to_app_error(std::error_code(ENAMETOOLONG, std::system_category()))),
              "Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).");
    EXPECT_EQ(display_app_error(json_error_to_app_error("invalid UTF-8")), "Speicherfehler: JSON: invalid UTF-8");
    EXPECT_EQ(display_app_error(AppError::revision_conflict(-1, 0)),
              "Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision -1, gefunden 0).");
    // An empty message still gives both fields.
    EXPECT_EQ(serialize_app_error(invalid_input_error("")).dump(), R"({"code":"invalid_input","message":""})");
}

// A parser's "last read" token may hold the first byte of a character: the message keeps the
// whole characters, so that its wire form dumps strictly.
TEST(AppError, MessagesNeverHoldACutCharacter) {
    const AppError errors[] {
        // 0xC3 opens a two-byte character, but a quote follows, so the byte is dropped and the
        // quote stays. In the second text the first 0xC3 has its partner 0xB6 and survives as ö,
        // while the last one is cut off. The third has two bytes of a three-byte character, and
        // both go.
        AppError::invalid_input("syntax error; last read: '\xc3'"),
        AppError::storage("Gr\xc3\xb6\xc3"),
        json_error_to_app_error("\xe2\x82 tail"),
    };
    // The two spaces before "tail" are right: one belongs to the prefix, the other to the text
    // after the dropped bytes.
    const char* expected[] {"syntax error; last read: ''", "Speicherfehler: Gr\xc3\xb6", "Speicherfehler: JSON:  tail"};
    for (std::size_t i = 0; i < std::size(errors); ++i) {
        EXPECT_EQ(display_app_error(errors[i]), expected[i]);
        // The library's dump throws on invalid UTF-8 by default, so a cut character left in the
        // message would show up here.
        EXPECT_NO_THROW(serialize_app_error(errors[i]).dump());
    }
}

TEST(Ids, AcceptsTheUsualUuidFormsUnchanged) {
    // Hyphenated, bare digits, braced, and as a URN whose prefix may be in either case.
    const char* good[] = {
        "0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6", "0192F3C45B6A7C8D9E0FA1B2C3D4E5F6",
        "{0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6}", "urn:uuid:0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6",
        "URN:UUID:0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6",
    };
    for (auto* id : good) EXPECT_TRUE(check_id(id).ok()) << id;
    // The fourth entry has the right length and four hyphens, but in the wrong places, so counting
    // them is not enough. The others are empty, a digit short, not hexadecimal, missing a brace, a
    // path, or followed by a space.
    const char* bad[] = {
        "", "0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f", "0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5fg",
        "0192f3c45b6a-7c8d-9e0f-a1b2c3d4e5f6-", "{0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6",
        "../etc/passwd", "0192f3c4-5b6a-7c8d-9e0f-a1b2c3d4e5f6 ",
    };
    for (auto* id : bad) EXPECT_FALSE(check_id(id).ok()) << id;
}

TEST(Ids, MessageCutsAfterSixtyFourCharactersNeverInsideOne) {
    std::string ascii(100, 'x');
    EXPECT_EQ(check_id(ascii).error().message(), "Ungültige ID: " + std::string(64, 'x'));
    // "ä" takes two bytes in UTF-8, so the limit of 64 characters keeps 128 of the 140 bytes. A
    // limit counted in bytes would keep only 32 characters.
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += "ä";
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "ä";
    EXPECT_EQ(check_id(wide).error().message(), "Ungültige ID: " + expected);
    EXPECT_EQ(check_id("x").error().kind(), ErrorKind::InvalidInput);
}
