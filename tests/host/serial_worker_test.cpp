// The serial worker that parses the page's messages: one thread, jobs in the order posted
// (the page relies on its calls being routed in the order it sent them), and what is queued
// at destruction still runs.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial_worker.hpp"

namespace {

TEST(SerialWorker, RunsJobsOneAtATimeInPostedOrderOnOneThread) {
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    std::atomic<int> running {0};
    bool overlapped = false;
    {
        qh::host::SerialWorker worker("test-worker");
        for (int i = 0; i < 2000; ++i)
            worker.post([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                seen.push_back(i);
                threads.push_back(std::this_thread::get_id());
                if (i % 100 == 0) std::this_thread::yield();
                running.fetch_sub(1);
            });
    }  // the destructor runs what is still queued
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_FALSE(overlapped);
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialWorker, JobsPostedFromManyThreadsAllRun) {
    std::mutex mutex;
    std::vector<int> seen;
    {
        qh::host::SerialWorker worker("test-worker");
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i)
                    worker.post([&, t, i] {
                        std::lock_guard lock(mutex);
                        seen.push_back(t * 1000 + i);
                    });
            });
        for (auto& p : posters) p.join();
    }
    ASSERT_EQ(seen.size(), 2000u);
    // Each poster's own jobs keep their order.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == t) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
        EXPECT_EQ(last, 499);
    }
}

}  // namespace
