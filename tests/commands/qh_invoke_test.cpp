// The qh-invoke tool as a real process: replies on stdout, exit status, persistence across
// processes, and its refusal to run without an explicit library folder.
#include <sys/wait.h>

#include <cstdio>

#include <chrono>

#include "command_fixture.hpp"
#include "support/hostile_arguments.hpp"

namespace qh {
namespace {

struct Outcome {
    int status {-1};
    std::string out;
};

// Runs qh-invoke with `args` (already shell-quoted) and the library folder `library`
// (none: the variable is removed), feeding `input` on standard input.
Outcome qh_invoke(const std::string& args, const std::filesystem::path& library, const std::string& input = "") {
    test::TempDir dir("qh-invoke-run");
    test::write_file(dir / "in", input);
    std::string env = library.empty() ? "env -u SCREENPLAY_LIBRARY_DIR " : "env SCREENPLAY_LIBRARY_DIR='" + library.string() + "' ";
    std::string command = env + "'" QH_BINARY_DIR "/qh-invoke' " + args + " < '" + (dir / "in").string() + "' 2>'" +
                          (dir / "err").string() + "'";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
    EXPECT_EQ(get.out, "{\"a.b\":{\"x\":\"ä\",\"y\":[1,2]}}\n");
    Outcome info = qh_invoke("app_info", library());
    EXPECT_EQ(info.status, 0);
    auto reply = nlohmann::json::parse(info.out);
    EXPECT_EQ(reply["libraryDir"], library().string());
    EXPECT_EQ(reply["legacyLibraryPending"], false);
    Outcome from_stdin = qh_invoke("settings_set -", library(), R"({"key":"k","value":true})");
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(qh_invoke("settings_get_all", library()).out, "{\"a.b\":{\"x\":\"ä\",\"y\":[1,2]},\"k\":true}\n");
}

TEST_F(QhInvoke, ErrorsAndRefusalsExitWithOne) {
    struct Case {
        std::string args;
        std::string out;
    };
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
    EXPECT_EQ(qh_invoke("settings_set '[1]'", library()).status, 2);
    EXPECT_EQ(qh_invoke("settings_set '{'", library()).status, 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "net.quillhaven.desktop"));
}

TEST_F(QhInvoke, HostileArgumentsAreRefusedAtOnceAndChangeNoFile) {
    ASSERT_EQ(qh_invoke("settings_get_all", library()).status, 0);
    const auto before = test::folder_contents(library());
    for (const auto& c : test::hostile_calls()) {
        auto start = std::chrono::steady_clock::now();
        Outcome run = qh_invoke(c.command + " -", library(), c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, test::refusal_time_limit) << c.name;
        switch (c.refusal) {
        case test::Refusal::Code: {
            EXPECT_EQ(run.status, 1) << c.name;
            auto reply = nlohmann::json::parse(run.out, nullptr, false);
            EXPECT_TRUE(reply.is_object() && reply.value("code", "") == c.code) << c.name << ": " << run.out.substr(0, 200);
            break;
        }
        case test::Refusal::Text:
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_TRUE(nlohmann::json::parse(run.out, nullptr, false).is_string()) << c.name << ": " << run.out.substr(0, 200);
            break;
        case test::Refusal::Unparsed:
            EXPECT_EQ(run.status, 2) << c.name << ": " << run.out.substr(0, 200);
            break;
        }
        EXPECT_EQ(test::folder_contents(library()), before) << c.name;
    }
}

}  // namespace
}  // namespace qh
