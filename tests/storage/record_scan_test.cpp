// The one-pass readers of the summary and statistics texts: they read exactly the compact
// shape the writers produce, agree with a general JSON parse wherever they answer, and leave
// every other text (answering none) to the lenient readers.
#include <cfloat>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/record_scan.hpp"

using namespace qh;
using namespace qh::storage;

namespace {

// JSON null becomes nullopt while "" stays a present, empty value, a difference the DBL_MAX case
// with its empty title depends on. A JSON type other than string or null makes get throw, which
// fails the test.
std::optional<std::string> optional_text(const nlohmann::json& v) {
    return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
}

// What an independent parse of the same text holds.
ProjectStats parsed_stats(const std::string& text) {
    // On this mutable object operator[] inserts null for a missing key, and get throws when a
    // number is asked of null, so a lost or renamed counter fails the test instead of reading as
    // 0.
    auto j = nlohmann::json::parse(text);
    return {.document_count = j["documentCount"].get<std::uint32_t>(), .scene_count = j["sceneCount"].get<std::uint32_t>(),
            .word_count = j["wordCount"].get<std::uint32_t>(), .page_estimate = j["pageEstimate"].get<double>(),
            .last_edited_document_id = optional_text(j["lastEditedDocumentId"]),
            .last_edited_document_title = optional_text(j["lastEditedDocumentTitle"])};
}

DocumentSummary parsed_summary(const std::string& text) {
    auto j = nlohmann::json::parse(text);
    // Filled by position, so the order has to follow the fields of DocumentSummary; two swapped
    // std::uint32_t values would still compile.
    return {j["sceneCount"].get<std::uint32_t>(), j["wordCount"].get<std::uint32_t>(), j["pageEstimate"].get<double>(),
            j["characterCount"].get<std::uint32_t>()};
}

}  // namespace

// JSON has to escape a quote, a backslash and a newline, and the scanner gives none for a text
// with an escape, so the last two cases expect the fallback. Umlauts and other non-ASCII letters
// do not stop the one pass.
TEST(RecordScan, WrittenStatisticsReadBackInOnePassOrFallBack) {
    struct Case {
        ProjectStats stats;
        // Checked in both directions: an answer where none is expected fails just like a missing
        // one.
        bool one_pass;
    };
    // 4294967295 is the largest std::uint32_t. 3.0000000000000004 is the next double above 3, so a
    // writer using too few digits would turn it into 3.
    const Case cases[] = {
        {{}, true},
        {{.document_count = 4294967295u, .scene_count = 1, .word_count = 20, .page_estimate = 0.1,
          .last_edited_document_id = "0190a5d2-7c1e-7b3a-9f00-0000000000d1", .last_edited_document_title = "Folge 1"},
         true},
        {{.document_count = 2, .page_estimate = 1e300, .last_edited_document_id = "d",
          .last_edited_document_title = "Über Nacht – 夜"},
         true},
        {{.page_estimate = DBL_MAX, .last_edited_document_id = "d", .last_edited_document_title = ""}, true},
        {{.document_count = 1, .page_estimate = 3.0000000000000004, .last_edited_document_id = "d",
          .last_edited_document_title = "Sag \"nein\""},
         false},
        {{.document_count = 1, .last_edited_document_id = "d", .last_edited_document_title = "a\\b\nc"}, false},
    };
    for (const auto& c : cases) {
        const std::string text = serialize_project_stats(c.stats);
        SCOPED_TRACE(text);
        auto scanned = scan_project_stats(text);
        EXPECT_EQ(scanned.has_value(), c.one_pass);
        // EXPECT does not stop the test, so this guard keeps an empty optional from being
        // dereferenced after a wrong has_value.
        if (scanned) {
            EXPECT_EQ(*scanned, c.stats);
            EXPECT_EQ(*scanned, parsed_stats(text));
        }
        // Runs for both kinds of case: whichever way the text is read, the result must equal what
        // was written.
        EXPECT_EQ(deserialize_project_stats(text), c.stats);
    }
}

TEST(RecordScan, OtherStatisticsTextsAreLeftToTheLenientReader) {
    // The near misses include a blank before or after the object, 01 with its leading zero, 1.0
    // and -1 as counts, 4294967296 as one more than std::uint32_t holds, -0, 1e999 beyond the
    // range of double, and 4. without a digit after the point. Among the strings, \xC3 opens a
    // two-byte UTF-8 sequence that \x28 cannot continue, and the last text ends inside its title.
    const char* texts[] = {
        "{}",
        "[1,2,3,4.5,null,null]",
        R"( {"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null} )",
        R"({"documentCount":01,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1.0,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":4294967296,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":-1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":-0,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":1e999,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":"\u0041","lastEditedDocumentTitle":null})",
        "{\"documentCount\":1,\"sceneCount\":2,\"wordCount\":3,\"pageEstimate\":4.5,\"lastEditedDocumentId\":\"\xC3\x28\",\"lastEditedDocumentTitle\":null}",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null,"x":1})",
        R"({"documentCount":1,"sceneCount":2,"wordCount":3,"pageEstimate":4.5,"lastEditedDocumentId":null,"lastEditedDocumentTitle":"open)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(scan_project_stats(text).has_value());
    }
    // Two of them as the lenient reader takes them: a leading blank is fine, an escape too.
    EXPECT_EQ(deserialize_project_stats(texts[2]).word_count, 3u);
    EXPECT_EQ(deserialize_project_stats(texts[11]).last_edited_document_id, "A");
    // Index 4 has 01, which is no JSON number: the result is a default ProjectStats, without the
    // readable rest of the fields.
    EXPECT_EQ(deserialize_project_stats(texts[4]), ProjectStats {});
}

TEST(RecordScan, SummariesReadInOnePassOnlyInTheWrittenShape) {
    // The default summary, the largest count and an estimate with 17 significant digits all have
    // to pass through the writer and stay in the one-pass shape.
    const DocumentSummary written[] = {{}, {150, 30000, 150.0, 2}, {4294967295u, 1, 0.1, 7}, {1, 2, 1.2345678901234567e-5, 3}};
    for (const auto& s : written) {
        const std::string text = serialize_document_summary(s);
        SCOPED_TRACE(text);
        auto scanned = scan_document_summary(text);
        // ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE(scanned.has_value());
        EXPECT_EQ(*scanned, s);
        EXPECT_EQ(*scanned, parsed_summary(text));
        EXPECT_EQ(deserialize_document_summary(text), s);
    }
    // Here the keys are swapped, the estimate is negative, sceneCount comes twice, characterCount
    // is missing, or an x stands before the closing brace.
    const char* others[] = {
        "{}",
        R"({"wordCount":2,"sceneCount":1,"pageEstimate":0.5,"characterCount":3})",
        R"({"sceneCount":1,"wordCount":2,"pageEstimate":-0.5,"characterCount":3})",
        R"({"sceneCount":1,"wordCount":2,"pageEstimate":0.5,"characterCount":3,"sceneCount":9})",
        R"({"sceneCount":1,"wordCount":2,"pageEstimate":0.5})",
        R"({"sceneCount":1,"wordCount":2,"pageEstimate":0.5,"characterCount":3}x)",
        "[1,2,0.5,3]",
    };
    for (const char* text : others) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(scan_document_summary(text).has_value());
    }
    // The lenient reader goes by key, so wordCount ahead of sceneCount still gives 1 scene and 2
    // words.
    EXPECT_EQ(deserialize_document_summary(others[1]), (DocumentSummary {1, 2, 0.5, 3}));
    // With sceneCount given as 1 and again as 9, neither value wins; the whole summary falls back
    // to its defaults.
    EXPECT_EQ(deserialize_document_summary(others[3]), DocumentSummary {});
}
