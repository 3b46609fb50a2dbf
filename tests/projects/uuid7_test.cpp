/*
 * Checks the text form of version 7 UUIDs, their order, their byte layout and their uniqueness
 * across threads. The order and layout tests feed a Uuid7Generator fixed times and random parts,
 * and since it remembers the last id, its calls form one sequence; the others use
 * new_uuid_v7_string.
 */
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/error.hpp"
#include "lib/ids.hpp"
#include "lib/uuid7.hpp"

using namespace qh;

TEST(Uuid7, TextFormHasVersionAndVariantAndParsesAsUuid) {
    for (int i = 0; i < 200; ++i) {
        std::string id = new_uuid_v7_string();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '7') << id;
        // The UUID variant sets the top two bits of this digit to 10, which leaves 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        EXPECT_TRUE(is_uuid_text(id));
        for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << id;
    }
}

TEST(Uuid7, IdsSortInTheOrderMadeWithinAMillisecondAndAcrossAClockSetBack) {
    Uuid7Generator gen;
    struct Step { std::int64_t ms; std::uint64_t seed; };
    // Same millisecond with a seed that would sort lower, then the clock going back twice,
    // then forward again: every id must still sort after the one before.
    const Step steps[] = {{1000, 0x1FFFFFFFFFF}, {1000, 0}, {1000, 5}, {999, 0}, {10, 0}, {1001, 0}, {1001, 0}};
    // The empty string sorts before every id, so the first step needs no special case.
    std::string last;
    for (const auto& s : steps) {
        std::string id = uuid_text(gen.next(s.ms, s.seed, 0xFFFFFFFF));
        EXPECT_LT(last, id) << "at ms " << s.ms;
        last = id;
    }
}

TEST(Uuid7, TimestampIsTheMillisecondBigEndian) {
    Uuid7Generator gen;
    auto b = gen.next(0x0123456789AB, 0, 0xDEADBEEF);
    // The 48-bit time fills the first twelve digits; the hyphen makes it 13 characters.
    EXPECT_EQ(uuid_text(b).substr(0, 13), "01234567-89ab");
    EXPECT_EQ(uuid_text(b).substr(28), "deadbeef");
}

TEST(Uuid7, ManyThreadsNeverRepeatAnId) {
    std::set<std::string> ids;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto id = new_uuid_v7_string();
                // Only the set needs the lock. Ids are made outside it, so that the calls can
                // really overlap.
                std::lock_guard lock(m);
                ids.insert(id);
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads times 2000 ids; the set would drop a repeated one and come out smaller.
    EXPECT_EQ(ids.size(), 8000u);
}
