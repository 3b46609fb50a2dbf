// app_info: the exact reply, paths that are not valid UTF-8, a relative library folder, and
// the refusal before the state exists.
#include "command_fixture.hpp"
#include "commands/app.hpp"

namespace qh {
namespace {

using test::call_command;

// Builds the state app_info reports on. The version is fixed at 0.6.0 so a reply can be compared
// as literal text. The connection is default-constructed, since these tests check paths and the
// two flags, not database content.
std::shared_ptr<state::AppState> state_for(const std::filesystem::path& dir, bool legacy, bool disk_full = false) {
    return std::make_shared<state::AppState>(state::library_paths(dir), "0.6.0", storage::Connection(), legacy, disk_full);
}

TEST(AppInfo, ReplyIsTheFiveMembersInOrder) {
    ManagedState managed;
    managed.manage(state_for("/data/Bibliothek ä", true, true));
    test::LogCapture log;
    Reply first = call_command(managed, "app_info");
    Reply second = call_command(managed, "app_info");
    ASSERT_TRUE(first.ok);
    // Comparing the dumped text pins the member order as well as the values. The space and the ä
    // must come through unescaped.
    EXPECT_EQ(first.value.dump(),
              R"({"version":"0.6.0","libraryDir":"/data/Bibliothek ä","projectsDir":"/data/Bibliothek ä/projects","legacyLibraryPending":true,"diskFullAtStart":true})");
    EXPECT_EQ(first.value.dump(), second.value.dump());
    EXPECT_TRUE(log.records().empty());
}

TEST(AppInfo, RelativeLibraryFolderStaysRelative) {
    ManagedState managed;
    managed.manage(state_for("lib/here", false));
    Reply reply = call_command(managed, "app_info");
    EXPECT_EQ(reply.value["libraryDir"], "lib/here");
    EXPECT_EQ(reply.value["projectsDir"], "lib/here/projects");
    EXPECT_EQ(reply.value["legacyLibraryPending"], false);
    EXPECT_EQ(reply.value["diskFullAtStart"], false);
}

TEST(AppInfo, BrokenUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The first literal is split because a hex escape takes in following hex digits, so \xffb
    // would be one escape. A cut-off but so far valid prefix gives one replacement. In ED A0 80
    // the byte A0 may not follow ED, so the three bytes are replaced separately.
    const std::vector<Case> cases = {
        {"/a\xff" "b", "/a\uFFFDb"},
        {"/\xc3", "/\uFFFD"},                      // cut-off two-byte sequence
        {"/\xe2\x82", "/\uFFFD"},                  // cut-off three-byte sequence: one replacement
        {"/\xed\xa0\x80", "/\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not UTF-8
        {"/\xc0\xaf", "/\uFFFD\uFFFD"},            // overlong
        {"/\xf0\x9f\x98\x80", "/\xf0\x9f\x98\x80"},
        {"/\xf4\x90\x80\x80", "/\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(commands::path_to_text(c.bytes), c.text) << c.bytes;

    ManagedState managed;
    managed.manage(state_for("/x\xff", false));
    Reply reply = call_command(managed, "app_info");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value["libraryDir"], "/x\uFFFD");
    // The bad byte is replaced alone and does not swallow the slash after it.
    EXPECT_EQ(reply.value["projectsDir"], "/x\uFFFD/projects");
}

TEST(AppInfo, BeforeSetupTheStateIsNotManaged) {
    ManagedState managed;
    Reply reply = call_command(managed, "app_info");
    EXPECT_FALSE(reply.ok);
    // The refusal is a plain JSON string, not an object with code and message.
    EXPECT_EQ(reply.value, "state not managed for field `state` on command `app_info`. You must call `.manage()` "
                           "before using this command");
}

}  // namespace
}  // namespace qh
