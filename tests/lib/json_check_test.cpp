/*
 * Compares is_well_formed_json with the nlohmann SAX parser under one nesting bound.
 * parser_accepts gives the reference verdict on a text; the first test puts a hand-written table
 * through both functions, the second derives its texts from one document by cutting it and by
 * replacing single bytes. The loops over these texts assert agreement of the two verdicts, so a
 * new text can be added without stating its expected result.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/json_check.hpp"

namespace qh {
namespace {

constexpr std::size_t depth = 8;

// The library's strict parser with the same nesting bound: the reference the check must match.
bool parser_accepts(const std::string& text) {
    // A callback that returns false ends the parse, and sax_parse then returns false. The value
    // callbacks answer true, so a text is refused by a container opened too deep or by a syntax
    // error.
    struct Sax : nlohmann::json_sax<nlohmann::json> {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return ++level <= depth; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return --level, true; }
        bool start_array(std::size_t) override { return ++level <= depth; }
        bool end_array() override { return --level, true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
        // Containers open at the moment: the eighth gives 8 <= 8 and goes on, the ninth gives 9
        // and stops the parse.
        std::size_t level {0};
    } sax;
    // The last argument is the strict flag: input must end after the value, so "{} {}" is refused
    // instead of passing on its first object.
    return nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true);
}

TEST(JsonCheck, AgreesWithTheStrictParserOnATableOfTexts) {
    const std::vector<std::string> cases {
        // accepted
        "{}", "[]", " \n[1, 2]\r\t", "\"text\"", "null", "true", "false", "0", "-0", "12.5e-3", "1E+9", "-0.0",
        R"({"a":[1,{"b":null}],"c":"\u00e9\ud83d\ude00","d":"\"\\\/\b\f\n\r\t"})", "\"é € 😀\"", "\"\x7f\"",
        "[[[[[[[[1]]]]]]]]", "[[[[[[[[]]]]]]]]", R"({"":{"":{}}})", "1e400", "123456789012345678901234567890",
        // refused
        "", " ", "{} {}", "{\"a\":", "\f{}", "[1,]", "{\"a\":1,}", "{,}", "[,1]", "01", "-", "-a", "1.", ".5", "1e",
        "1e+", "+1", "tru", "nul", "True", "[1 2]", "{\"a\" 1}", "{1:2}", "{'a':1}", "\"a", "\"\\x\"", "\"\\u12\"",
        "\"\\u12G4\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"a\nb\"", "\"\x01\"", "\"\xc3\"",
        "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "[[[[[[[[[1]]]]]]]]]", "[1]]", "]",
        "{\"a\":1}}", "[1]\x00", "-1e309", "[1.7976931348623159e308]",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(is_well_formed_json(text, depth), parser_accepts(text)) << text;
    // Refused here, accepted by the parser, which then has the last word.
    for (std::string text : {"\xef\xbb\xbf{}", "1e-400"}) {
        // The library skips a leading UTF-8 byte order mark and reads 1e-400 as a finite number
        // too small to tell from zero.
        EXPECT_FALSE(is_well_formed_json(text, depth)) << text;
        EXPECT_TRUE(parser_accepts(text)) << text;
    }
}

// Every cut and every one-byte change of a realistic document: the check never says more than
// the parser, and says the same wherever the parser accepts.
TEST(JsonCheck, AgreesWithTheStrictParserOnEveryCutAndChangeOfADocument) {
    const std::string document =
        R"({"type":"doc","content":[{"type":"sceneHeading","attrs":{"id":"a1","scene":null,"n":-1.5e2},)"
        R"("content":[{"type":"text","text":"INNEN. KÜCHE – NACHT \"x\" \u00e9 😀"}]},{"type":"action","marks":[],)"
        R"("content":[true,false,null,0,[],{}]}]})";
    // Without an accepted starting text, both sides could agree by refusing everything.
    ASSERT_TRUE(is_well_formed_json(document, depth));
    // Structure, number characters, letters of the literals, white space, a control byte, and two
    // bytes that are not UTF-8 on their own.
    const std::string probes = "{}[],:\"\\-0123456789.eEtrufalsn \t\n\x01\x80\xc3";
    for (std::size_t at = 0; at <= document.size(); ++at) {
        std::string cut = document.substr(0, at);
        EXPECT_EQ(is_well_formed_json(cut, depth), parser_accepts(cut)) << "cut at " << at;
        // At this index the cut is the whole document, and no byte is left to change.
        if (at == document.size()) break;
        for (char probe : probes) {
            std::string changed = document;
            changed[at] = probe;
            EXPECT_EQ(is_well_formed_json(changed, depth), parser_accepts(changed)) << "byte " << at << " → " << int(probe);
        }
    }
}

}  // namespace
}  // namespace qh
