#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/folders.hpp"

using namespace qh;

namespace {

// Sets or unsets a variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(Folders, XdgRulesForDataAndConfig) {
    EnvVar home("HOME", "/home/probe");
    {
        EnvVar data("XDG_DATA_HOME", "/x/data");
        EnvVar config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(platform::local_data_dir("net.quillhaven.desktop"), "/x/data/net.quillhaven.desktop");
        EXPECT_EQ(platform::config_dir("net.quillhaven.desktop"), "/x/config/net.quillhaven.desktop");
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        EnvVar data("XDG_DATA_HOME", ignored);
        EnvVar config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(platform::local_data_dir("net.quillhaven.desktop"), "/home/probe/.local/share/net.quillhaven.desktop");
        EXPECT_EQ(platform::config_dir("id"), "/home/probe/.config/id");
    }
    EXPECT_FALSE(platform::local_data_dir("").has_value());
}
