// update_open_download: which address reaches the browser, and its failures.
#include "command_fixture.hpp"
#include "commands/update.hpp"

namespace qh {
namespace {

using test::call_command;

// Checks which address update_open_download hands to the host. The command reads the update
// remembered in PendingUpdate and opens its download address if that is https on the web site's
// own host; otherwise it opens the site's root. The tests keep shared pointers to the pending
// update and the recording host, so they can change the one and read the other between calls.
class OpenDownload : public ::testing::Test {
protected:
    void SetUp() override {
        managed.manage(pending);
        managed.manage(std::static_pointer_cast<HostServices>(host));
    }
    // Replaces whatever was remembered before; the two stars go through the lock result and its
    // guard to the optional inside.
    void remember(const std::string& url) {
        update::UpdateDescription update;
        update.version = "0.7.0";
        update.download_url = url;
        **pending->update.lock() = update;
    }
    std::shared_ptr<commands::PendingUpdate> pending = std::make_shared<commands::PendingUpdate>();
    std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
    ManagedState managed;
};

TEST_F(OpenDownload, WithoutARememberedUpdateTheWebSiteOpens) {
    Reply reply = call_command(managed, "update_open_download");
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    // Comparing the whole list also proves that exactly one address was opened.
    EXPECT_EQ(host->opened(), (std::vector<std::string> {"https://quillhaven.net/"}));
}

TEST_F(OpenDownload, OnlyHttpsOnTheWebSiteHostIsOpenedAsIs) {
    const std::string root = "https://quillhaven.net/";
    struct Case {
        std::string remembered;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {"https://quillhaven.net/download/Quillhaven-0.7.0.tar.gz", "https://quillhaven.net/download/Quillhaven-0.7.0.tar.gz"},
        {"HTTPS://QuillHaven.NET/d?x=1#f", "HTTPS://QuillHaven.NET/d?x=1#f"},
        {"https://quillhaven.net:443/d", "https://quillhaven.net:443/d"},
        {"http://quillhaven.net/d", root},
        {"https://evil.example/quillhaven.net/d", root},
        {"https://quillhaven.net.evil.example/d", root},
        {"https://quillhaven.net@evil.example/d", root},
        {"https://download.quillhaven.net/d", root},
        {"file:///etc/passwd", root},
        {"quillhaven.net/d", root},
        {"", root},
    };
    for (const auto& c : cases) {
        remember(c.remembered);
        ASSERT_TRUE(call_command(managed, "update_open_download").ok);
        EXPECT_EQ(host->opened().back(), c.opened) << c.remembered;
    }
    EXPECT_TRUE((*pending->update.lock())->has_value()) << "the remembered update is kept";
}

TEST_F(OpenDownload, Failures) {
    host->open_fails_with = "kein Standardprogramm";
    test::LogCapture log;
    EXPECT_EQ(call_command(managed, "update_open_download").value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Browser: kein Standardprogramm"})");
    // The host is still set to fail, yet the reply names the update state: the lock is taken
    // before the browser is tried.
    pending->update.mark_broken();
    EXPECT_EQ(call_command(managed, "update_open_download").value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Updatezustand nicht verfügbar"})");
    EXPECT_TRUE(log.records().empty());

    ManagedState empty;
    EXPECT_EQ(call_command(empty, "update_open_download").value,
              "state not managed for field `pending` on command `update_open_download`. You must call `.manage()` "
              "before using this command");
}

}  // namespace
}  // namespace qh
