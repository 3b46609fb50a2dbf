/*
 * Reads the Yjs fixtures from the source tree as raw bytes and cuts the typing stream into its
 * updates, each stored behind a four-byte length.
 */
#include "documents/yjs_bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.hpp"

namespace qh::test {

std::string yjs_fixture(const std::string& name) {
    std::string bytes = read_file(std::filesystem::path(QH_SOURCE_DIR) / "testing" / "yjs-fixtures" / "data" / name);
    EXPECT_FALSE(bytes.empty()) << "missing Yjs fixture " << name;
    return bytes;
}

std::vector<std::string> yjs_typing_updates() {
    std::string stream = yjs_fixture("typing-1000.bin");
    std::vector<std::string> updates;
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        std::uint32_t len = 0;
        // Little-endian, read from the highest byte down: 2C 01 00 00 gives 0x12C = 300.
        for (int i = 3; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(stream[at + i]);
        updates.push_back(stream.substr(at + 4, len));
        at += 4 + len;
    }
    return updates;
}

}  // namespace qh::test
