/*
 * Separates the one canonical UUID spelling from the other accepted ones. is_canonical_uuid only
 * judges a text, while canonical_uuid_text rewrites any accepted form into the canonical one or
 * gives nothing. Ids that are compared as plain text need this, since one UUID can be spelled in
 * several ways.
 */
#include <gtest/gtest.h>

#include "lib/ids.hpp"

using namespace qh;

TEST(CanonicalUuid, OnlyTheLowerCaseHyphenatedFormPasses) {
    struct Case { const char* text; bool canonical; };
    // Only the shape counts: all zeros and all f pass, so no version digit is demanded. One
    // capital letter, a space at either end or an underscore for a hyphen is enough to fail.
    const Case cases[] = {
        {"0190a5d2-7c1e-7b3a-9f00-1234567890ab", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"0190A5D2-7C1E-7B3A-9F00-1234567890AB", false},
        {"0190a5d2-7c1e-7b3a-9f00-1234567890aB", false},
        {"{0190a5d2-7c1e-7b3a-9f00-1234567890ab}", false},
        {"urn:uuid:0190a5d2-7c1e-7b3a-9f00-1234567890ab", false},
        {"0190a5d27c1e7b3a9f001234567890ab", false},
        {" 0190a5d2-7c1e-7b3a-9f00-1234567890ab", false},
        {"0190a5d2-7c1e-7b3a-9f00-1234567890ab ", false},
        {"0190a5d2-7c1e-7b3a-9f00-1234567890a", false},
        {"0190a5d2-7c1e-7b3a-9f00-1234567890abc", false},
        {"0190a5d2_7c1e-7b3a-9f00-1234567890ab", false},
        {"0190a5d2-7c1e-7b3a-9f00-1234567890ag", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_canonical_uuid(c.text), c.canonical) << '"' << c.text << '"';
        // Every canonical id is also one of the accepted text forms.
        if (c.canonical) {
            EXPECT_TRUE(is_uuid_text(c.text)) << c.text;
        }
    }
}

TEST(CanonicalUuid, EveryAcceptedFormIsWrittenCanonically) {
    const std::string id = "0190a5d2-7c1e-7b3a-9f00-1234567890ab";
    // Case, braces, URN prefix and missing hyphens must all lead to the same text.
    for (const char* text : {"0190a5d2-7c1e-7b3a-9f00-1234567890ab", "0190A5D2-7C1E-7B3A-9F00-1234567890AB",
                             "{0190A5D2-7c1e-7b3a-9f00-1234567890ab}", "urn:uuid:0190a5d2-7c1e-7b3a-9f00-1234567890AB",
                             "URN:UUID:0190a5d2-7c1e-7b3a-9f00-1234567890ab", "0190A5D27C1E7B3A9F001234567890AB"}) {
        EXPECT_EQ(canonical_uuid_text(text), id) << text;
    }
    // Surrounding spaces are not trimmed, and a refused text gives nullopt, not an empty string.
    for (const char* text : {"", "p1", " 0190a5d2-7c1e-7b3a-9f00-1234567890ab", "0190a5d2-7c1e-7b3a-9f00-1234567890ag"})
        EXPECT_EQ(canonical_uuid_text(text), std::nullopt) << '"' << text << '"';
}
