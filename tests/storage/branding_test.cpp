/*
 * Checks the branding text built into the program and the parser that reads it. The tests go from
 * the exact bytes, through the parser's rules on small hand-made texts, to a record that parses
 * its text once and from then on hands out the same object or throws the same error. The last two
 * tests each build a record of their own, so their parse counts do not depend on what
 * load_branding() did before.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "branding/branding.hpp"

using namespace qh;

TEST(Branding, BuiltInTextIsExact) {
    const std::string expected = R"({
  "productName": "Quillhaven",
  "identifier": "net.quillhaven.desktop",
  "projectFileExtension": "quillhaven"
}
)";
    // Counts the newline after the closing brace too; the raw string keeps it by ending on a line
    // of its own.
    EXPECT_EQ(branding::branding_json.size(), 116u);
    EXPECT_EQ(std::string(branding::branding_json), expected);

    const branding::Branding& branding = branding::load_branding();
    EXPECT_EQ(branding.product_name, "Quillhaven");
    EXPECT_EQ(branding.identifier, "net.quillhaven.desktop");
    EXPECT_EQ(branding.project_extension, "quillhaven");
    EXPECT_EQ(&branding::load_branding(), &branding);
}

TEST(Branding, ParserRules) {
    // Completes an object after its productName, closing brace included, so a case can spell out
    // just the part it varies.
    const std::string tail = R"("identifier": "i", "projectFileExtension": "e"})";
    struct Case {
        std::string text;
        const char* fault;  // nullptr: accepted
    };
    // A productName nested in another value is neither taken for the key nor counted as a
    // duplicate, key names are case-sensitive, and only whitespace may follow the object.
    const Case cases[] = {
        {R"({"productName": "p", )" + tail, nullptr},
        {R"({"extra": [1, {"productName": 2}], "productName": "p", )" + tail + " \n\t ", nullptr},
        {R"({"productName": "p", "identifier": "i"})", "fehlender Schlüssel `projectFileExtension`"},
        {R"({"productName": "p", "identifier": "i", "projectFileExtension": 7})",
         "Schlüssel `projectFileExtension` ist kein Text"},
        {R"({"productName": "p", "productName": "q", )" + tail, "doppelter Schlüssel `productName`"},
        {R"({"ProductName": "p", )" + tail, "fehlender Schlüssel `productName`"},
        {R"({"productName": "p", )" + tail + " x", "parse error"},
        {R"(["productName"])", "kein JSON-Objekt"},
        {"", "parse error"},
    };
    for (const auto& c : cases) {
        auto parsed = branding::parse_branding(c.text);
        if (!c.fault) {
            ASSERT_TRUE(parsed.ok()) << c.text;
            EXPECT_EQ(parsed->product_name, "p");
            EXPECT_EQ(parsed->project_extension, "e");
            continue;
        }
        ASSERT_FALSE(parsed.ok()) << c.text;
        const std::string& message = parsed.error().message();
        // With position 0, rfind matches at the very start or not at all; the specific fault may
        // stand anywhere in the message.
        EXPECT_EQ(message.rfind("branding.json ist ungültig: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
}

TEST(Branding, ParsedOnceForAllThreads) {
    branding::BrandingRecord record(branding::branding_json);
    // Sized up front, so each thread writes an element of its own and nothing moves; the joins
    // must come before the vector is read.
    std::vector<const branding::Branding*> seen(16, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &record.get(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(record.parse_count(), 1);
    for (const branding::Branding* b : seen) EXPECT_EQ(b, seen[0]);
    EXPECT_EQ(seen[0]->identifier, "net.quillhaven.desktop");
}

TEST(Branding, FaultyTextIsFatalEveryTimeWithoutRetry) {
    branding::BrandingRecord record(R"({"productName": "p"})");
    // Stay empty if get() does not throw, and the prefix check below then fails.
    std::string first, second;
    try {
        record.get();
    } catch (const branding::BrandingError& e) {
        first = e.what();
    }
    try {
        record.get();
    } catch (const branding::BrandingError& e) {
        second = e.what();
    }
    EXPECT_EQ(first.rfind("branding.json ist ungültig", 0), 0u) << first;
    EXPECT_EQ(second, first);
    EXPECT_EQ(record.parse_count(), 1);
}
