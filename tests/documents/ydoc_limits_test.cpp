// Strict base64, the payload limits and the Yjs name grammar.
#include <gtest/gtest.h>

#include "storage/ydoc_limits.hpp"
#include "documents/project_fixture.hpp"

namespace qh {
namespace {

// One row of the decoding table. `decoded` is read only for valid rows, so refused rows leave it
// null; it is compared as a C string, so an expected value cannot hold a zero byte.
struct Base64Case {
    const char* text;
    bool valid;
    const char* decoded;  // when valid
};

// Each accepted text must also encode back to itself, so one byte sequence has exactly one
// accepted text. In "YQ==" the Q is 010000: its top two bits finish the "a" and the four unused
// bits are zero. In "YR==" the R is 010001, which would give the same "a" with an unused bit set,
// so it is refused.
TEST(DecodeBase64Strict, AcceptsOnlyCanonicalPaddedStandardBase64) {
    const Base64Case cases[] = {
        {"", true, ""},
        {"YQ==", true, "a"},
        {"YWI=", true, "ab"},
        {"YWJj", true, "abc"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"YQ", false, nullptr},        // padding missing
        {"YQ=", false, nullptr},       // padding short
        {"YQ===", false, nullptr},     // padding long
        {"YR==", false, nullptr},      // unused bits of the last character set
        {"YWI=", true, "ab"},
        {"YWJ=", false, nullptr},      // J = 001001: an unused bit set
        {"YWJjZA=A", false, nullptr},  // padding before a letter
        {"Y Q==", false, nullptr},     // blank
        {"YQ==\n", false, nullptr},    // line break
        {"-_-_", false, nullptr},      // URL-safe letters
        {"YQ==YQ==", false, nullptr},  // padding in the middle
        {"=YQ=", false, nullptr},
        {"YWJj!A==", false, nullptr},
    };
    for (const Base64Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = storage::decode_base64_strict(c.text);
        // ASSERT, because the lines below dereference the result; a mismatch ends the whole table
        // and SCOPED_TRACE names the row.
        ASSERT_EQ(decoded.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.decoded);
            EXPECT_EQ(storage::encode_base64(*decoded), c.text);
        }
    }
}

TEST(DecodeBase64Strict, RoundTripsEveryByteValue) {
    storage::Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    // The lengths meet every padding form: 1 and 256 leave one byte over and end in "==", 2 ends
    // in "=", 3 and 255 fill whole groups of three and need none. Only 256 reaches the byte 0xFF.
    for (std::size_t n : {1u, 2u, 3u, 255u, 256u}) {
        storage::Bytes part(all.begin(), all.begin() + n);
        auto back = storage::decode_base64_strict(storage::encode_base64(part));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, part);
    }
}

std::string message_of(const AppError& e) { return e.message(); }

// The three refusals have a fixed order, and a text with several faults reports the first. The
// empty text passes size and encoding and is refused only by the last check.
TEST(CheckPayloadSize, RefusesInOrderSizeThenEncodingThenEmptiness) {
    struct Case {
        std::string text;
        std::uint64_t limit;
        const char* subject;
        const char* message;  // nullptr: accepted
    };
    // "YWJjZA==" decodes to 4 bytes, but its 8 characters count as 8 / 4 * 3 = 6, so limit 5
    // refuses it and limit 6 accepts it. The message gives the limit in whole megabytes, which is
    // why 5 bytes read as 0 MB. The subject opens each message.
    const Case cases[] = {
        {"", storage::ydoc_update_limit, "Das Update", "Das Update ist leer."},
        {"YQ", storage::ydoc_update_limit, "Das Update", "Das Update ist nicht gültig kodiert."},
        {"YR==", storage::ydoc_update_limit, "Das Update", "Das Update ist nicht gültig kodiert."},
        {"YQ==", storage::ydoc_update_limit, "Das Update", nullptr},
        // Size is judged from the text alone: 8 characters count as 6 bytes.
        {"YWJjZA==", 5, "Das Update", "Das Update ist zu groß (höchstens 0 MB)."},
        {"YWJjZA==", 6, "Das Update", nullptr},
        // An oversized text is refused for its size even when it is not base64 at all.
        {"!!!!!!!!", 5, "Der Dokumentstand", "Der Dokumentstand ist zu groß (höchstens 0 MB)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = storage::check_payload_size(c.text, c.limit, c.subject);
        if (!c.message) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        // Stops here when the text was accepted, since error() is read next.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(message_of(result.error()), c.message);
    }
}

// The text lengths at the real limits: 22,369,620 characters count as 16,777,215 bytes,
// 22,369,624 as 16,777,218 (more than 16 MiB).
TEST(CheckPayloadSize, JudgesTheRealLimitsByTextLength) {
    struct Case {
        std::uint64_t limit;
        std::string_view subject;
        std::size_t bytes;
        bool accepted;
        const char* message;
    };
    // 16,777,215 is 3 * 5,592,405, so it encodes without padding and is counted exactly. One byte
    // more opens a new group of four characters that counts as three bytes, so a payload of
    // exactly 16 MiB is already refused. The state limit behaves alike: 67,108,863 bytes give
    // 89,478,484 characters, and 67,108,864 bytes give 89,478,488, counted as 67,108,866.
    const Case cases[] = {
        {storage::ydoc_update_limit, storage::ydoc_update_subject, 16777215, true, nullptr},
        {storage::ydoc_update_limit, storage::ydoc_update_subject, 16777216, false, "Das Update ist zu groß (höchstens 16 MB)."},
        {storage::ydoc_state_limit, storage::ydoc_state_subject, 67108863, true, nullptr},
        {storage::ydoc_state_limit, storage::ydoc_state_subject, 67108864, false, "Der Dokumentstand ist zu groß (höchstens 64 MB)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The text comes from the encoder itself, so its encoding is valid and only its size can
        // get it refused.
        std::string text = storage::encode_base64(storage::Bytes(c.bytes, 0x41));
        auto result = storage::check_payload_size(text, c.limit, c.subject);
        ASSERT_EQ(result.ok(), c.accepted);
        if (c.accepted) {
            // An accepted payload comes back decoded: the size is that of the bytes, not of the
            // text.
            EXPECT_EQ(result->size(), c.bytes);
        } else {
            EXPECT_EQ(result.error().message(), c.message);
        }
    }
}

// Runs the name check against a project of its own for each test, with the project lock held as a
// caller would hold it.
class CheckYdocName : public ::testing::Test {
protected:
    // The guard lives until the return, so the lock covers the whole check and is released before
    // the next call. The first `*` opens the Result, the second reaches the connection. EXPECT is
    // used because a fatal ASSERT cannot stand in a function that returns a value.
    VoidResult check(std::string_view name) {
        auto guard = state::lock_project(*project.handle);
        EXPECT_TRUE(guard.ok());
        return storage::check_ydoc_name(*project.handle, **guard, name);
    }

    static constexpr std::string_view project_id = test::fixture_project_id;
    static constexpr std::string_view doc_id = test::fixture_document_id;
    test::ProjectFixture project;
};

TEST_F(CheckYdocName, FollowsTheNameGrammar) {
    // A well-formed id of another project: "chat:" takes only the open project's own id and
    // reports others as an unknown name, not as something missing.
    const std::string other_project = "0190a5d2-7c1e-7b3a-9f00-ffffffffffff";
    // Well formed, but without a row in the fixture, so it gets past the id check and fails in the
    // lookup.
    const std::string missing = "0190a5d2-7c1e-7b3a-9f00-00000000dead";
    // The refusal repeats just the first 64 of these 200 characters, which keeps a long name from
    // filling the message.
    const std::string long_name(200, 'x');
    // An empty `kind` means the name is accepted; `message` is then not read.
    struct Case {
        std::string name;
        std::optional<ErrorKind> kind;
        std::string message;
    };
    const Case cases[] = {
        {"project", {}, ""},
        {"structure", {}, ""},
        {"chat:" + std::string(project_id), {}, ""},
        {"document:" + std::string(doc_id), {}, ""},
        {"comments:" + std::string(doc_id), {}, ""},
        {"Project", ErrorKind::InvalidInput, "Unbekannter Dokumentname: Project"},
        {"STRUCTURE", ErrorKind::InvalidInput, "Unbekannter Dokumentname: STRUCTURE"},
        {"chat:" + other_project, ErrorKind::InvalidInput, "Unbekannter Dokumentname: chat:" + other_project},
        {"chat:", ErrorKind::InvalidInput, "Unbekannter Dokumentname: chat:"},
        {"document:", ErrorKind::InvalidInput, "Ungültige ID: "},
        {"comments:kein-uuid", ErrorKind::InvalidInput, "Ungültige ID: kein-uuid"},
        {"document:" + missing, ErrorKind::NotFound, "Dokument nicht gefunden: " + missing},
        // Other UUID forms pass the check but are looked up as written.
        {"document:0190A5D2-7C1E-7B3A-9F00-0000000000D1", ErrorKind::NotFound,
         "Dokument nicht gefunden: 0190A5D2-7C1E-7B3A-9F00-0000000000D1"},
        {"document:{" + std::string(doc_id) + "}", ErrorKind::NotFound,
         "Dokument nicht gefunden: {" + std::string(doc_id) + "}"},
        {long_name, ErrorKind::InvalidInput, "Unbekannter Dokumentname: " + std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoidResult result = check(c.name);
        if (!c.kind) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a good result.
            EXPECT_TRUE(result.ok()) << debug_app_error(result.error());
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), *c.kind);
        EXPECT_EQ(result.error().message(), c.message);
    }
}

// With the table renamed the lookup itself fails. That must come out as Storage and not as
// NotFound, or a broken database would look like a deleted document.
TEST_F(CheckYdocName, ReportsAFailingQueryAsStorage) {
    {
        // The inner block ends this guard before check() takes the project lock itself, so the two
        // do not overlap in one thread.
        auto guard = state::lock_project(*project.handle);
        ASSERT_TRUE((*guard)->exec("ALTER TABLE documents RENAME TO documents_gone").ok());
    }
    VoidResult result = check("document:" + std::string(doc_id));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    // Only the prefix is fixed, since the rest is SQLite's own wording.
    EXPECT_TRUE(result.error().message().starts_with("SQLite: ")) << result.error().message();
}

}  // namespace
}  // namespace qh
