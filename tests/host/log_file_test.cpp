// The log plugin's file: format, rotation at the size boundary and retention.
#include <regex>

#include <gtest/gtest.h>

#include "log_file.hpp"
#include "support/temp_dir.hpp"

namespace qh::host {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory and a clock that stands still until set_time moves
// it, so the names of rotated files can be compared as exact strings.
class LogFileTest : public ::testing::Test {
protected:
    RotatingLog::Options options() {
        RotatingLog::Options o;
        o.folder = dir.path() / "logs";
        o.to_stdout = false;
        // The lambda captures the fixture, not a copy of the time, so a log that is already open
        // sees later set_time calls. The fixture must therefore outlive the log.
        o.clock = [this] { return now; };
        return o;
    }
    void set_time(int hour, int minute, int second) {
        // Clears the fields not set below. std::tm counts years from 1900 and months from 0, so
        // 126 and 11 mean December 2026.
        now = {};
        now.tm_year = 126;
        now.tm_mon = 11;
        now.tm_mday = 14;
        now.tm_hour = hour;
        now.tm_min = minute;
        now.tm_sec = second;
    }
    // Keeps the order rotated_files() gives. The tests rely on it being oldest first: front() is
    // the next to be deleted, back() the newest.
    std::vector<std::string> names(const RotatingLog& log) {
        std::vector<std::string> out;
        for (const auto& p : log.rotated_files()) out.push_back(p.filename().string());
        return out;
    }
    test::TempDir dir;
    std::tm now {};
};

TEST_F(LogFileTest, RecordsHaveTheFormatAndReachTheFile) {
    RotatingLog log(options());
    ASSERT_TRUE(log.open().ok());
    log.write(LogLevel::Warn, "app_lib", "Fenster wurde vom Frontend nicht angezeigt – Fallback greift");
    log.write(LogLevel::Debug, "app_lib", "dropped");
    log.write(LogLevel::Info, "app_lib::state", "zwei\nZeilen");
    std::string text = test::read_file(log.current_path());
    // regex_match must cover the whole text, so a Debug record that got through would fail here.
    // The raw string's line breaks are part of the pattern, including the one that ends the last
    // record.
    std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[WARN\]\[app_lib\] Fenster wurde vom Frontend nicht angezeigt – Fallback greift
\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[INFO\]\[app_lib::state\] zwei
Zeilen
)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_EQ(log.current_path().filename(), "Quillhaven.log");
}

TEST_F(LogFileTest, AFullFileRotatesAtStartAndOneByteLessDoesNot) {
    fs::create_directories(dir.path() / "logs");
    const fs::path current = dir.path() / "logs" / "Quillhaven.log";
    set_time(18, 30, 5);
    {
        // A file of exactly the limit has no room for another byte, so opening moves it away and
        // leaves an empty current file.
        test::write_file(current, std::string(1'000'000, 'x'));
        RotatingLog log(options());
        ASSERT_TRUE(log.open().ok());
        EXPECT_EQ(names(log), (std::vector<std::string> {"Quillhaven_2026-12-14_18-30-05.log"}));
        EXPECT_EQ(fs::file_size(current), 0u);
    }
    set_time(18, 31, 0);
    test::write_file(current, std::string(999'999, 'x'));
    RotatingLog log(options());
    ASSERT_TRUE(log.open().ok());
    EXPECT_EQ(names(log).size(), 1u) << "999,999 bytes are not rotated at start";
    log.write_line("");  // one byte: exactly 1,000,000 is not past the limit
    EXPECT_EQ(fs::file_size(current), 1'000'000u);
    EXPECT_EQ(names(log).size(), 1u);
    log.write_line("next");  // would take it past: rotate first, never split
    EXPECT_EQ(names(log).back(), "Quillhaven_2026-12-14_18-31-00.log");
    EXPECT_EQ(test::read_file(current), "next\n");
    EXPECT_EQ(fs::file_size(dir.path() / "logs" / "Quillhaven_2026-12-14_18-31-00.log"), 1'000'000u);
}

TEST_F(LogFileTest, FiveRotatedFilesRemainAndTheOldestGoes) {
    auto o = options();
    // Ten bytes are less than one record of the loop below, which is eleven with its line break.
    // The record is still written whole.
    o.max_size = 10;
    RotatingLog log(o);
    ASSERT_TRUE(log.open().ok());
    for (int i = 0; i < 7; ++i) {
        set_time(10, 0, i);
        log.write_line("0123456789");  // fills the file; the next record rotates
    }
    // A rotated file is named after the moment it is moved away, not after its record's time: the
    // record of second 5 lies in 10-00-06. The record of second 6 is still in the current file.
    EXPECT_EQ(names(log), (std::vector<std::string> {
                              "Quillhaven_2026-12-14_10-00-02.log", "Quillhaven_2026-12-14_10-00-03.log",
                              "Quillhaven_2026-12-14_10-00-04.log", "Quillhaven_2026-12-14_10-00-05.log",
                              "Quillhaven_2026-12-14_10-00-06.log"}));
}

TEST_F(LogFileTest, SameSecondRotationsKeepTheEarlierAsBakAndBakCountsTowardsFive) {
    auto o = options();
    o.max_size = 10;
    RotatingLog log(o);
    ASSERT_TRUE(log.open().ok());
    set_time(9, 0, 0);
    // Nine characters and the line break fill the ten bytes exactly, so each further record forces
    // a rotation.
    log.write_line("first-rec");
    log.write_line("secondrec");  // rotation 1 at 09-00-00
    log.write_line("third-rec");  // rotation 2 in the same second
    // The .bak holds the older content and comes first, although a plain sort by name would put it
    // second.
    EXPECT_EQ(names(log), (std::vector<std::string> {"Quillhaven_2026-12-14_09-00-00.log.bak",
                                                     "Quillhaven_2026-12-14_09-00-00.log"}));
    EXPECT_EQ(test::read_file(dir.path() / "logs" / "Quillhaven_2026-12-14_09-00-00.log.bak"), "first-rec\n");
    EXPECT_EQ(test::read_file(dir.path() / "logs" / "Quillhaven_2026-12-14_09-00-00.log"), "secondrec\n");
    // Four more rotations bring the two files to six, one over the five that are kept.
    for (int i = 1; i <= 4; ++i) {
        set_time(9, 0, i);
        log.write_line("more-recs");
    }
    auto left = names(log);
    EXPECT_EQ(left.size(), 5u);
    EXPECT_EQ(left.front(), "Quillhaven_2026-12-14_09-00-00.log") << "the .bak was the oldest and went first";
}

}  // namespace
}  // namespace qh::host
