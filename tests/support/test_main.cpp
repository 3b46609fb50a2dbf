// Test entry: every test process gets its own temporary HOME and XDG folders, and no
// SCREENPLAY_LIBRARY_DIR or service variables from the caller's environment.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    static qh::test::TempDir home("qh-test-home");
    const auto& root = home.path();
    for (const char* sub : {"data", "config", "cache", "runtime", "state"})
        std::filesystem::create_directories(root / sub);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    for (const char* name : {"SCREENPLAY_LIBRARY_DIR", "QUILLHAVEN_API", "QUILLHAVEN_NO_BROWSER",
                             "QUILLHAVEN_NO_UPDATE_CHECK"})
        unsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
