// The fast reader of the page's messages gives exactly the JSON library's tree, or leaves the
// text to the library; it takes the large compact texts the page sends.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge.hpp"
#include "quick_json.hpp"

namespace {

using qh::host::read_json_quickly;

// Same values, same number kinds, same text when written again.
void expect_same_tree(const nlohmann::json& quick, const nlohmann::json& strict, const std::string& what) {
    // The library's equality ignores the number kind: 1 equals 1.0, though they are written
    // differently. A signed and an unsigned 5 are even written alike, so only the type check tells
    // them apart.
    EXPECT_EQ(quick, strict) << what;
    EXPECT_EQ(quick.dump(), strict.dump()) << what;
    EXPECT_EQ(quick.type(), strict.type()) << what;
    // Both iterators advance together, so the sizes must agree first, or s could run past the end
    // of the smaller tree.
    if (quick.is_structured() && quick.size() == strict.size())
        for (auto q = quick.begin(), s = strict.begin(); q != quick.end(); ++q, ++s)
            expect_same_tree(*q, *s, what + " > " + (quick.is_object() ? q.key() : "[]"));
}

TEST(QuickJson, GivesTheLibrarysTreeOrLeavesTheTextToIt) {
    // The number rows sit on both sides of the 64-bit limits: 18446744073709551615 is the largest
    // unsigned integer, and one more no longer fits an integer kind. Other rows hold escapes,
    // repeated keys, broken UTF-8 and malformed syntax.
    const std::vector<std::string> texts {
        R"({"cmd":"settings_set","args":{"key":"theme","value":"dark"},"key":"k"})",
        R"({"n":[0,1,-1,-0,18446744073709551615,9223372036854775807,9223372036854775808,-9223372036854775808]})",
        R"({"big":[18446744073709551616,-9223372036854775809,1e400,-1e400,1e-400]})",
        R"({"f":[0.1,1.0,-2.5e3,1E2,6.02214076e23,0.1000000000000000055511151231257827]})",
        R"({"s":["\u00fc\u20ac","\ud83c\udfac","a\"b\\c\/d\b\f\n\r\t","äöü €","\u0000"]})",
        R"({"dup":1,"dup":2,"z":{"b":1,"a":2}})",
        R"([true,false,null,{},[],""])",
        R"({"date":"2024-05-01","n":0,"m":-0.0,"e":-0e1})",
        "{\"raw tab\":\"a\tb\"}",
        "{\"raw newline\":\"a\nb\"}",
        " {\"spaced\" : [ 1 , 2 ] } ",
        "\xEF\xBB\xBF{\"bom\":1}",
        R"({"lone":"\ud800"})",
        R"({"bad escape":"\x"})",
        "{\"invalid utf8\":\"\xC3\x28\"}",
        "{\"overlong\":\"\xC0\xAF\"}",
        R"({"trailing":1} x)",
        R"({"unclosed":[1,2})",
        R"({"trailing comma":[1,2,]})",
        R"({'single':1})",
        R"({"nan":NaN})",
        R"([01])",
        R"([1.])",
        R"([-])",
        "",
        "   ",
        R"("just a string")",
        R"(42)",
    };
    int taken = 0;
    for (const std::string& text : texts) {
        // With exceptions turned off, a text the library refuses comes back as a discarded value,
        // which serves as the verdict below.
        nlohmann::json strict = nlohmann::json::parse(text, nullptr, false);
        std::optional<nlohmann::json> quick = read_json_quickly(text);
        if (strict.is_discarded()) {
            // Giving up is allowed for any text, but accepting one the library refuses is not.
            EXPECT_FALSE(quick.has_value()) << "taken, but the library refuses: " << text;
            continue;
        }
        if (!quick) continue;  // left to the library, which reads it
        ++taken;
        expect_same_tree(*quick, strict, text);
    }
    // Since every text may be left to the library, a reader that took nothing would pass the loop.
    // This floor catches it.
    EXPECT_GE(taken, 8) << "the quick reader took too few of the valid texts";
}

TEST(QuickJson, TakesALargeSaveAndTheEnvelopeIsTheLibrarys) {
    nlohmann::json content = nlohmann::json::array();
    // Every seventh block, from 0 on, is a scene heading. The text mixes quotes, a backslash and
    // characters of two, three and four UTF-8 bytes.
    for (int i = 0; i < 3000; ++i)
        content.push_back({{"type", i % 7 ? "action" : "sceneHeading"},
                           {"content", {{{"type", "text"}, {"text", "Zeile " + std::to_string(i) + ": „langsam“ \"zu\" \\ ü 🎬"}}}}});
    // contentJson is a string that itself holds JSON, so the message escapes it twice: a quote in
    // the text is \" in the content and \\\" in the message.
    nlohmann::json args {{"input", {{"contentJson", content.dump()}, {"baseRevision", 7}, {"summary", {{"pageCount", 12.5}}}}}};
    std::string message = nlohmann::json {{"cmd", "document_save"}, {"args", args}, {"key", "k-1"}}.dump();
    ASSERT_GT(message.size(), 300u * 1024);
    std::optional<nlohmann::json> quick = read_json_quickly(message);
    // Unlike in the test above, leaving this text to the library counts as a failure.
    ASSERT_TRUE(quick.has_value());
    expect_same_tree(*quick, nlohmann::json::parse(message), "the save");
    std::optional<qh::host::Envelope> envelope = qh::host::parse_envelope(message);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->cmd, "document_save");
    EXPECT_EQ(envelope->key, "k-1");
    // The arguments must come back as the same tree, with contentJson still a string and not
    // parsed any further.
    EXPECT_EQ(envelope->args, args);
}

}  // namespace
