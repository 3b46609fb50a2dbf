// Test helpers for the command layer: a captured log, a real library index
// in a temporary folder, and calls through the real dispatcher that wait for their answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"
#include "storage/migrations.hpp"
#include "support/recording_host.hpp"
#include "support/temp_dir.hpp"
#include "support/library_builder.hpp"
#include "support/log_capture.hpp"

namespace qh::test {

// Calls `name` through `table` and waits for the answer; a call that is not handled answers
// as the transport does ("Command … not found").
inline Reply call_command(const commands::CommandTable& table, ManagedState& managed, const std::string& name,
                          nlohmann::json args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    bool handled = commands::dispatch_call(table, managed, name, std::move(args), [promise, answers](Reply reply) {
        if (answers->fetch_add(1) == 0) promise->set_value(std::move(reply));
        else ADD_FAILURE() << "a second answer for one call";
    });
    if (!handled) return Reply {false, nlohmann::ordered_json(commands::command_not_found_text(name))};
    return future.get();
}

inline Reply call_command(ManagedState& managed, const std::string& name,
                          nlohmann::json args = nlohmann::json::object()) {
    return call_command(commands::command_table(), managed, name, std::move(args));
}

// A library folder with a migrated library index, as AppState.
class LibraryFixture {
public:
    explicit LibraryFixture(std::filesystem::path library_dir = {}) {
        if (library_dir.empty()) library_dir = m_dir.path() / "library";
        std::filesystem::create_directories(library_dir / "backups");
        m_db = state::library_paths(library_dir).database_file;
        state = make_library_state(library_dir);
    }

    const std::filesystem::path& database() const { return m_db; }

    TempDir m_dir {"qh-commands"};
    std::filesystem::path m_db;
    std::shared_ptr<state::AppState> state;
};

}  // namespace qh::test
