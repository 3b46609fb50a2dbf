// The nesting bound: the text scan and the tree check at the bound, and the readers of JSON
// from outside, which refuse a deeply nested text before building a tree.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "account/profile.hpp"
#include "commands/dispatcher.hpp"
#include "lib/json_depth.hpp"
#include "storage/library.hpp"
#include "storage/project_rows.hpp"

using namespace qh;

namespace {

std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, TextScanCountsContainersOutsideStrings) {
    struct Case {
        std::string text;
        bool too_deep;
    };
    const std::vector<Case> cases = {
        {"", false},
        {"1", false},
        {arrays(64), false},
        {arrays(65), true},
        {"{\"a\":" + arrays(63) + "}", false},
        {"{\"a\":" + arrays(64) + "}", true},
        {"[" + std::string(100, '"') + "]", false},
        {"[\"" + std::string(100, '[') + "\"]", false},              // brackets inside a string
        {"[\"\\\"" + std::string(100, '[') + "\"]", false},          // after an escaped quote
        {"[\"\\\\\"" + arrays(64) + "]", true},                      // an escaped backslash ends nothing
        {std::string(64, '[') + std::string(64, ']') + "[]", false},  // siblings do not add up
        {std::string(65, '['), true},                                 // unbalanced still counts
        {std::string(200000, '{'), true},
    };
    for (const auto& c : cases) EXPECT_EQ(json_too_deep(c.text), c.too_deep) << c.text.substr(0, 80);
}

TEST(JsonDepth, TreeCheckAgreesWithTheTextScan) {
    for (std::size_t depth : {1u, 2u, 63u, 64u, 65u, 1000u}) {
        nlohmann::json value = nlohmann::json::parse(arrays(depth));
        EXPECT_EQ(json_tree_too_deep(value), depth > json_max_depth) << depth;
        nlohmann::json wrapped = {{"list", {1, 2, value}}};
        EXPECT_EQ(json_tree_too_deep(wrapped), depth + 2 > json_max_depth) << depth;
    }
    EXPECT_FALSE(json_tree_too_deep(nlohmann::json(5)));
}

TEST(JsonDepth, ReadersOfOutsideTextRefuseDeepNestingWithoutATree) {
    const std::string deep = "{\"id\":" + arrays(200000) + "}";
    auto strict = account::parse_strict_json(deep);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().message(), "nested deeper than 64 levels");
    EXPECT_FALSE(account::parse_account_user(deep).ok());
    EXPECT_TRUE(account::parse_strict_json("{\"a\":" + arrays(63) + "}").ok());
    EXPECT_EQ(storage::deserialize_document_summary(deep), storage::deserialize_document_summary(""));
    EXPECT_EQ(storage::deserialize_project_stats(deep), storage::deserialize_project_stats(""));
}

// A tree built inside the process reaches the dispatcher unparsed: the dispatcher refuses it
// before any command body or argument reader sees it.
TEST(JsonDepth, TheDispatcherRefusesDeepArgumentsOfEveryCommand) {
    ManagedState managed;
    for (const char* name : {"settings_set", "project_create", "cloud_info", "app_info"}) {
        std::optional<Reply> answer;
        nlohmann::json args = nlohmann::json::object();
        args["key"] = "k";
        args["value"] = nlohmann::json::parse(arrays(200000));  // moved in: a copy would recurse
        ASSERT_TRUE(commands::invoke_handler(managed, name, std::move(args), [&](Reply r) { answer = std::move(r); }));
        ASSERT_TRUE(answer) << name << ": answered at once";
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->value.dump(), serialize_app_error(invalid_input_error(json_too_deep_text)).dump()) << name;
    }
}

}  // namespace
