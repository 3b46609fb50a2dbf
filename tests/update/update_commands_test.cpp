// update_check and update_install end to end: a loopback release server, releases signed by
// the real minisign tool, the real dispatcher, a recording host, and a real install folder.
#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/command_fixture.hpp"
#include "commands/update.hpp"
#include "support/loopback_server.hpp"
#include "signing.hpp"

namespace qh {
namespace {

using test::call_command;
using test::LogCapture;
using test::read_file;
using test::write_file;
using Route = test::Route;
namespace fs = std::filesystem;

// A directory is listed in no fixed order; the set sorts the names, so tests can compare the
// result with a sorted list.
std::vector<std::string> folder_names(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return {names.begin(), names.end()};
}

class Updates : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy settings of the caller could send the requests for the loopback server somewhere
        // else.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        unsetenv("QUILLHAVEN_NO_UPDATE_CHECK");
        std::filesystem::create_directories(install_dir());
        write_file(install_dir() / "quillhaven", "old program");
        // The release has no such file, so its absence later shows that the folder was replaced
        // and not just written over.
        write_file(install_dir() / "old-only.txt", "gone after the update");

        // The release: the new program tree packed by the real tar.
        auto payload = dir / "payload";
        std::filesystem::create_directories(payload / "lib");
        std::string program = "#!/bin/sh\necho new\n";
        for (int i = 0; i < 4000; ++i) program += "# padding line " + std::to_string(i) + "\n";
        write_file(payload / "quillhaven", program);
        write_file(payload / "lib" / "data.txt", "data");
        // Incompressible bytes, so the archive arrives in many pieces.
        std::string noise;
        // A xorshift generator with a fixed start value gives the same bytes in every run. The
        // start must not be zero, since the shifts and XORs would then yield only zeros.
        std::uint32_t x = 2463534242u;
        for (int i = 0; i < 200000; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noise.push_back(static_cast<char>(x));
        }
        write_file(payload / "lib" / "noise.bin", noise);
        // Packing "." from inside the payload folder puts the program at the top of the archive
        // instead of under a "payload" folder.
        ASSERT_TRUE(test::shell_ok("tar -czf " + test::quoted(archive()) + " -C " + test::quoted(payload) + " ."));
        release = read_file(archive());
        // Guards the assumption behind the progress tests: in pieces of 4096 bytes, more than
        // 200000 bytes need at least 49 of them.
        ASSERT_GT(release.size(), 200000u);

        // The tests keep this pointer beside the managed state, so they can look into the slot
        // that update_check fills and update_install reads.
        pending = std::make_shared<commands::PendingUpdate>(update::UpdaterConfig {
            .endpoint = server.url("/latest.json"),
            .pubkey = key.pub_base64(),
            .current_version = "0.6.0",
            .platform_key = "linux-x86_64",
            .install_dir = install_dir(),
            .program_file = "quillhaven",
        });
        managed.manage(pending);
        // The cast registers the host under the interface type HostServices instead of the test's
        // own class, while the fixture keeps the RecordingHost pointer to read events and
        // restarts.
        managed.manage(std::static_pointer_cast<HostServices>(host));
    }

    std::filesystem::path install_dir() const { return dir / "opt" / "app"; }
    std::filesystem::path archive() const { return dir / "release.tar.gz"; }

    // A manifest for `version` whose linux entry points at /release.tar.gz.
    nlohmann::json manifest(const std::string& version, const std::string& signature_b64) const {
        // The Windows entry is there to be passed over: a check that took the wrong platform would
        // report its address instead of the local one.
        return {{"version", version}, {"notes", "Neu"}, {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", server.url("/release.tar.gz")}, {"signature", signature_b64}}},
                               {"windows-x86_64", {{"url", "https://quillhaven.net/x.exe"}, {"signature", "x"}}}}}};
    }
    // Sets both routes anew, so a test can call it again in each round without the earlier round's
    // answers showing through.
    void publish(nlohmann::json m, Route release_route) {
        server.set("/latest.json", Route {200, m.dump()});
        server.set("/release.tar.gz", std::move(release_route));
    }
    // Signs the archive with the key whose public half is in the updater's configuration, so the
    // release is one that an installation accepts.
    void publish_signed(bool legacy = false, bool content_length = true) {
        std::string sig = test::base64_of(key.sign(archive(), legacy));
        publish(manifest("0.7.0", sig), Route {200, release, content_length, 4096});
    }
    // Members are destroyed in reverse order, so the folder outlives the server, the key and the
    // state that work with it.
    test::TempDir dir {"qh-update"};
    test::LoopbackServer server;
    test::SigningKey key;
    std::string release;
    std::shared_ptr<commands::PendingUpdate> pending;
    std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
    ManagedState managed;
};

TEST_F(Updates, CheckFindsTheReleaseAndRemembersIt) {
    publish_signed();
    LogCapture log;
    Reply reply = call_command(managed, "update_check");
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    // The whole text is compared, so the order of the fields and the absence of further ones are
    // part of what is tested.
    EXPECT_EQ(reply.value.dump(), R"({"version":"0.7.0","notes":"Neu","required":false})");
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "app_lib::commands::update");
    EXPECT_EQ(records[0].message, "Update verfügbar: 0.7.0 (Pflicht: false)");
    // The first star opens what lock() returned, the second reaches the optional release inside.
    // The slot stays locked until `slot` goes out of scope, so no command that needs it may be
    // called before then.
    auto slot = pending->update.lock();
    ASSERT_TRUE((*slot)->has_value());
    EXPECT_EQ((**slot)->download_url, server.url("/release.tar.gz"));
    EXPECT_EQ((**slot)->pub_date, "2026-12-01T10:00:00Z");
}

TEST_F(Updates, RequiredFollowsMinimumVersion) {
    struct Case {
        nlohmann::json minimum;
        bool required;
    };
    // The current version is 0.6.0: only a minimum that parses and lies above it makes the update
    // required. Malformed ones ("0.7", "v0.7.0", the number 7) leave the release on offer as
    // optional.
    const std::vector<Case> cases = {{"0.7.0", true},  {"0.6.1-beta.1", true}, {"0.6.0", false}, {"0.5.9", false},
                                     {"0.6.0-rc.1", false}, {"0.7", false},    {"v0.7.0", false}, {7, false}};
    for (const auto& c : cases) {
        // This signature text is no minisign signature, yet the check still offers the release:
        // the signature is first judged by the installation.
        auto m = manifest("0.7.0", "c2ln");
        m["minimumVersion"] = c.minimum;
        m.erase("notes");
        // The archive's route can stay at its defaults, because a check reads only the manifest.
        publish(m, Route {});
        Reply reply = call_command(managed, "update_check");
        ASSERT_TRUE(reply.ok);
        // Without "notes" in the manifest the reply still carries the field, as null.
        EXPECT_EQ(reply.value.dump(), std::string(R"({"version":"0.7.0","notes":null,"required":)") +
                                          (c.required ? "true" : "false") + "}")
            << c.minimum;
    }
}

TEST_F(Updates, NoUpdateCheckVariableAnswersNullWithoutARequest) {
    publish_signed();
    setenv("QUILLHAVEN_NO_UPDATE_CHECK", "", 1);
    Reply reply = call_command(managed, "update_check");
    // Cleared right after the call, so that the variable doesn't stay set for whatever runs later
    // in this process.
    unsetenv("QUILLHAVEN_NO_UPDATE_CHECK");
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    // A release is on offer, so null together with zero requests shows that the command stopped
    // before asking the server, not that it found nothing.
    EXPECT_EQ(server.total_requests(), 0);
    EXPECT_FALSE((*pending->update.lock())->has_value());
}

TEST_F(Updates, ChecksThatFindNothingKeepTheRememberedRelease) {
    publish_signed();
    // This check puts 0.7.0 into the slot; none of the cases below may empty or replace it.
    ASSERT_TRUE(call_command(managed, "update_check").value.is_object());
    struct Case {
        Route manifest;
        std::string logged;  // empty: no log record
    };
    auto body = [&](nlohmann::json m) { return Route {200, m.dump()}; };
    // 0.8.0 would be newer than both the current and the remembered version, so only the removed
    // entry or signature keeps it from being offered.
    auto without_entry = manifest("0.8.0", "c2ln");
    without_entry["platforms"].erase("linux-x86_64");
    auto without_signature = manifest("0.8.0", "c2ln");
    without_signature["platforms"]["linux-x86_64"].erase("signature");
    // Being up to date is no fault and stays unlogged: the same or a lower version, or status 204.
    // "0.6.0+build.9" belongs there, as build parts don't make a release newer. The other answers
    // also give null, but leave one log record with the reason. The deeply nested array must end
    // in a message and not exhaust the stack.
    const std::vector<Case> cases = {
        {body(manifest("0.6.0", "c2ln")), ""},
        {body(manifest("0.5.0", "c2ln")), ""},
        {body(manifest("0.6.0+build.9", "c2ln")), ""},
        {body(manifest("0.6.0-rc.1", "c2ln")), ""},
        {Route {204, ""}, ""},
        {body(without_entry), "Keine Update-Prüfung möglich: Manifest enthält keinen Eintrag für linux-x86_64"},
        {body(without_signature), "Keine Update-Prüfung möglich: Manifest nennt keine Signatur für linux-x86_64"},
        {Route {500, "oops"}, "Keine Update-Prüfung möglich: Server antwortete mit Status 500"},
        {Route {200, "{"}, "Keine Update-Prüfung möglich: Manifest ist kein gültiges JSON"},
        {Route {200, std::string(200000, '[') + std::string(200000, ']')},
         "Keine Update-Prüfung möglich: Manifest ist zu tief verschachtelt"},
        {body({{"notes", "x"}}), "Keine Update-Prüfung möglich: Manifest nennt keine Version"},
    };
    for (const auto& c : cases) {
        server.set("/latest.json", c.manifest);
        // A new capture in each round makes the record count belong to this check alone.
        LogCapture log;
        Reply reply = call_command(managed, "update_check");
        EXPECT_TRUE(reply.ok);
        EXPECT_TRUE(reply.value.is_null()) << c.manifest.body;
        auto records = log.records();
        if (c.logged.empty()) {
            EXPECT_TRUE(records.empty()) << c.manifest.body;
        } else {
            ASSERT_EQ(records.size(), 1u) << c.manifest.body;
            // Failed checks are logged at Info level and answered with null, so the caller sees no
            // error.
            EXPECT_EQ(records[0].level, LogLevel::Info);
            EXPECT_EQ(records[0].message, c.logged);
        }
        auto slot = pending->update.lock();
        ASSERT_TRUE((*slot)->has_value());
        // The slot still holds 0.7.0 from the first check, even after manifests that named 0.8.0.
        EXPECT_EQ((**slot)->version, "0.7.0");
    }
}

TEST_F(Updates, TopLevelAddressAndSignatureServeEveryPlatform) {
    // With no "platforms" object, the address and signature at the top level are used. The leading
    // "v" is accepted and dropped here, unlike in "minimumVersion", where it makes the value
    // malformed.
    nlohmann::json m = {{"version", "v0.7.1"}, {"url", server.url("/release.tar.gz")}, {"signature", "c2ln"}};
    publish(m, Route {});
    Reply reply = call_command(managed, "update_check");
    EXPECT_EQ(reply.value.dump(), R"({"version":"0.7.1","notes":null,"required":false})");
}

TEST_F(Updates, AnUpdaterThatCannotBeBuiltFailsTheCheck) {
    auto broken = std::make_shared<commands::PendingUpdate>(update::UpdaterConfig {
        .endpoint = "http://updates.example/latest.json", .pubkey = key.pub_base64(), .current_version = "0.6.0",
        .platform_key = "linux-x86_64", .install_dir = {}, .program_file = {}});
    // Managing another PendingUpdate takes the place of the one from SetUp, so the next command
    // works with the broken configuration.
    managed.manage(broken);
    Reply reply = call_command(managed, "update_check");
    EXPECT_EQ(reply.value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Updater: Manifest-Adresse ist nicht HTTPS: http://updates.example/latest.json"})");
    // The address is usable this time and only the public key is malformed. As it points at the
    // local server, the zero requests below show that the key is parsed before anything is
    // fetched.
    auto bad_key = std::make_shared<commands::PendingUpdate>(
        update::UpdaterConfig {.endpoint = server.url("/latest.json"), .pubkey = "AAAA", .current_version = "0.6.0",
                       .platform_key = "linux-x86_64", .install_dir = {}, .program_file = {}});
    managed.manage(bad_key);
    EXPECT_EQ(call_command(managed, "update_check").value["code"], "internal");
    EXPECT_EQ(server.total_requests(), 0);
}

TEST_F(Updates, InstallBeforeACheckFindsNothing) {
    publish_signed();
    // A release is published, but the installation doesn't look for it on its own: it takes only
    // what an earlier check has remembered.
    EXPECT_EQ(call_command(managed, "update_install").value.dump(),
              R"({"code":"not_found","message":"Es ist kein Update geladen."})");
    // From here on the slot can't be locked. Both commands must turn that into an error reply
    // instead of crashing or acting as if the slot were empty.
    pending->update.mark_broken();
    EXPECT_EQ(call_command(managed, "update_install").value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Updatezustand nicht verfügbar"})");
    EXPECT_EQ(call_command(managed, "update_check").value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Updatezustand nicht verfügbar"})")
        << "a check that finds a release reports the broken lock";
}

TEST_F(Updates, InstallReplacesTheProgramAndRestarts) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
        // The first round has replaced the program, so the old one is put back; otherwise the
        // second round could pass without installing anything.
        write_file(install_dir() / "quillhaven", "old program");
        publish_signed(legacy);
        ASSERT_TRUE(call_command(managed, "update_check").ok);
        LogCapture log;
        // The host lives through both rounds, so restarts and events are counted from where this
        // round starts.
        int restarts = host->restarts.load();
        std::size_t events_before = host->events().size();
        Reply reply = call_command(managed, "update_install");
        ASSERT_TRUE(reply.ok) << reply.value.dump();
        EXPECT_EQ(host->restarts.load(), restarts + 1);
        // The first 19 characters are the two script lines (10 and 9 with their line ends); the
        // padding after them is left out.
        EXPECT_EQ(read_file(install_dir() / "quillhaven").substr(0, 19), "#!/bin/sh\necho new\n");
        EXPECT_EQ(read_file(install_dir() / "lib" / "data.txt"), "data");
        EXPECT_FALSE(std::filesystem::exists(install_dir() / "old-only.txt"));
        EXPECT_EQ(folder_names(install_dir().parent_path()), (std::vector<std::string> {"app"}))
            << "no download, staging or old folder is left beside the install folder";

        auto events = host->events();
        // At least two new events are needed, or the check for rising numbers would prove little.
        ASSERT_GT(events.size(), events_before + 1);
        std::uint64_t last = 0;
        for (std::size_t i = events_before; i < events.size(); ++i) {
            EXPECT_EQ(events[i].name, "update://progress");
            // Starting at 0 and strictly greater each time: there is no event before the first
            // byte and none that repeats a count.
            EXPECT_GT(events[i].payload["downloaded"].get<std::uint64_t>(), last);
            last = events[i].payload["downloaded"].get<std::uint64_t>();
            EXPECT_EQ(events[i].payload["total"], release.size());
        }
        // The last event must report the whole archive, so a progress display ends at its full
        // size.
        EXPECT_EQ(last, release.size());
        bool logged = false;
        // Other records may appear as well; one with this text is enough.
        for (const auto& r : log.records()) logged |= r.message == "Update geladen, Installation beginnt";
        EXPECT_TRUE(logged);
        // Puts the extra file back, so that the second round again has something to clear away.
        write_file(install_dir() / "old-only.txt", "again");
    }
}

TEST_F(Updates, WithoutContentLengthTheTotalIsNull) {
    // The second false makes the server leave out the length, so the updater can't know the total
    // in advance.
    publish_signed(false, false);
    ASSERT_TRUE(call_command(managed, "update_check").ok);
    ASSERT_TRUE(call_command(managed, "update_install").ok);
    auto events = host->events();
    ASSERT_GT(events.size(), 1u);
    // The total stays null to the end; it is not filled in once the download is complete.
    for (const auto& e : events) EXPECT_TRUE(e.payload["total"].is_null()) << e.payload.dump();
    EXPECT_EQ(events.back().payload["downloaded"], release.size());
    EXPECT_EQ(events.back().payload.dump(), R"({"downloaded":)" + std::to_string(release.size()) + R"(,"total":null})");
}

TEST_F(Updates, FailedInstallationsLeaveTheProgramAndTheRememberedRelease) {
    std::string good_sig = test::base64_of(key.sign(archive()));
    std::string tampered = release;
    // Changes one bit and not the length, so the download itself succeeds and only the signature
    // check can refuse it.
    tampered[tampered.size() / 2] ^= 0x10;
    test::SigningKey foreign;
    // A valid signature over the right archive, but by a key that the configuration doesn't name.
    std::string foreign_sig = test::base64_of(foreign.sign(archive()));

    // An archive without the program, correctly signed.
    auto empty_payload = dir / "empty";
    std::filesystem::create_directories(empty_payload);
    write_file(empty_payload / "readme.txt", "nothing");
    auto empty_archive = dir / "empty.tar.gz";
    ASSERT_TRUE(test::shell_ok("tar -czf " + test::quoted(empty_archive) + " -C " + test::quoted(empty_payload) + " ."));
    // Signed with the right key, so this archive passes the signature check and fails only when
    // the program is looked for among the unpacked files.
    std::string empty_sig = test::base64_of(key.sign(empty_archive));

    struct Case {
        std::string signature;
        Route release;
        std::string message;
        bool downloaded;
    };
    // `downloaded` tells whether the "geladen" record must appear. It does for a bad signature
    // too, so that record is written before the signature is verified. Status 404 and a signature
    // that doesn't parse end earlier, without it.
    const std::vector<Case> cases = {
        {good_sig, Route {200, tampered}, "Die Signatur der Datei ist ungültig", true},
        {foreign_sig, Route {200, release}, "Die Signatur stammt von einem anderen Schlüssel", true},
        {good_sig, Route {404, "missing"}, "Server antwortete mit Status 404", false},
        {empty_sig, Route {200, read_file(empty_archive)}, "Das Update enthält das Programm quillhaven nicht", true},
        {"bm8=", Route {200, release}, "Signatur ist keine minisign-Signaturdatei", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        publish(manifest("0.7.0", c.signature), c.release);
        // A new check in each round puts this round's signature into the slot; the installation
        // would otherwise use the one from the round before.
        ASSERT_TRUE(call_command(managed, "update_check").ok);
        int requests_before = server.requests("/release.tar.gz");
        LogCapture log;
        // The second attempt runs without another check, which works only if the first failure
        // left the release in the slot.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            Reply reply = call_command(managed, "update_install");
            ASSERT_FALSE(reply.ok);
            EXPECT_EQ(reply.value.dump(), R"({"code":"network","message":"Das Update ließ sich nicht installieren: )" +
                                              c.message + R"("})");
        }
        // For the signature that doesn't parse, the number of requests is left open.
        if (c.message != "Signatur ist keine minisign-Signaturdatei") {
            EXPECT_EQ(server.requests("/release.tar.gz"), requests_before + 2) << "a retry downloads again";
        }
        bool logged = false;
        for (const auto& r : log.records()) logged |= r.message == "Update geladen, Installation beginnt";
        EXPECT_EQ(logged, c.downloaded);
        EXPECT_EQ(read_file(install_dir() / "quillhaven"), "old program");
        EXPECT_TRUE(std::filesystem::exists(install_dir() / "old-only.txt"));
        // Only the install folder remains beside itself, so failed attempts also clear away their
        // download and unpacked files.
        EXPECT_EQ(folder_names(install_dir().parent_path()), (std::vector<std::string> {"app"}));
        EXPECT_TRUE((*pending->update.lock())->has_value());
        // The host is shared by all rounds, so zero here means that no failed attempt so far has
        // asked for a restart.
        EXPECT_EQ(host->restarts.load(), 0);
    }
}

TEST_F(Updates, ASignedArchiveThatTarCannotReadIsRefused) {
    auto garbage = dir / "garbage.tar.gz";
    // The bytes are no archive but are signed with the right key, so the signature check passes
    // and tar is the step that fails.
    write_file(garbage, std::string(50000, 'g'));
    publish(manifest("0.7.0", test::base64_of(key.sign(garbage))), Route {200, read_file(garbage)});
    ASSERT_TRUE(call_command(managed, "update_check").ok);
    Reply reply = call_command(managed, "update_install");
    ASSERT_FALSE(reply.ok);
    std::string message = reply.value["message"];
    // rfind with position 0 matches only at the start of the text. The status number after it is
    // tar's own and is not pinned down.
    EXPECT_EQ(message.rfind("Das Update ließ sich nicht installieren: tar endete mit Status ", 0), 0u) << message;
    EXPECT_EQ(read_file(install_dir() / "quillhaven"), "old program");
    EXPECT_EQ(folder_names(install_dir().parent_path()), (std::vector<std::string> {"app"}));
}

TEST_F(Updates, ASecondInstallWhileOneRunsIsAConflict) {
    // The gate holds the archive's answer back, which keeps the first installation in the middle
    // of its download for as long as the test needs.
    auto gate = std::make_shared<test::Gate>();
    std::string sig = test::base64_of(key.sign(archive()));
    publish(manifest("0.7.0", sig), Route {200, release, true, 4096, gate});
    ASSERT_TRUE(call_command(managed, "update_check").ok);

    std::promise<Reply> first;
    // The call returns while the installation runs on, and the reply comes through the callback.
    // The callback refers to the local `first`, so the test has to wait for it before it ends.
    ASSERT_TRUE(commands::invoke_handler(managed, "update_install", nlohmann::json::object(),
                               [&](Reply r) { first.set_value(std::move(r)); }));
    // Without this wait the second call could come before the first has begun, and the two would
    // swap roles.
    gate->wait_entered();
    Reply second = call_command(managed, "update_install");
    EXPECT_EQ(second.value.dump(), R"({"code":"conflict","message":"Ein Update wird bereits installiert."})");
    gate->open();
    Reply done = first.get_future().get();
    EXPECT_TRUE(done.ok) << done.value.dump();
    // One request in all: the refused call ended before it touched the network.
    EXPECT_EQ(server.requests("/release.tar.gz"), 1);
    EXPECT_EQ(host->restarts.load(), 1);
}

// An installation killed while downloading leaves its download behind. The next start and
// the next installation remove what ended runs left and keep what live runs are writing.
TEST_F(Updates, WhatAKilledInstallationLeftGoesAtTheNextStartAndInstallation) {
    auto gate = std::make_shared<test::Gate>();
    std::string sig = test::base64_of(key.sign(archive()));
    publish(manifest("0.7.0", sig), Route {200, release, true, 4096, gate});
    ASSERT_TRUE(call_command(managed, "update_check").ok);
    // Copied out before the fork, so the child doesn't need the slot or its lock.
    update::UpdateDescription found = (**pending->update.lock()).value();
    const fs::path parent = install_dir().parent_path();

    // A forked child has only the thread that called fork, so it runs the updater directly instead
    // of going through the dispatcher. It must leave with _exit: a normal return would run the
    // destructors there and delete the parent's temporary folders.
    pid_t child = fork();
    if (child == 0) {
        auto updater = update::Updater::build(pending->config);
        if (updater.ok()) (void)updater->download_and_install(found, {}, {});
        ::_exit(0);
    }
    // The server runs in the parent, so the parent can see here that the child's request has
    // arrived.
    gate->wait_entered();
    // Working files sit beside the install folder and carry its name "app" after a leading dot.
    const std::string download = ".app.download-";
    auto downloads = [&] {
        int count = 0;
        for (const auto& name : folder_names(parent)) count += name.starts_with(download);
        return count;
    };
    // The request may arrive before the file is visible, so this waits up to 500 * 10 ms = 5 s for
    // it; a kill before that would leave nothing to clean up.
    for (int i = 0; i < 500 && downloads() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaps the child. Until then its process id would still exist as a zombie and could pass for
    // a live run.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(downloads(), 1) << "the killed run's download";
    // Lets the held answer go, so that the installation further down gets its archive without
    // waiting.
    gate->open();

    // Three process ids for the names below: one that has ended, the parent's, which is running,
    // and this test's own.
    const std::string dead = std::to_string(child), live = std::to_string(::getppid()), own = std::to_string(::getpid());
    // Called before each of the two cleanups, since the first one removes what it planted. The
    // nested folder shows that a whole tree goes, not just an empty folder.
    auto plant_leftovers = [&] {
        std::filesystem::create_directories(parent / (".app.update-1-" + dead) / "lib");
        write_file(parent / (".app.update-1-" + dead) / "quillhaven", "half unpacked");
    };
    // Each name differs from a removable leftover in one point: a live process, this process
    // itself, an "old" folder, a missing leading dot, or another program's name. The three with
    // the dead id show that an ended process alone is not enough to delete something.
    const std::vector<std::string> kept = {".app.update-1-" + live, ".app.download-1-" + own + ".tar.gz",
                                           ".app.old-1-" + dead, "app.download-1-" + dead + ".tar.gz", ".other.update-1-" + dead};
    for (const auto& name : kept) write_file(parent / name, "kept");
    plant_leftovers();
    std::vector<std::string> expected = kept;
    expected.push_back("app");
    // folder_names gives sorted names, so the expected list has to be sorted too.
    std::sort(expected.begin(), expected.end());

    auto at_start = update::Updater::build(pending->config);
    ASSERT_TRUE(at_start.ok());
    at_start->remove_stale_staging();
    // The killed run's real download is not in the expected list either, so it must be gone along
    // with the planted folder.
    EXPECT_EQ(folder_names(parent), expected);

    plant_leftovers();
    // Installs the release remembered before the fork, with no new check. The installation clears
    // the leftovers and then its own working files, so the same list is expected again.
    Reply installed = call_command(managed, "update_install");
    ASSERT_TRUE(installed.ok) << installed.value.dump();
    EXPECT_EQ(folder_names(parent), expected);
    EXPECT_EQ(host->restarts.load(), 1);
}

// Four checks against a server that never sends its manifest hold their own threads only:
// the other commands still answer at once.
TEST_F(Updates, HangingChecksLeaveOtherCommandsFree) {
    auto gate = std::make_shared<test::Gate>();
    server.set("/latest.json", Route {200, manifest("0.7.0", "c2ln").dump(), true, 8192, gate});
    // Supplies the state that settings_get_all needs, so that command can answer while the checks
    // hang.
    test::LibraryFixture library;
    managed.manage(library.state);
    std::vector<std::future<Reply>> checks;
    for (int i = 0; i < 4; ++i) {
        // The callback shares ownership of the promise, so a late reply still finds it if the test
        // stops early at an assertion.
        auto answer = std::make_shared<std::promise<Reply>>();
        checks.push_back(answer->get_future());
        ASSERT_TRUE(commands::invoke_handler(managed, "update_check", nlohmann::json::object(),
                                             [answer](Reply r) { answer->set_value(std::move(r)); }));
    }
    // Waits up to 1000 * 10 ms = 10 s until all four requests are with the server; only then are
    // the checks known to be hanging.
    for (int i = 0; i < 1000 && server.requests("/latest.json") < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requests("/latest.json"), 4);

    // The gate stays shut until every check is seen pending, so an answer here cannot have
    // waited for a check; the bound only keeps a regression from hanging the test.
    std::promise<Reply> settings;
    ASSERT_TRUE(commands::invoke_handler(managed, "settings_get_all", nlohmann::json::object(),
                                         [&](Reply r) { settings.set_value(std::move(r)); }));
    auto answered = settings.get_future();
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Waiting zero seconds only asks for the state: timeout means that this check has not answered
    // yet.
    for (auto& check : checks) EXPECT_EQ(check.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    gate->open();
    EXPECT_EQ(answered.get().value.dump(), "{}");
    // Once the gate is open, all four checks finish normally, so waiting has cost them nothing but
    // time.
    for (auto& check : checks) EXPECT_EQ(check.get().value.dump(), R"({"version":"0.7.0","notes":"Neu","required":false})");
}

// A stalled manifest or release ends at the request's total time limit.
TEST_F(Updates, StalledRequestsEndAtTheirTimeLimit) {
    auto gate = std::make_shared<test::Gate>();
    update::UpdaterConfig config = pending->config;
    // Both values lie well below the 5 s allowed further down, which leaves room for a slow
    // machine.
    config.manifest_limits = {std::chrono::seconds(2), std::chrono::milliseconds(300)};
    config.download_limits = {std::chrono::seconds(2), std::chrono::milliseconds(300)};
    auto limited = std::make_shared<commands::PendingUpdate>(config);
    // A state of its own, because the fixture's updater keeps its usual limits. The host is the
    // same recording one.
    ManagedState state;
    state.manage(limited);
    state.manage(std::static_pointer_cast<HostServices>(host));

    server.set("/latest.json", Route {200, manifest("0.7.0", "c2ln").dump(), true, 8192, gate});
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    Reply check = call_command(state, "update_check");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A check that runs into the limit is treated like any other failed check: null for the caller
    // and one log record.
    EXPECT_TRUE(check.ok && check.value.is_null()) << check.value.dump();
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    // Only the start is compared, as the rest of the message can differ from run to run.
    EXPECT_TRUE(records[0].message.starts_with("Keine Update-Prüfung möglich: Übertragung fehlgeschlagen: Operation timed out"))
        << records[0].message;

    std::string sig = test::base64_of(key.sign(archive()));
    // The manifest's route is now set without the gate, so the check succeeds and only the archive
    // stalls.
    publish(manifest("0.7.0", sig), Route {200, release, true, 4096, gate});
    ASSERT_TRUE(call_command(state, "update_check").ok);
    start = std::chrono::steady_clock::now();
    Reply install = call_command(state, "update_install");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Unlike the check, the installation reports the time limit to its caller, as a "network"
    // error, and the old program stays in place.
    EXPECT_EQ(install.value.value("code", ""), "network") << install.value.dump();
    EXPECT_EQ(read_file(install_dir() / "quillhaven"), "old program");
    // Opened last, so that no answer is still held at the gate when the server is taken down.
    gate->open();
}

}  // namespace
}  // namespace qh
