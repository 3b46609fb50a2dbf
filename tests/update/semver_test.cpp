// Version parsing, release precedence and the required rule by "minimumVersion".
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/semver.hpp"

namespace qh {
namespace {

TEST(SemVer, StrictForm) {
    // Leading zeros are fine in build parts ("+001"), and hyphens may fill a whole identifier
    // ("--"). The last entry holds 2^64 - 1, the largest number that must still parse.
    for (const char* good : {"0.6.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                             "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001",
                             "1.0.0-x-y-z.--", "18446744073709551615.0.0"})
        EXPECT_TRUE(update::parse_semver(good)) << good;
    // Leading zeros are refused in the three main numbers and in numeric pre-release parts
    // ("-01"). Spaces aren't trimmed, a "v" isn't skipped, and 2^64 is refused instead of wrapping
    // around.
    for (const char* bad : {"", "0.7", "v0.7.0", "0.7.0.1", "01.0.0", "0.01.0", "0.0.01", "1.0.0-", "1.0.0+",
                            "1.0.0-01", "1.0.0-a..b", "1.0.0-ä", " 1.0.0", "1.0.0 ", "1.0.0+a+b", "-1.0.0",
                            "18446744073709551616.0.0", "1.x.0"})
        EXPECT_FALSE(update::parse_semver(bad)) << bad;
}

// Both helpers dereference the parse result unchecked, so pass them only versions that parse.
int precedence(const char* a, const char* b) { return update::compare_precedence(*update::parse_semver(a), *update::parse_semver(b)); }
int total(const char* a, const char* b) { return update::compare_total(*update::parse_semver(a), *update::parse_semver(b)); }

TEST(SemVer, PrecedenceChainOfTheStandard) {
    // The neighbours each show one rule: a longer list of parts wins ("alpha" < "alpha.1"),
    // numbers sort below words ("alpha.1" < "alpha.beta"), numbers compare by value ("beta.2" <
    // "beta.11"), and a pre-release sorts below its release.
    const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
    // Compares the 11 neighbouring pairs in both directions, so a comparison that ignores the
    // order of its arguments fails.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_LT(precedence(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(precedence(chain[i + 1], chain[i]), 0);
    }
    EXPECT_EQ(precedence("1.0.0+a", "1.0.0+b"), 0) << "release precedence ignores build parts";
}

TEST(SemVer, TotalOrderAlsoComparesBuildParts) {
    // No build part sorts lowest, then numbers by value (2 before 10), then words, then the longer
    // list.
    EXPECT_LT(total("1.0.0", "1.0.0+1"), 0);
    EXPECT_LT(total("1.0.0+1", "1.0.0+2"), 0);
    EXPECT_LT(total("1.0.0+2", "1.0.0+10"), 0);
    EXPECT_LT(total("1.0.0+10", "1.0.0+a"), 0);
    EXPECT_LT(total("1.0.0+a", "1.0.0+a.1"), 0);
    // "01" and "1" have the same value, so a comparison by value alone would call these versions
    // equal.
    EXPECT_NE(total("1.0.0+01", "1.0.0+1"), 0) << "only identical versions are equal";
    EXPECT_EQ(total("1.0.0-rc.1+x.7", "1.0.0-rc.1+x.7"), 0);
    EXPECT_LT(total("1.0.0-rc.1+z", "1.0.0"), 0) << "pre-release decides before build";
}

TEST(SemVer, RequiredRule) {
    struct Case {
        nlohmann::json manifest;
        bool required;
    };
    // Takes any JSON value, so the cases can also put a number, null or an object where a version
    // text belongs.
    auto with_min = [](nlohmann::json v) { return nlohmann::json {{"version", "0.7.0"}, {"minimumVersion", v}}; };
    // The current version is 0.6.0. An update is required when the minimum parses strictly and
    // lies above it in the total order, so "0.6.0+1" counts. A missing or malformed minimum, or a
    // manifest that is no object, gives false and no error.
    const std::vector<Case> cases = {
        {with_min("0.7.0"), true},
        {with_min("0.6.1-beta.1"), true},
        {with_min("1.0.0"), true},
        {with_min("0.6.0+1"), true},  // build parts count in this rule
        {with_min("0.6.0"), false},
        {with_min("0.5.9"), false},
        {with_min("0.6.0-rc.1"), false},
        {with_min("0.7"), false},
        {with_min("v0.7.0"), false},
        {with_min(" 0.7.0"), false},
        {with_min(70), false},
        {with_min(nullptr), false},
        {with_min({{"v", "0.7.0"}}), false},
        {nlohmann::json {{"version", "0.7.0"}}, false},
        {nlohmann::json::array({"0.7.0"}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(update::is_update_required(c.manifest, "0.6.0"), c.required) << c.manifest;
    EXPECT_FALSE(update::is_update_required(with_min("0.7.0"), "0.6")) << "an unparsable current version never requires";
    // The same minimum that 0.6.0 meets is above 0.6.0-rc.2, because a pre-release sorts below its
    // release.
    EXPECT_TRUE(update::is_update_required(with_min("0.6.0"), "0.6.0-rc.2"));
}

}  // namespace
}  // namespace qh
