// A signed-in library with one linked film and a loopback service, for the cloud command tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "account/account_fixture.hpp"
#include "account/profile.hpp"
#include "account/session.hpp"
#include "storage/project_files.hpp"
#include "support/library_builder.hpp"
#include "support/loopback_server.hpp"

namespace qh::test {

// Gives a test a library signed in as account_id, a film linked to that account and a loopback
// server to answer the requests. SetUp() builds these in order of dependence; exec() and link()
// then change rows in the film's project file without going through a cloud command. Because the
// film starts out linked, tests of a first upload delete the link themselves.
inline constexpr const char* account_id = "acc-1";
inline constexpr const char* http_target = "app_lib::account::http";
inline constexpr const char* cloud_target = "app_lib::cloud";

class CloudCommands : public ::testing::Test {
protected:
    void SetUp() override {
        state.reset();
        env.reset();  // its end uninstalls the store: never after the next one is made
        env = std::make_unique<test::AccountEnv>(store, server.url(""));
        state = test::make_library_state(env->library.path());
        ASSERT_TRUE(account::store_session_token("tok-1").ok());
        ASSERT_TRUE(account::write_account_file(env->library.path(), {account_id, "Autorin", "a@example.org"}).ok());
        pid = test::create_film(*state)["id"];
        link(account_id);
    }

    std::filesystem::path file() {
        auto handle = storage::open_project(*state, pid);
        return state->paths.projects_dir / (*handle)->file_name;
    }
    // A failed ASSERT ends just this helper; the test itself goes on and is reported as failed.
    void exec(const std::string& sql) {
        auto handle = storage::open_project(*state, pid);
        ASSERT_TRUE(handle.ok());
        auto conn = storage::lock_project(**handle);
        ASSERT_TRUE(conn.ok());
        auto r = (*conn)->exec(sql);
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message();
    }
    // The row has the fixed id 1, hence the delete before the insert. The owner in the library row
    // is not touched.
    void link(const std::string& owner) {
        exec("DELETE FROM cloud_link; INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, '" + owner + "', 5)");
    }
    std::string team_path() { return "/api/projects/" + pid + "/team"; }

    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    test::LoopbackServer server;
    // Declared between server and state, so destruction in reverse order ends state first, as
    // SetUp() does.
    std::unique_ptr<test::AccountEnv> env;
    std::shared_ptr<state::AppState> state;
    std::string pid;
};

}  // namespace qh::test
