// The export writer: atomic replacement, fault handling through the seam, path refusals.
#include <gtest/gtest.h>

#include <regex>

#include "storage/exchange.hpp"
#include "support/temp_dir.hpp"

namespace qh {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WriteExportFile : public ::testing::Test {
protected:
    void TearDown() override { storage::set_export_fault_hook({}); }
    test::TempDir dir;
};

TEST_F(WriteExportFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    const fs::path target = dir / "Pilot.fdx";
    test::write_file(target, std::string(10000, 'x'));
    ASSERT_TRUE(storage::write_export_file(target, std::string_view("neu")).ok());
    EXPECT_EQ(test::read_file(target), "neu");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {"Pilot.fdx"});
}

TEST_F(WriteExportFile, ZeroBytesMakeAnEmptyFile) {
    const fs::path target = dir / "leer.txt";
    ASSERT_TRUE(storage::write_export_file(target, std::string_view()).ok());
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(WriteExportFile, NamesTheTemporaryFileAfterTheTarget) {
    std::string name = storage::export_temp_name("Pilot.fdx");
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.Pilot\.fdx\.[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.tmp)")))
        << name;
}

// Every step that can fail, with access denied and with another system error: the old
// contents stay, the temporary file goes, the message is the table's.
TEST_F(WriteExportFile, AFailedStepKeepsTheOldContents) {
    const storage::ExportStep steps[] = {storage::ExportStep::Create, storage::ExportStep::Write, storage::ExportStep::Flush, storage::ExportStep::Move};
    const struct {
        int err;
        std::string message;
    } faults[] = {
        {EACCES, "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet."},
        {EPERM, "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet."},
        {EIO, "Dateisystem: " + std::error_code(EIO, std::generic_category()).message()},
        {ENOSPC, "Dateisystem: " + std::error_code(ENOSPC, std::generic_category()).message()},
    };
    const fs::path target = dir / "Skript.fountain";
    for (storage::ExportStep step : steps) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(static_cast<int>(step));
            SCOPED_TRACE(fault.err);
            test::write_file(target, "alter Inhalt");
            storage::set_export_fault_hook([&](storage::ExportStep s) { return s == step ? fault.err : 0; });
            VoidResult result = storage::write_export_file(target, std::string_view("neuer Inhalt"));
            storage::set_export_fault_hook({});
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
            EXPECT_EQ(result.error().message(), fault.message);
            EXPECT_EQ(test::read_file(target), "alter Inhalt");
            EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {"Skript.fountain"});
        }
    }
}

TEST_F(WriteExportFile, AMissingFolderIsAFileSystemError) {
    VoidResult result = storage::write_export_file(dir / "fehlt" / "a.txt", std::string_view("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(result.error().message(), "Dateisystem: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    EXPECT_FALSE(fs::exists(dir / "fehlt"));
}

TEST_F(WriteExportFile, RefusesPathsWithoutFolderOrName) {
    const struct {
        fs::path target;
        const char* message;
    } cases[] = {
        {"", "Ungültiger Speicherort."},
        {"/", "Ungültiger Speicherort."},
        {dir.path() / "..", "Ungültiger Dateiname."},
        {dir.path() / "sub" / "", "Ungültiger Dateiname."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        VoidResult result = storage::write_export_file(c.target, std::string_view("x"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(result.error().message(), c.message);
    }
}

}  // namespace
}  // namespace qh
