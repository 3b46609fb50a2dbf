// Two processes on one library, the second one the real command-line tool: a start during a
// creation leaves the file being written alone, and a save that loses against the other
// process gets the revision conflict instead of a locked database.
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "branding/branding.hpp"
#include "commands/project.hpp"
#include "library_fixture.hpp"
#include "storage/connection.hpp"
#include "storage/migrations.hpp"
#include "storage/project/create.hpp"

namespace qh {
namespace {

// status stays -1 when the shell could not be started or did not exit normally, so a test that
// expects 0 or 1 fails then too.
struct ToolRun {
    int status {-1};
    std::string out;
    std::string err;
};

// qh-invoke `command` with the argument object `args` against `library`.
ToolRun qh_invoke(const std::filesystem::path& library, const std::string& command, const std::string& args) {
    // Arguments and error output go through files: the JSON's quotes never meet the shell, and
    // only standard output has to be drained from a pipe.
    test::TempDir dir("qh-second-process");
    test::write_file(dir / "in", args);
    // env sets the variable for the child alone; the environment of the test process stays as it
    // is.
    std::string line = "env SCREENPLAY_LIBRARY_DIR='" + library.string() + "' '" QH_BINARY_DIR "/qh-invoke' " + command +
                       " - < '" + (dir / "in").string() + "' 2>'" + (dir / "err").string() + "'";
    ToolRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    // pclose waits for the shell to end and returns a wait status, not the exit code. The error
    // file is read only after that, when nothing more is written to it.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test::read_file(dir / "err");
    return run;
}

// The test library's index as the program's own, so that the tool opens it.
void mark_as_library(test::TestLibrary& lib) {
    // A failed ASSERT only leaves this helper, not the test that called it.
    auto index = state::lock_library(*lib.state);
    ASSERT_TRUE(index.ok());
    ASSERT_TRUE(storage::write_application_id(**index, storage::library_application_id).ok());
}

// The key "main" ties the structure to its document, so both places must name the same one.
nlohmann::json film_input(const std::string& title) {
    return {{"title", title}, {"kind", "feature"}, {"logline", ""}, {"documents", {test::new_document("main", title)}},
            {"structure", {{"type", "film"}, {"documentKey", "main"}}}};
}

TEST(TwoProcesses, AStartDuringACreationLeavesTheNewFileAlone) {
    test::TestLibrary lib;
    mark_as_library(lib);
    const auto library = lib.state->paths.library_dir;
    auto input = commands::read_create_project_input(film_input("Parallel"));
    ASSERT_TRUE(input.ok());
    storage::ProjectFileOps ops = storage::system_project_file_ops();
    std::vector<std::string> during;
    ToolRun second;
    // The hook runs inside create_project, before the commit. What it lists and what the tool sees
    // is therefore the creation half done; the empty result lets it go on.
    ops.before_commit = [&](storage::Connection&) -> VoidResult {
        for (const auto& entry : std::filesystem::directory_iterator(lib.state->paths.projects_dir))
            during.push_back(entry.path().filename().string());
        second = qh_invoke(library, "library_list_projects", "{}");
        return {};
    };
    auto created = storage::create_project(*lib.state, *input, ops);
    ASSERT_TRUE(created.ok()) << debug_app_error(created.error());
    // An empty list would let the loop below pass without a check, and during[0] would not exist.
    ASSERT_FALSE(during.empty());
    for (const auto& name : during) EXPECT_NE(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_EQ(second.status, 0) << second.err;
    // The uncommitted project is not listed, and the exit code 0 above shows that the creation
    // under way does not make the tool fail.
    EXPECT_EQ(second.out, "[]\n");
    const auto file = lib.state->paths.projects_dir / (created->id + "." + branding::load_branding().project_extension);
    EXPECT_TRUE(std::filesystem::exists(file));
    // The name seen in the hook is gone: the finished file stands under the project's id and the
    // extension instead.
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.projects_dir / during[0]));

    ToolRun listed = qh_invoke(library, "library_list_projects", "{}");
    // With exceptions off, bad output parses to a discarded value, which is no array, so the
    // assertion fails and prints the output.
    auto projects = nlohmann::json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(projects.is_array() && projects.size() == 1) << listed.out;
    EXPECT_EQ(projects[0]["id"], created->id);
}

// The other process holds the write lock while it stores revision 2; the tool's save against
// revision 1 waits for it and then loses with the conflict.
TEST(TwoProcesses, ALosingSaveGetsTheRevisionConflict) {
    test::TestLibrary lib;
    mark_as_library(lib);
    auto film = lib.create_film("Zwei");
    const std::string project_id = film["id"], document_id = film["primaryDocumentId"];
    // The test itself plays the other process, through a connection of its own to the same project
    // file.
    auto other = storage::open_connection(lib.file_of(project_id).string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(other.ok());
    // BEGIN IMMEDIATE takes the write lock at once. Revision goes from 1 to 2, but other
    // connections see that only after the COMMIT below.
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; UPDATE documents SET revision = revision + 1 WHERE id = '" + document_id + "';").ok());

    nlohmann::json save = {{"input",
                            {{"projectId", project_id}, {"documentId", document_id}, {"baseRevision", 1},
                             {"contentJson", R"({"type":"doc","content":[]})"}, {"contentVersion", 1},
                             {"summary", {{"sceneCount", 0}, {"wordCount", 0}, {"pageEstimate", 0}, {"characterCount", 0}}},
                             {"autoSnapshotIntervalMs", 0}}}};
    ToolRun saved;
    // qh_invoke blocks until the tool has ended, and the tool waits for the lock held here. On one
    // thread the COMMIT would never be reached.
    std::thread tool([&] { saved = qh_invoke(lib.state->paths.library_dir, "document_save", save.dump()); });
    // Time for the tool to start and meet the lock. A slower tool finds revision 2 already
    // committed and gets the same conflict.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(other->exec("COMMIT").ok());
    tool.join();

    EXPECT_EQ(saved.status, 1) << saved.err;
    auto reply = nlohmann::json::parse(saved.out, nullptr, false);
    EXPECT_EQ(reply.value("code", ""), "revision_conflict") << saved.out;
    // Only the update made here counted; a save that went through would have changed the stored
    // revision.
    EXPECT_EQ(lib.query(project_id, "SELECT revision FROM documents WHERE id = '" + document_id + "'"), "2");
}

}  // namespace
}  // namespace qh
