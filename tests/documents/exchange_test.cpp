// The export writer: atomic replacement, fault handling through the seam, path refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>

#include "storage/exchange.hpp"
#include "storage/held_file.hpp"
#include "support/temp_dir.hpp"

namespace qh {
namespace {

namespace fs = std::filesystem;

const std::string disk_full = "Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.";

// Sorted because directory_iterator gives no fixed order. Hidden files are included, so a
// temporary file left behind makes a comparison fail.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WriteExportFile : public ::testing::Test {
protected:
    // The hooks are not part of the fixture object and may refer to a test's locals. Clearing them
    // here also covers a test that leaves early through a failed ASSERT.
    void TearDown() override {
        storage::set_export_fault_hook({});
        storage::set_held_file_create_hook({});
    }
    test::TempDir dir;
};

TEST_F(WriteExportFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    const fs::path target = dir / "Pilot.fdx";
    // The old file is far longer than the three new bytes, so writing into it without truncation
    // would leave some of the old text behind.
    test::write_file(target, std::string(10000, 'x'));
    ASSERT_TRUE(storage::write_export_file(target, std::string_view("neu")).ok());
    EXPECT_EQ(test::read_file(target), "neu");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {"Pilot.fdx"});
}

TEST_F(WriteExportFile, ZeroBytesMakeAnEmptyFile) {
    const fs::path target = dir / "leer.txt";
    // A default string_view has a null data pointer and size 0; the file must be created all the
    // same.
    ASSERT_TRUE(storage::write_export_file(target, std::string_view()).ok());
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

// One length whatever the target's: a name the file system takes leaves room for the
// temporary file beside it.
TEST_F(WriteExportFile, TheTemporaryNameCarriesTheMarkAndFitsAnyTarget) {
    // The pattern is the mark, a lower-case version 7 UUID and .tmp: 19 + 36 + 4 = 59 bytes,
    // whatever the target is called.
    const std::string name = storage::export_temp_name();
    EXPECT_TRUE(std::regex_match(
        name, std::regex(R"(\.quillhaven-export-[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.tmp)")))
        << name;
    EXPECT_NE(name, storage::export_temp_name());

    // An ü takes two bytes in UTF-8, so 125 of them plus "a.pdf" make 255 bytes, as do 251 letters
    // plus ".fdx". The third name has 223 bytes; adding a 36-character UUID to it would already
    // give 259.
    std::string umlauts;
    for (int i = 0; i < 125; ++i) umlauts += "ü";
    const std::string longest[] = {std::string(251, 'a') + ".fdx", umlauts + "a.pdf", std::string(214, 'b') + ".fountain"};
    for (const std::string& target : longest) {
        SCOPED_TRACE(target.size());
        ASSERT_LE(target.size(), 255u);
        VoidResult written = storage::write_export_file(dir / target, std::string_view("lang"));
        ASSERT_TRUE(written.ok()) << debug_app_error(written.error());
        EXPECT_EQ(test::read_file(dir / target), "lang");
    }
    EXPECT_EQ(folder_names(dir.path()).size(), std::size(longest));
}

// Every step that can fail, with access denied and with another system error: the old
// contents stay, the temporary file goes, the message is the table's.
TEST_F(WriteExportFile, AFailedStepKeepsTheOldContents) {
    const storage::ExportStep steps[] = {storage::ExportStep::Create, storage::ExportStep::Write, storage::ExportStep::Flush, storage::ExportStep::Move};
    // The three access errors share one text, as do a full disk and a used-up quota. The wording
    // for EIO is taken from the C++ library, since it differs between systems.
    const struct {
        int err;
        std::string message;
    } faults[] = {
        {EACCES, "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet."},
        {EPERM, "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet."},
        {EROFS, "Die Datei ist schreibgeschützt oder in einem anderen Programm geöffnet."},
        {EIO, "Dateisystem: " + std::error_code(EIO, std::generic_category()).message()},
        {ENAMETOOLONG, "Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte)."},
        {ENOSPC, disk_full},
        {EDQUOT, disk_full},
    };
    const fs::path target = dir / "Skript.fountain";
    for (storage::ExportStep step : steps) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(static_cast<int>(step));
            SCOPED_TRACE(fault.err);
            test::write_file(target, "alter Inhalt");
            // Returns the errno to fake at the chosen step and 0 at the others. It refers to the
            // loop variables, so it is removed right after the write.
            storage::set_export_fault_hook([&](storage::ExportStep s) { return s == step ? fault.err : 0; });
            VoidResult result = storage::write_export_file(target, std::string_view("neuer Inhalt"));
            storage::set_export_fault_hook({});
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
            EXPECT_EQ(result.error().message(), fault.message);
            EXPECT_EQ(test::read_file(target), "alter Inhalt");
            // This includes a failing Move, when the new content is already complete beside the
            // target: that file must go too.
            EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {"Skript.fountain"});
        }
    }
}

// What a killed export left in the folder goes with the next write there: the writer's own
// temporary files that no live process holds, nothing else (another program's files of a
// like form stay).
TEST_F(WriteExportFile, TheNextWriteRemovesWhatAKilledWriteLeft) {
    const std::string uuid = "0190c9b2-7d1e-7000-8000-00000000d15c";
    const std::string mark = ".quillhaven-export-";
    struct Entry {
        std::string name;
        enum { File, Held, Folder, Link, Fifo } kind;
        bool stays;
    };
    // To be removed, a file must match the whole name pattern, be a regular file and have no live
    // holder. Near misses in the name stay, such as an extra suffix or capital hex digits. The
    // folder, link and FIFO entries have fully matching names, so only their type keeps them.
    const Entry entries[] = {
        {mark + uuid + ".tmp", Entry::File, false},
        {mark + "0190c9b2-7d1e-7000-8000-00000000d15e.tmp", Entry::File, false},
        {mark + "0190c9b2-7d1e-7000-8000-00000000d15d.tmp", Entry::Held, true},  // another writer's
        {".Pilot.pdf." + uuid + ".tmp", Entry::File, true},  // of this form another program's
        {mark + uuid + ".tmp.txt", Entry::File, true},
        {mark + "0190C9B2-7D1E-7000-8000-00000000D15C.tmp", Entry::File, true},
        {mark + "kein-uuid.tmp", Entry::File, true},
        {".other-export-" + uuid + ".tmp", Entry::File, true},
        {mark.substr(1) + uuid + ".tmp", Entry::File, true},  // not hidden: the user's
        {".notizen.tmp", Entry::File, true},
        {mark + "0190c9b2-7d1e-7000-8000-0000000f01de.tmp", Entry::Folder, true},
        {mark + "0190c9b2-7d1e-7000-8000-00000000011c.tmp", Entry::Link, true},
        {mark + "0190c9b2-7d1e-7000-8000-000000000f1f.tmp", Entry::Fifo, true},
        {"Pilot.pdf", Entry::File, true},
    };
    std::vector<std::unique_ptr<storage::HeldFile>> holders;
    std::vector<std::string> staying;
    for (const Entry& e : entries) {
        const fs::path path = dir / e.name;
        switch (e.kind) {
        case Entry::File: test::write_file(path, "Rest"); break;
        // The HeldFile creates the file and plays another live writer for as long as holders owns
        // it.
        case Entry::Held: holders.push_back(std::make_unique<storage::HeldFile>(path)); break;
        case Entry::Folder: fs::create_directory(path); break;
        // Pilot.pdf is created later in the loop; a link may point to nothing yet. A cleaner that
        // followed the link would find a regular file, so the type of the link itself must count.
        case Entry::Link: fs::create_symlink(dir / "Pilot.pdf", path); break;
        // Opening a FIFO for reading blocks until a writer opens it, so a cleaner that opened it
        // before checking the type could hang.
        case Entry::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        }
        if (e.stays) staying.push_back(e.name);
    }
    staying.push_back("Neu.pdf");
    std::sort(staying.begin(), staying.end());

    // The writer's own temporary file is held while it is written: a cleaner beside it keeps it.
    bool own_kept = false;
    const std::set<std::string> before(staying.begin(), staying.end());
    // The cleaner runs just before the rename, while the temporary file is still held. It must run
    // before the names are read: the killed writes' files carry the mark too, are not in before,
    // and would set own_kept if they were still there.
    storage::set_export_fault_hook([&](storage::ExportStep step) {
        if (step != storage::ExportStep::Move) return 0;
        storage::remove_export_leftovers(dir.path());
        for (const auto& name : folder_names(dir.path()))
            own_kept = own_kept || (name.starts_with(mark) && !before.contains(name));
        return 0;
    });
    ASSERT_TRUE(storage::write_export_file(dir / "Neu.pdf", std::string_view("neu")).ok());
    EXPECT_TRUE(own_kept);
    EXPECT_EQ(folder_names(dir.path()), staying);
    EXPECT_EQ(test::read_file(dir / "Pilot.pdf"), "Rest");

    // Once its writer is gone, the other writer's file is a leftover too.
    holders.clear();
    storage::remove_export_leftovers(dir.path());
    EXPECT_FALSE(fs::exists(dir / (mark + "0190c9b2-7d1e-7000-8000-00000000d15d.tmp")));
}

// Another program cleaning the folder between the creation of the temporary file and its lock
// (the seam runs its cleaner there) takes nothing from the write.
TEST_F(WriteExportFile, ACleanerBetweenCreatingAndLockingTakesNothing) {
    const fs::path target = dir / "Pilot.fdx";
    int cleaned = 0;
    // The temporary file exists here but is not yet locked, so the cleaner can take it for a
    // leftover. Cleaning at the first call only leaves a further attempt by the writer
    // undisturbed, which is why the count below may exceed 1.
    storage::set_held_file_create_hook([&](const fs::path& temp) {
        if (cleaned++ > 0) return;
        storage::remove_export_leftovers(temp.parent_path());
    });
    VoidResult written = storage::write_export_file(target, std::string_view("ganz"));
    storage::set_held_file_create_hook({});
    ASSERT_TRUE(written.ok()) << debug_app_error(written.error());
    EXPECT_GE(cleaned, 1);
    EXPECT_EQ(test::read_file(target), "ganz");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {"Pilot.fdx"});
}

// A name of 256 bytes: the system refuses it, and the message names the limit in the back end's words.
TEST_F(WriteExportFile, ANameOverTheLimitNamesTheLimit) {
    // 252 letters plus ".pdf" are 256 bytes, one above the limit. The temporary name has 59 and
    // fits, so the trouble lies in the target's name alone.
    const fs::path target = dir / (std::string(252, 'a') + ".pdf");
    VoidResult result = storage::write_export_file(target, std::string_view("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(display_app_error(result.error()), "Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).");
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string> {});
}

TEST_F(WriteExportFile, AMissingFolderIsAFileSystemError) {
    // The writer does not create the missing folder, and the system's own wording is passed on.
    VoidResult result = storage::write_export_file(dir / "fehlt" / "a.txt", std::string_view("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(result.error().message(), "Dateisystem: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    EXPECT_FALSE(fs::exists(dir / "fehlt"));
}

TEST_F(WriteExportFile, RefusesPathsWithoutFolderOrName) {
    // The first two leave no place to write to; ".." is a name that means a folder, and a path
    // ending in a slash has an empty filename(). The folder sub does not exist, yet the answer is
    // InvalidInput and not the Storage error of a missing folder, so the form of the path is
    // judged first.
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
