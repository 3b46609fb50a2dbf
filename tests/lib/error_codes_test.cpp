#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/error.hpp"

using namespace qh;

// src/lib/error_codes.txt is the wire code list the interface reads too (ui/shell/errors.test.ts):
// a code added or renamed on one side fails the other side's test.
TEST(ErrorCodes, TheSharedListHoldsEveryKindsCodeInOrder) {
    std::ifstream in(std::filesystem::path(QH_SOURCE_DIR) / "src" / "lib" / "error_codes.txt");
    ASSERT_TRUE(in) << "src/lib/error_codes.txt is missing";
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) listed.push_back(line);
    }
    std::vector<std::string> ours;
    for (int i = 0; i < error_kind_count; ++i) ours.emplace_back(error_code(static_cast<ErrorKind>(i)));
    EXPECT_EQ(listed, ours);
}
