// Calls that arrive while the setup hook still runs: those that need the library wait at the
// start gate and are answered from the real library once it is in, in the order they came;
// the others are answered at once.
#include <chrono>
#include <future>
#include <thread>

#include "command_fixture.hpp"
#include "lib/start_gate.hpp"

namespace qh {
namespace {

using namespace std::chrono_literals;

// Answers of calls made without waiting, in the order they arrive.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Reply>> got;

    Responder for_call(std::string label) {
        return [this, label = std::move(label)](Reply reply) {
            std::lock_guard lock(mutex);
            got.emplace_back(label, std::move(reply));
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return got.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return got.size();
    }
};

TEST(StartGate, LibraryCallsWaitForTheSetupAndAreAnsweredFromTheLibraryAfterIt) {
    test::LibraryFixture library;
    {
        // What an earlier run stored.
        ManagedState earlier;
        earlier.manage<state::AppState>(library.state);
        ASSERT_TRUE(test::call_command(earlier, "settings_set", {{"key", "ui.theme"}, {"value", "dark"}}).ok);
    }
    ManagedState managed;
    auto gate = std::make_shared<StartGate>();
    managed.manage<StartGate>(gate);
    Answers answers;

    // Before the setup has ended: a read, a write, and a call that needs no library.
    ASSERT_TRUE(commands::invoke_handler(managed, "settings_get_all", nlohmann::json::object(),
                                         answers.for_call("get")));
    ASSERT_TRUE(commands::invoke_handler(managed, "settings_set", {{"key", "ui.zoom"}, {"value", 1.5}},
                                         answers.for_call("set")));
    ASSERT_TRUE(commands::invoke_handler(managed, "cloud_info", nlohmann::json::object(), answers.for_call("cloud")));
    ASSERT_TRUE(answers.wait_for(1));
    std::this_thread::sleep_for(50ms);  // room for a held call that wrongly went on
    {
        std::lock_guard lock(answers.mutex);
        ASSERT_EQ(answers.got.size(), 1u);
        EXPECT_EQ(answers.got[0].first, "cloud");
        EXPECT_TRUE(answers.got[0].second.ok);
    }

    // The setup puts the library in, then the host opens the gate.
    managed.manage<state::AppState>(library.state);
    gate->open();
    ASSERT_TRUE(answers.wait_for(3));
    {
        std::lock_guard lock(answers.mutex);
        std::map<std::string, Reply> by_label(answers.got.begin(), answers.got.end());
        ASSERT_TRUE(by_label["get"].ok) << by_label["get"].value.dump();
        ASSERT_TRUE(by_label["set"].ok) << by_label["set"].value.dump();
        EXPECT_EQ(by_label["get"].value["ui.theme"], "dark");
    }
    Reply after = test::call_command(managed, "settings_get_all");
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.value, nlohmann::ordered_json({{"ui.theme", "dark"}, {"ui.zoom", 1.5}}));
}

TEST(StartGate, AnOpenGateAndNoGateLetCallsThroughAtOnce) {
    test::LibraryFixture library;
    for (bool with_gate : {false, true}) {
        SCOPED_TRACE(with_gate ? "open gate" : "no gate");
        ManagedState managed;
        managed.manage<state::AppState>(library.state);
        if (with_gate) {
            auto gate = std::make_shared<StartGate>();
            gate->open();
            managed.manage<StartGate>(gate);
        }
        Reply reply = test::call_command(managed, "settings_get_all");
        EXPECT_TRUE(reply.ok) << reply.value.dump();
    }
    // Without a gate a missing library is refused as before instead of waiting.
    ManagedState bare;
    Reply refused = test::call_command(bare, "settings_get_all");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, nlohmann::ordered_json(commands::state_not_managed_text("state", "settings_get_all")));
}

TEST(StartGate, HeldJobsRunInArrivalOrderAlsoWhenMoreArriveWhileTheyRun) {
    StartGate gate;
    std::vector<int> order;
    gate.run_or_hold([&] {
        order.push_back(1);
        // A call that arrives while the held ones run queues behind them.
        gate.run_or_hold([&] { order.push_back(3); });
    });
    gate.run_or_hold([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(gate.is_open());
    gate.open();
    EXPECT_TRUE(gate.is_open());
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
    gate.run_or_hold([&] { order.push_back(4); });  // open: runs now, on this thread
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3, 4}));
}

TEST(StartGate, CallsFromManyThreadsAroundTheOpeningAreEachAnsweredOnce) {
    test::LibraryFixture library;
    ManagedState managed;
    auto gate = std::make_shared<StartGate>();
    managed.manage<StartGate>(gate);
    Answers answers;
    constexpr int threads = 4, calls = 25;
    std::vector<std::thread> callers;
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            started.wait();
            for (int i = 0; i < calls; ++i)
                commands::invoke_handler(managed, "settings_get_all", nlohmann::json::object(),
                                         answers.for_call(std::to_string(t) + "/" + std::to_string(i)));
        });
    go.set_value();
    std::this_thread::sleep_for(1ms);
    managed.manage<state::AppState>(library.state);
    gate->open();
    for (auto& c : callers) c.join();
    ASSERT_TRUE(answers.wait_for(threads * calls));
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.got.size(), std::size_t(threads * calls));
    for (const auto& [label, reply] : answers.got) EXPECT_TRUE(reply.ok) << label << " " << reply.value.dump();
}

}  // namespace
}  // namespace qh
