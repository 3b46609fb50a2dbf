// The page's permissions: the granted table, refusals and the opener's scope.
#include <gtest/gtest.h>

#include "acl.hpp"

namespace qh::host {
namespace {

// The origin that gets the grants. Both fields count: changing either the label or the flag is
// enough for a refusal, as the tests below show.
const CallOrigin main_window {"main", true};

TEST(Acl, GrantsExactlyTheTable) {
    const auto& keys = granted_plugin_commands();
    // The total equals the sum of the groups below, so a command added to the table has to be
    // entered in both places.
    EXPECT_EQ(keys.size(), 99u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::map<std::string, int> per_group;
    // "plugin:" has 7 characters, so the group runs from there to the bar: in "plugin:window|show"
    // the bar is at 13 and substr(7, 6) gives "window".
    for (const auto& k : keys) per_group[k.substr(7, k.find('|') - 7)]++;
    EXPECT_EQ(per_group, (std::map<std::string, int> {{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                      {"opener", 1}, {"path", 8}, {"resources", 1}, {"tray", 12},
                                                      {"webview", 4}, {"window", 34}}));
}

TEST(Acl, MainWindowMayUseItsSixActionsButNotMoveOrResize) {
    for (const char* name : {"plugin:window|show", "plugin:window|set_title", "plugin:window|set_theme",
                             "plugin:window|set_focus", "plugin:window|unminimize", "plugin:window|destroy",
                             "plugin:window|is_visible", "plugin:event|listen", "plugin:opener|open_url"})
        EXPECT_TRUE(check_plugin_command(name, main_window).allowed) << name;
    // Names must match exactly: another case, a trailing blank or a bare "plugin:" is refused just
    // like a command that is not in the table.
    for (const char* name : {"plugin:window|set_size", "plugin:window|set_fullscreen", "plugin:window|create",
                             "plugin:dialog|open", "plugin:updater|check", "plugin:process|restart",
                             "plugin:log|log", "plugin:window-state|save_window_state", "plugin:Window|show",
                             "plugin:window|show ", "plugin:opener|reveal_item_in_dir", "plugin:"})
        EXPECT_FALSE(check_plugin_command(name, main_window).allowed) << name;
}

TEST(Acl, OtherWindowsAndForeignContentGetNothing) {
    EXPECT_FALSE(check_plugin_command("plugin:window|show", {"second", true}).allowed);
    EXPECT_FALSE(check_plugin_command("plugin:window|show", {"main", false}).allowed);
    // The label is compared whole, so one that merely begins with "main" gets nothing.
    EXPECT_FALSE(check_plugin_command("plugin:window|show", {"mainx", true}).allowed);
}

TEST(Acl, OpenerCarriesTheWebScope) {
    AclDecision d = check_plugin_command("plugin:opener|open_url", main_window);
    // ASSERT, since the scope is dereferenced in the lines below.
    ASSERT_TRUE(d.scope);
    EXPECT_TRUE(scope_allows_url(*d.scope, "https://example.org/a/b?c"));
    EXPECT_TRUE(scope_allows_url(*d.scope, "http://x"));
    EXPECT_FALSE(scope_allows_url(*d.scope, "mailto:a@b.c"));
    EXPECT_FALSE(scope_allows_url(*d.scope, "tel:123"));
    EXPECT_FALSE(scope_allows_url(*d.scope, "file:///etc/passwd"));
    // The scheme is compared case-sensitively, so the capital form is refused although it names
    // the same protocol.
    EXPECT_FALSE(scope_allows_url(*d.scope, "HTTPS://x"));
    // A command without a scope leaves the field empty, so callers must test it before use.
    EXPECT_FALSE(check_plugin_command("plugin:window|show", main_window).scope);
}

TEST(Acl, RefusalTexts) {
    EXPECT_EQ(acl_refusal("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(not_found_refusal("App_info"), "Command App_info not found");
    EXPECT_EQ(url_refusal("mailto:a@b.c"), "Not allowed to open url mailto:a@b.c");
}

// The pattern has to cover the whole text: "a*c" fails on "abcd" because the "d" is left over. A
// star may also match nothing, as in "*" on the empty text or both stars of "a**" on "a".
TEST(Glob, StarMatchesAnyRunIncludingSlashes) {
    struct Case { const char* pattern; const char* text; bool match; };
    const Case cases[] = {
        {"main", "main", true},    {"main", "main2", false}, {"*", "", true},
        {"a*c", "abbbc", true},    {"a*c", "abcd", false},   {"http://*", "http://a/b/c", true},
        {"*b*", "aaab", true},     {"a**", "a", true},       {"ab", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
}  // namespace qh::host
