/*
 * Pins down how the signed-in user's profile is kept as account.json in a library folder and how
 * the account status looks as JSON. Reading is strict and yields either a complete user or
 * nothing, so a damaged file and a missing one look alike to the caller. Writing builds the file
 * anew from the user alone, and deleting counts an absent file as done. The file tests each work
 * in temporary folders of their own, so they share nothing but the constant user.
 */
#include <gtest/gtest.h>

#include "account/profile.hpp"
#include "support/temp_dir.hpp"

namespace qh {
namespace {

const account::AccountUser alex {"u-1", "Alex", "alex@example.invalid"};

// An empty expected value means that the bytes must be rejected as a whole.
struct FileCase {
    std::string name;
    std::string bytes;
    std::optional<account::AccountUser> expected;
};

// All three members must be there as strings, in whatever order, and may be empty. Unknown members
// are ignored, yet a repeated name rejects the file at every depth tested, even inside an ignored
// member. Around the object only space, tab, carriage return and line feed are allowed, which is
// why a form feed, a comment or a byte-order mark fails.
TEST(AccountFile, ReadsOnlyAStrictProfile) {
    // Cases with control characters or single bytes use ordinary literals, because a raw string
    // would keep the backslash as text. In the ill-formed case, C3 opens a two-byte sequence and a
    // quote follows instead of the second byte.
    const std::vector<FileCase> cases = {
        {"written form", "{\n  \"id\": \"u-1\",\n  \"name\": \"Alex\",\n  \"email\": \"alex@example.invalid\"\n}", alex},
        {"compact, other order", R"({"email":"alex@example.invalid","name":"Alex","id":"u-1"})", alex},
        {"white space around", "\r\n\t {\"id\":\"u-1\",\"name\":\"Alex\",\"email\":\"alex@example.invalid\"}\n\n \r\n", alex},
        {"extra member ignored", R"({"id":"u-1","name":"Alex","email":"alex@example.invalid","plan":{"x":1}})", alex},
        {"empty texts", R"({"id":"","name":"","email":""})", account::AccountUser {"", "", ""}},
        {"non-ASCII", "{\"id\":\"u\",\"name\":\"J\xC3\xBCrgen \xE2\x9C\x8D\",\"email\":\"j@x\"}",
         account::AccountUser {"u", "J\xC3\xBCrgen \xE2\x9C\x8D", "j@x"}},
        {"empty object", "{}", std::nullopt},
        {"missing email", R"({"id":"u-1","name":"Alex"})", std::nullopt},
        {"number id", R"({"id":1,"name":"Alex","email":"e"})", std::nullopt},
        {"null name", R"({"id":"u","name":null,"email":"e"})", std::nullopt},
        {"duplicate member", R"({"id":"u-1","id":"u-2","name":"Alex","email":"e"})", std::nullopt},
        {"duplicate ignored member", R"({"id":"u","name":"A","email":"e","x":1,"x":2})", std::nullopt},
        {"duplicate inside nested", R"({"id":"u","name":"A","email":"e","x":{"a":1,"a":2}})", std::nullopt},
        {"text after the object", "{\"id\":\"u\",\"name\":\"A\",\"email\":\"e\"}\nx", std::nullopt},
        {"second object", R"({"id":"u","name":"A","email":"e"}{})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"id\":\"u\",\"name\":\"A\",\"email\":\"e\"}", std::nullopt},
        {"comment", "{\"id\":\"u\",\"name\":\"A\",\"email\":\"e\"} // x", std::nullopt},
        {"form feed after", "{\"id\":\"u\",\"name\":\"A\",\"email\":\"e\"}\f", std::nullopt},
        {"array", R"([{"id":"u","name":"A","email":"e"}])", std::nullopt},
        {"cut off", R"({"id":"u","name":"A","email":)", std::nullopt},
        {"ill-formed UTF-8", "{\"id\":\"u\",\"name\":\"\xC3\",\"email\":\"e\"}", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so none can read the bytes of the one before.
        test::TempDir dir;
        test::write_file(dir / "account.json", c.bytes);
        EXPECT_EQ(account::read_account_file(dir.path()), c.expected);
    }
}

TEST(AccountFile, MissingFileOrFolderReadsAsNothing) {
    test::TempDir dir;
    EXPECT_EQ(account::read_account_file(dir.path()), std::nullopt);
    // A folder that does not exist gives the same empty result as a folder without the file.
    EXPECT_EQ(account::read_account_file(dir / "absent"), std::nullopt);
}

TEST(AccountFile, WritesTheExactBytesAndDropsUnknownMembers) {
    test::TempDir dir;
    // The old file carries an extra member, plan. It must be gone after the write, which replaces
    // the content and does not merge into it.
    test::write_file(dir / "account.json", R"({"id":"old","name":"Old","email":"o@x","plan":"pro"})");
    account::AccountUser user {"u-7", "Mia \"M\" M\xC3\xBCller", "mia@example.invalid"};
    ASSERT_TRUE(account::write_account_file(dir.path(), user));
    EXPECT_EQ(test::read_file(dir / "account.json"),
              "{\n  \"id\": \"u-7\",\n  \"name\": \"Mia \\\"M\\\" M\xC3\xBCller\",\n  \"email\": \"mia@example.invalid\"\n}");
    EXPECT_EQ(account::read_account_file(dir.path()), user);
    // No temporary file is left beside it.
    int files = 0;
    // The bool adds 1 for each regular file, so the total of 1 leaves room for account.json only.
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(AccountFile, AFailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    // A library "folder" that is a regular file: the temporary file cannot be created.
    test::write_file(dir / "not-a-folder", "x");
    // The path names a file, so nothing can be created inside it. The error has to come back as a
    // storage error with the file system prefix, and the blocking file must keep its single byte.
    auto written = account::write_account_file(dir / "not-a-folder", alex);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Storage);
    EXPECT_TRUE(written.error().message().starts_with("Dateisystem: ")) << written.error().message();
    EXPECT_EQ(test::read_file(dir / "not-a-folder"), "x");
}

TEST(AccountFile, DeletingAMissingFileSucceeds) {
    test::TempDir dir;
    EXPECT_TRUE(account::delete_account_file(dir.path()));
    // The content is no valid profile; deleting does not depend on it being readable.
    test::write_file(dir / "account.json", "{}");
    EXPECT_TRUE(account::delete_account_file(dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir / "account.json"));
}

TEST(AccountStatusJson, HasTheMembersInTableOrder) {
    // An expired session still shows its user, with expired set to true. A default status gives
    // null for the user instead of leaving the member out.
    EXPECT_EQ(account::account_status_json({alex, true}).dump(),
              R"({"user":{"id":"u-1","name":"Alex","email":"alex@example.invalid"},"expired":true})");
    EXPECT_EQ(account::account_status_json({}).dump(), R"({"user":null,"expired":false})");
}

}  // namespace
}  // namespace qh
