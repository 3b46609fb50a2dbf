// The window-state record: the tracking rule and the file round trip.
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "window_state.hpp"

namespace qh::host {
namespace {

TEST(WindowState, TracksSizeAndPositionOnlyWhileNormal) {
    WindowRecord r;
    track_window(r, {1200, 800, 40, 30, false, false});
    EXPECT_EQ(r, (WindowRecord {1200, 800, 40, 30, false}));
    // Minimised: neither size nor position change.
    track_window(r, {160, 28, 0, 1000, false, true});
    EXPECT_EQ(r, (WindowRecord {1200, 800, 40, 30, false}));
    // Maximised: the flag is kept, the normal geometry stays for the way back.
    track_window(r, {1920, 1080, 0, 0, true, false});
    EXPECT_EQ(r, (WindowRecord {1200, 800, 40, 30, true}));
    // A zero side keeps the old size but takes the position.
    track_window(r, {0, 700, 5, 6, false, false});
    EXPECT_EQ(r, (WindowRecord {1200, 800, 5, 6, false}));
}

TEST(WindowState, RoundTripsThroughTheFile) {
    test::TempDir dir;
    const auto file = dir.path() / "net.quillhaven.desktop" / ".window-state.json";
    WindowStates states {{"main", WindowRecord {1300, 850, -20, 15, true}}, {"other", WindowRecord {}}};
    ASSERT_TRUE(save_window_states(file, states).ok());
    EXPECT_EQ(load_window_states(file), states);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(WindowState, UnreadableFilesGiveDefaults) {
    test::TempDir dir;
    EXPECT_TRUE(load_window_states(dir / "missing.json").empty());
    test::write_file(dir / "bad.json", "{not json");
    EXPECT_TRUE(load_window_states(dir / "bad.json").empty());
    // Half a size or a position is no size or position at all.
    test::write_file(dir / "half.json", R"({"main": {"width": 1300, "x": 5, "maximized": "yes"}})");
    EXPECT_EQ(load_window_states(dir / "half.json").at("main"), WindowRecord {});
}

}  // namespace
}  // namespace qh::host
