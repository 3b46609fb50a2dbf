#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/utf8.hpp"

namespace qh {
namespace {

// Every ill-formed piece at every offset around the eight-byte ASCII runs, and the well-formed
// characters there too: the check agrees with the lossy decoder, which leaves well-formed text
// unchanged and nothing else.
TEST(Utf8, ValidityAgreesWithTheLossyDecoderAtEveryOffset) {
    const std::vector<std::string> pieces {
        "é", "€", "😀", "\x7f", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff",
    };
    for (const std::string& piece : pieces)
        for (std::size_t offset = 0; offset <= 17; ++offset)
            for (std::size_t tail : {0, 1, 9}) {
                std::string text = std::string(offset, 'a') + piece + std::string(tail, 'b');
                EXPECT_EQ(is_valid_utf8(text), utf8_lossy(text) == text) << offset << " " << tail << " " << text;
            }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(64, 'x') + "Straße"));
    EXPECT_FALSE(is_valid_utf8(std::string(64, 'x') + "\xc3"));
}

TEST(Utf8, WholeCharactersDropWhatACutLeftOfACharacter) {
    const std::pair<std::string, std::string> cases[] {
        {"last read: '\xc3'", "last read: ''"},
        {"Stra\xc3\x9f\xc3", "Stra\xc3\x9f"},
        {"\xe2\x82 \xf0\x9f\x98!", " !"},
        {"\xed\xa0\x80\xff\xc0\xaf", ""},
        {"€ 😀 é", "€ 😀 é"},
        {"", ""},
    };
    for (const auto& [cut, whole] : cases) {
        EXPECT_EQ(utf8_whole_characters(cut), whole) << cut;
        EXPECT_TRUE(is_valid_utf8(utf8_whole_characters(cut)));
    }
}

TEST(Utf8, TrimTakesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string in, out;
    } cases[] {
        {"", ""}, {"  \t\n", ""}, {"\u3000Titel\u00a0", "Titel"}, {" a b ", "a b"}, {"\u2028x\u2029", "x"},
        {"\xff ", "\xff"}, {" \x80", "\x80"}, {"a\u200bb", "a\u200bb"},  // zero width space is not white space
    };
    for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qh
