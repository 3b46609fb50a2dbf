/*
 * Checks how the data and config folders follow from the XDG variables, with a fallback under
 * HOME.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "support/scoped_env.hpp"

using namespace qh;

namespace {

}  // namespace

TEST(Folders, XdgRulesForDataAndConfig) {
    test::ScopedEnv home("HOME", "/home/probe");
    {
        test::ScopedEnv data("XDG_DATA_HOME", "/x/data");
        test::ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(platform::local_data_dir("net.quillhaven.desktop"), "/x/data/net.quillhaven.desktop");
        EXPECT_EQ(platform::config_dir("net.quillhaven.desktop"), "/x/config/net.quillhaven.desktop");
    }
    // A null, empty or relative value is ignored, so both folders fall back to .local/share and
    // .config below HOME.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        test::ScopedEnv data("XDG_DATA_HOME", ignored);
        test::ScopedEnv config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::local_data_dir("net.quillhaven.desktop"), "/home/probe/.local/share/net.quillhaven.desktop");
        EXPECT_EQ(platform::config_dir("id"), "/home/probe/.config/id");
    }
    // An empty identifier gives no folder at all, not the bare base folder.
    EXPECT_FALSE(platform::local_data_dir("").has_value());
}
