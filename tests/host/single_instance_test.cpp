// Single instance over a real lock file and Unix socket.
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>

#include "single_instance.hpp"
#include "support/temp_dir.hpp"

namespace qh::host {
namespace {

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    test::TempDir runtime;
    auto first = SingleInstance::acquire(runtime.path(), "net.quillhaven.desktop", {});
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first->role(), SingleInstance::Role::Primary);

    std::optional<LaunchMessage> received;
    // The first instance listens on a thread of its own, so a reader is there while the second
    // acquire hands over its arguments.
    std::thread primary([&] {
        pollfd p {first->listen_fd(), POLLIN, 0};
        // Waits ten seconds at most. A failed assertion here leaves only the lambda, so received
        // stays empty and the check after the join reports it too.
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
        received = first->read_launch();
    });
    auto second = SingleInstance::acquire(runtime.path(), "net.quillhaven.desktop", {{"quillhaven", "--x"}, "/tmp"});
    // Joined before any assertion can return, as destroying a joinable thread ends the program.
    // The join also makes received readable here.
    primary.join();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->role(), SingleInstance::Role::Secondary);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->args, (std::vector<std::string> {"quillhaven", "--x"}));
    EXPECT_EQ(received->cwd, "/tmp");
}

TEST(SingleInstance, AReleasedEndpointCanBeTakenAgain) {
    test::TempDir runtime;
    {
        auto first = SingleInstance::acquire(runtime.path(), "app", {});
        ASSERT_TRUE(first.ok());
        // first is still in scope when next is acquired, so it is release(), not the destructor,
        // that gives up the endpoint.
        first->release();
        auto next = SingleInstance::acquire(runtime.path(), "app", {});
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next->role(), SingleInstance::Role::Primary);
    }
    // A socket file left behind without a lock holder does not block a new start.
    test::write_file(runtime / "stale.sock", "");
    auto fresh = SingleInstance::acquire(runtime.path(), "stale", {});
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh->role(), SingleInstance::Role::Primary);
}

}  // namespace
}  // namespace qh::host
