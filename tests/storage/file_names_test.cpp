#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/project_files.hpp"

namespace qh::storage {
namespace {

// Enough names to grow the table several times; names that are prefixes of each other, equal
// up to one byte, repeated, empty.
TEST(FileNames, FindsExactlyTheNamesPutInThroughEveryGrowth) {
    std::vector<std::string> names {"", "a", "ab", "abc", "b", "A", "a.quillhaven", "a.quillhave", "ä.quillhaven"};
    for (int i = 0; i < 500; ++i) names.push_back("0190c9b2-7d1e-7000-8000-" + std::to_string(100000000000 + i) + ".quillhaven");
    FileNames set;
    for (std::size_t i = 0; i < names.size(); ++i) {
        set.insert(names[i]);
        set.insert(names[i / 2]);  // again: no second entry
        ASSERT_EQ(set.size(), i + 1);
        for (std::size_t j = 0; j < names.size(); ++j) ASSERT_EQ(set.contains(names[j]), j <= i) << i << " " << names[j];
    }
    for (const char* other : {"c", "abcd", "0190c9b2-7d1e-7000-8000-100000000500.quillhaven", "a.quillhaven ", "AB"})
        EXPECT_FALSE(set.contains(other)) << other;
    EXPECT_FALSE(FileNames().contains(""));
}

}  // namespace
}  // namespace qh::storage
