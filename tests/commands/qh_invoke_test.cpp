// The qh-invoke tool as a real process: replies on stdout, exit status, persistence across
// processes, and its refusal to run without an explicit library folder.
#include <sqlite3.h>

#include <chrono>
#include <memory>

#include "command_fixture.hpp"
#include "lib/utf8.hpp"
#include "support/hostile_arguments.hpp"
#include "support/qh_invoke.hpp"
#include "storage/held_file.hpp"
#include "storage/legacy.hpp"

namespace qh {
namespace {

using Outcome = test::ToolRun;
using test::qh_invoke;

// Runs the tool as a separate process for each call and checks its exit status and the JSON on its
// output. Status 0 is a reply, 1 an error answered by a command or the dispatcher, and 2 a call
// the tool could not accept at all. Calls within a test share one library folder, which is how
// persistence, unchanged files and locking between processes are observed. The folder lies in a
// temporary directory of the fixture.
class QhInvoke : public ::testing::Test {
protected:
    test::TempDir dir {"qh-invoke"};
    std::filesystem::path library() const { return dir / "library"; }
};

TEST_F(QhInvoke, RepliesAndPersistsAcrossProcesses) {
    Outcome set = qh_invoke(R"(settings_set '{"key":"a.b","value":{"y":[1,2],"x":"ä"}}')", library());
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out, "null\n");
    Outcome get = qh_invoke("settings_get_all", library());
    EXPECT_EQ(get.status, 0);
    // The object went in with y before x and comes back in key order, so the text does not depend
    // on how the caller wrote it.
    EXPECT_EQ(get.out, "{\"a.b\":{\"x\":\"ä\",\"y\":[1,2]}}\n");
    Outcome info = qh_invoke("app_info", library());
    EXPECT_EQ(info.status, 0);
    auto reply = nlohmann::json::parse(info.out);
    EXPECT_EQ(reply["libraryDir"], library().string());
    EXPECT_EQ(reply["legacyLibraryPending"], false);
    // A dash in place of the arguments makes the tool read them from standard input.
    Outcome from_stdin = qh_invoke("settings_set -", library(), R"({"key":"k","value":true})");
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(qh_invoke("settings_get_all", library()).out, "{\"a.b\":{\"x\":\"ä\",\"y\":[1,2]},\"k\":true}\n");
}

TEST_F(QhInvoke, ErrorsAndRefusalsExitWithOne) {
    struct Case {
        std::string args;
        std::string out;
    };
    // Errors are printed on standard output as well: a plain JSON string for an unknown command or
    // a missing key, an object with code and message for a failure inside the command.
    const std::vector<Case> cases = {
        {"App_info", "\"Command App_info not found\"\n"},
        {R"(settings_set '{"key":"a"}')", "\"command settings_set missing required key value\"\n"},
        {R"(settings_set '{"key":"a b","value":1}')",
         "{\"code\":\"invalid_input\",\"message\":\"Ungültiger Einstellungsschlüssel: a b\"}\n"},
        {"update_install", "{\"code\":\"not_found\",\"message\":\"Es ist kein Update geladen.\"}\n"},
    };
    for (const auto& c : cases) {
        Outcome run = qh_invoke(c.args, library());
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
    }
}

TEST_F(QhInvoke, UsageProblemsExitWithTwo) {
    EXPECT_EQ(qh_invoke("app_info", {}).status, 2) << "never the user's own library";
    EXPECT_EQ(qh_invoke("", library()).status, 2);
    // Valid JSON is not enough, the arguments have to be an object; the next call is not JSON at
    // all.
    EXPECT_EQ(qh_invoke("settings_set '[1]'", library()).status, 2);
    EXPECT_EQ(qh_invoke("settings_set '{'", library()).status, 2);
    // XDG_DATA_HOME has to be set for the test run, since a path cannot be built from a null
    // pointer.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "net.quillhaven.desktop"));
}

// A document whose text is no JSON because of a stray "ä": the parser's fault quotes the first
// byte of that character. The tool prints the error whole and readable instead of aborting.
TEST_F(QhInvoke, PrintsAParseErrorThatQuotedACutCharacter) {
    for (const std::string content : {"{\"a\":ä}", "ä", "[1,€]"}) {
        // The broken text travels as a string value, so the outer input is valid JSON and only the
        // command's own check of contentJson fails.
        nlohmann::json document {{"key", "film"}, {"title", "T"}, {"contentJson", content}, {"contentVersion", 1},
                                 {"summary", {{"sceneCount", 0}, {"wordCount", 0}, {"pageEstimate", 0}, {"characterCount", 0}}}};
        nlohmann::json input {{"input", {{"title", "T"}, {"kind", "feature"}, {"logline", ""}, {"documents", {document}},
                                          {"structure", {{"type", "film"}, {"documentKey", "film"}}}}}};
        Outcome run = qh_invoke("project_create -", library(), input.dump());
        EXPECT_EQ(run.status, 1) << content << ": " << run.err;
        // With exceptions switched off, unreadable output gives a discarded value, which the next
        // line turns into a failure showing the raw output.
        auto reply = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << content << ": " << run.out << run.err;
        EXPECT_EQ(reply.value("code", ""), "invalid_input") << run.out;
        const std::string message = reply.value("message", "");
        EXPECT_TRUE(message.starts_with("Ungültiger Dokumentinhalt (kein JSON): ")) << message;
        // A lone first byte of "ä" left in the message would make it invalid UTF-8, which the JSON
        // library by default refuses to dump with an exception.
        EXPECT_TRUE(is_valid_utf8(message)) << message;
    }
}

TEST_F(QhInvoke, HostileArgumentsAreRefusedAtOnceAndChangeNoFile) {
    // Creates the library's files first, so that the snapshot below is of a complete folder and a
    // later difference comes from a refused call.
    ASSERT_EQ(qh_invoke("settings_get_all", library()).status, 0);
    const auto before = test::folder_contents(library());
    for (const auto& c : test::hostile_calls()) {
        auto start = std::chrono::steady_clock::now();
        // Standard input spares the arguments any shell quoting and the length limit of a command
        // line.
        Outcome run = qh_invoke(c.command + " -", library(), c.args);
        // The measured time includes starting the process.
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::refusal_time_limit) << c.name;
        switch (c.refusal) {
        case test::Refusal::Code: {
            EXPECT_EQ(run.status, 1) << c.name;
            auto reply = nlohmann::json::parse(run.out, nullptr, false);
            // value() throws on anything but an object, so the type is checked first; the output
            // is cut to 200 bytes to keep a failure readable.
            EXPECT_TRUE(reply.is_object() && reply.value("code", "") == c.code) << c.name << ": " << run.out.substr(0, 200);
            break;
        }
        case test::Refusal::Text:
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_TRUE(nlohmann::json::parse(run.out, nullptr, false).is_string()) << c.name << ": " << run.out.substr(0, 200);
            break;
        // These arguments fail before any command is chosen to answer them, hence the usage status
        // 2 and no look at the reply.
        case test::Refusal::Unparsed:
            EXPECT_EQ(run.status, 2) << c.name << ": " << run.out.substr(0, 200);
            break;
        }
        // Compared after each call, so that a change is blamed on the call that made it.
        EXPECT_EQ(test::folder_contents(library()), before) << c.name;
    }
}

// A program started on a full disk keeps the library index locked for itself while it runs
// (here: a window's folder lock and an index connection in exclusive locking mode). The tool
// beside it is refused with the reason instead of waiting for the lock and failing then.
TEST_F(QhInvoke, RefusedBesideAWindowThatHoldsTheLibraryAlone) {
    // Lets the tool create the folder and library.db, which the lock file and the connection below
    // need.
    ASSERT_EQ(qh_invoke("library_list_projects", library()).status, 0);
    // Held through a pointer so that the lock can be released in the middle of the test.
    auto window = std::make_unique<storage::LockFile>(library() / storage::library_lock_name);
    ASSERT_TRUE(window->held());
    sqlite3* index = nullptr;
    ASSERT_EQ(sqlite3_open((library() / "library.db").c_str(), &index), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(index, "PRAGMA locking_mode = EXCLUSIVE; SELECT COUNT(*) FROM sqlite_master;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    Outcome refused = qh_invoke("library_list_projects", library());
    EXPECT_EQ(refused.status, 1) << refused.err;
    auto reply = nlohmann::json::parse(refused.out, nullptr, false);
    EXPECT_EQ(reply.value("code", ""), "conflict") << refused.out;
    EXPECT_EQ(reply.value("message", ""),
              "Die Bibliothek ist gesperrt: Ein anderes Quillhaven-Fenster hat sie geöffnet, als der Speicherplatz "
              "auf diesem Gerät voll war, und hält sie für sich, bis es geschlossen wird. Gib Platz frei, schließe "
              "das Fenster und versuch es dann noch einmal.");

    // A window that shares the index (the usual case) leaves the tool working beside it.
    sqlite3_close(index);
    // The folder lock is still held here and only the index connection is closed, so the folder
    // lock by itself does not cause the refusal.
    Outcome beside = qh_invoke("library_list_projects", library());
    EXPECT_EQ(beside.status, 0) << beside.out << beside.err;
    window.reset();
    EXPECT_EQ(qh_invoke("library_list_projects", library()).status, 0);
}

}  // namespace
}  // namespace qh
