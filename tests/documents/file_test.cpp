// The file commands with a fake dialog: argument checks, the suggested name, extensions, the
// bounded read, and saving without replacing a file the user did not choose.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

#include "commands/file.hpp"
#include "lib/log.hpp"
#include "storage/ydoc_limits.hpp"
#include "support/recording_host.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace qh {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

FileFilter filter(std::string name, std::vector<std::string> exts) { return {std::move(name), std::move(exts)}; }

// Drives file_open and file_save through a RecordingHost: `answers` holds the paths the dialog
// will return in turn, `shown` keeps what each dialog was asked with. With no answer left the fake
// cancels, and several tests rely on that.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures `this`, so TearDown has to clear it before the fixture goes away; a
        // later log line would otherwise write into a destroyed vector. Only Info lines are kept,
        // joined as target, blank, message.
        set_log_sink([this](LogLevel level, std::string_view target, std::string_view message) {
            if (level == LogLevel::Info) logged.push_back(std::string(target) + " " + std::string(message));
        });
    }
    void TearDown() override { set_log_sink({}); }

    Result<Json> open(commands::OpenFileInput input) { return commands::file_open(host, std::move(input)); }
    // The order of the default extensions matters: the first one, fountain, is what a save appends
    // when the chosen name carries neither of the two.
    Result<Json> save(const std::string& suggested, const std::string& data,
                      FileFilter f = filter("Fountain", {"fountain", "spmd"})) {
        return commands::file_save(host, commands::SaveFileInput {std::move(f), suggested, "Exportieren", data});
    }

    test::RecordingHost host;
    test::TempDir dir;
    std::vector<std::string> logged;
};

TEST_F(FileCommands, ArgumentChecksInOrder) {
    // 119 letters plus one two-byte ü make 120 characters but 121 bytes, so the accepted case
    // fails if the limit is ever counted in bytes.
    const std::string title120 = std::string(119, 'T') + "ü";
    const std::vector<FileFilter> one = {filter("Drehbuch", {"fdx"})};
    // Rows with two faults fix the order of checks: an empty title with no filters reports the
    // title, and of two bad filters the first is named. The message quotes the filter name
    // untrimmed, so " PDF " leaves two blanks after the colon. The title's blanks are cut before
    // its length is counted, and the ideographic space U+3000 counts as blank.
    const struct {
        const char* what;
        commands::OpenFileInput input;
        std::string message;  // empty: reaches the dialog
    } cases[] = {
        {"120 characters with blanks", {one, "  " + title120 + " \t"}, ""},
        {"121 characters", {one, title120 + "x"}, "Ungültiger Dialogtitel."},
        {"blanks only", {one, " \u3000 "}, "Ungültiger Dialogtitel."},
        {"title before filters", {{}, ""}, "Ungültiger Dialogtitel."},
        {"no filters", {{}, "Öffnen"}, "Ungültige Dateitypen."},
        {"nine filters", {std::vector<FileFilter>(9, one[0]), "Öffnen"}, "Ungültige Dateitypen."},
        {"upper case", {{filter(" PDF ", {"PDF"})}, "Öffnen"}, "Ungültiger Dateityp:  PDF "},
        {"dot", {{filter("PDF", {".pdf"})}, "Öffnen"}, "Ungültiger Dateityp: PDF"},
        {"tar.gz", {{filter("Archiv", {"tar.gz"})}, "Öffnen"}, "Ungültiger Dateityp: Archiv"},
        {"eleven bytes", {{filter("Lang", {"abcdefghijk"})}, "Öffnen"}, "Ungültiger Dateityp: Lang"},
        {"no extensions", {{filter("Leer", {})}, "Öffnen"}, "Ungültiger Dateityp: Leer"},
        {"nine extensions", {{filter("Viele", std::vector<std::string>(9, "a"))}, "Öffnen"}, "Ungültiger Dateityp: Viele"},
        {"blank name", {{filter("  ", {"fdx"})}, "Öffnen"}, "Ungültiger Dateityp:   "},
        {"name of 81", {{filter(std::string(81, 'n'), {"fdx"})}, "Öffnen"}, "Ungültiger Dateityp: " + std::string(81, 'n')},
        {"first bad filter wins", {{one[0], filter("Zwei", {"X"}), filter("Drei", {"Y"})}, "Öffnen"}, "Ungültiger Dateityp: Zwei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the checks below count only the dialogs of this one.
        host.shown.clear();
        auto result = open(c.input);
        if (c.message.empty()) {
            ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
            EXPECT_TRUE(result->is_null());  // the fake cancels
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].title, title120);
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), AppError::invalid_input(c.message));
        // A refused argument must stop the command before the user sees any dialog.
        EXPECT_TRUE(host.shown.empty());
    }
}

// The dialog gets the name without its outer blanks, although an error message would quote it as
// given. Extensions pass through in their order.
TEST_F(FileCommands, AcceptedFiltersKeepTheirTrimmedNames) {
    ASSERT_TRUE(open({{filter("  FDX-Drehbuch ", {"fdx"}), filter("Fountain", {"fountain", "spmd"})}, "Import"}).ok());
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].filters[0].name, "FDX-Drehbuch");
    EXPECT_EQ(host.shown[0].filters[1].extensions, (std::vector<std::string> {"fountain", "spmd"}));
}

TEST_F(FileCommands, OpensTheChosenFileByItsExtension) {
    // The upper-case extension must match the lower-case filter "fdx", while the returned and
    // logged name keeps the spelling on disk.
    const fs::path script = dir / "SCRIPT.FDX";
    test::write_file(script, "<FinalDraft/>");
    host.answers = {script};
    auto result = open({{filter("FDX-Drehbuch", {"fdx"})}, "Import"});
    ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
    // Comparing the dumped text also pins the key order, fileName before data.
    EXPECT_EQ(result->dump(), Json({{"fileName", "SCRIPT.FDX"}, {"data", storage::encode_base64("<FinalDraft/>")}}).dump());
    // Comparing the whole vector proves that exactly one Info line was written, and that it names
    // the file without its folder.
    EXPECT_EQ(logged, std::vector<std::string> {"app_lib::commands::file Importiert: SCRIPT.FDX"});

    // Each name fails differently: "notes" has no extension, ".fdx" is a hidden file whose whole
    // name is the stem, "skript.pdf" has a foreign one, and in "skript.fdx.bak" only the last part
    // counts.
    for (const char* name : {"notes", ".fdx", "skript.pdf", "skript.fdx.bak"}) {
        SCOPED_TRACE(name);
        test::write_file(dir / name, "x");
        host.answers = {dir / name};
        auto refused = open({{filter("FDX-Drehbuch", {"fdx"})}, "Import"});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), AppError::invalid_input("Dieser Dateityp kann nicht importiert werden."));
    }
}

TEST_F(FileCommands, ReadsAtMostTwentyFiveMebibytes) {
    // 25 * 1024 * 1024 = 26214400 bytes is the last accepted size, and one byte more is refused.
    // An empty file is valid too.
    const struct {
        std::uint64_t size;
        bool ok;
    } cases[] = {{0, true}, {26214400, true}, {26214401, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path file = dir / "gross.txt";
        test::write_file(file, std::string(c.size, 'z'));
        host.answers = {file};
        auto result = open({{filter("Text", {"txt"})}, "Import"});
        ASSERT_EQ(result.ok(), c.ok);
        if (c.ok) {
            // Decoding first compares real file bytes; the base64 text itself is about a third
            // longer.
            EXPECT_EQ(storage::decode_base64_strict((*result)["data"].get<std::string>())->size(), c.size);
        } else {
            EXPECT_EQ(result.error(), AppError::invalid_input("Die Datei ist größer als 25 MB."));
        }
    }
}

// Neither a FIFO without a writer nor a device can hang the command or fill the memory.
TEST_F(FileCommands, RefusesWhatIsNoRegularFile) {
    // All three paths end in .txt, so they pass the extension check and only the kind of file can
    // be the reason for the refusal.
    const fs::path fifo = dir / "rohr.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path device = dir / "null.txt";
    // The link itself looks harmless, so the check has to judge its target. Reading /dev/zero
    // never reaches an end, and its reported size says nothing about that.
    fs::create_symlink("/dev/zero", device);
    for (const fs::path& path : {fifo, device, dir / "ordner.txt"}) {
        SCOPED_TRACE(path.string());
        if (path.filename() == "ordner.txt") fs::create_directory(path);
        host.answers = {path};
        auto result = open({{filter("Text", {"txt"})}, "Import"});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), AppError::invalid_input("Ungültige Datei."));
    }
}

// Separates two kinds of failure: a path that cannot be used at all is invalid input, while a
// well-formed path to a missing file is a storage error carrying the system's own text.
TEST_F(FileCommands, UnusableAnswersAndMissingFiles) {
    host.answers = {fs::path("relativ.txt")};
    EXPECT_EQ(open({{filter("Text", {"txt"})}, "Import"}).error(), AppError::invalid_input("Ungültige Datei."));
    host.answers = {dir / "fehlt.txt"};
    EXPECT_EQ(open({{filter("Text", {"txt"})}, "Import"}).error(),
              AppError::storage("Dateisystem: " + std::make_error_code(std::errc::no_such_file_or_directory).message()));
    // A file: URL with percent escapes names a local file.
    test::write_file(dir / "mit leer.txt", "hallo");
    host.answers = {fs::path("file://" + (dir / "mit%20leer.txt").string())};
    auto result = open({{filter("Text", {"txt"})}, "Import"});
    ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
    EXPECT_EQ((*result)["fileName"], "mit leer.txt");
    // A URL that names another host is refused, not read as a local path with the host dropped.
    host.answers = {fs::path("file://anderer-rechner" + (dir / "a.txt").string())};
    EXPECT_EQ(open({{filter("Text", {"txt"})}, "Import"}).error(), AppError::invalid_input("Ungültige Datei."));
}

TEST(CleanSuggestedName, CleansLikeTheDialogExpects) {
    // Blanks and dots go from both ends and forbidden characters are dropped, not replaced:
    // removing the bar in the Pilot row leaves two blanks side by side. Device names get an
    // underscore when the part before the first dot matches in any case, even with a blank behind
    // it as in "COM1 .tar.gz"; COM0 and LPT10 are outside the range. The bytes c2 85 are the
    // control character U+0085. A name left empty becomes "Drehbuch", and the length is cut at
    // 120.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"  ..Akt 1: Anfang?.. ", "Akt 1 Anfang"},
        {"<<>>", "Drehbuch"},
        {"", "Drehbuch"},
        {"nul", "_nul"},
        {"Lpt9.txt", "_Lpt9.txt"},
        {"con.fdx", "_con.fdx"},
        {" COM1 .tar.gz", "_COM1 .tar.gz"},
        {"console", "console"},
        {"COM0", "COM0"},
        {"LPT10", "LPT10"},
        {"Tab\tund\x7f\xc2\x85Steuerzeichen", "TabundSteuerzeichen"},
        {std::string(130, 'x'), std::string(120, 'x')},
        {std::string(120, 'x') + " y", std::string(120, 'x')},
        {"\"Pilot\" | Fassung*", "Pilot  Fassung"},
        {"Entwurf für Änne", "Entwurf für Änne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(commands::clean_suggested_name(c.in), c.out);
    }
}

TEST_F(FileCommands, SaveAddsTheFirstExtensionUnlessTheChosenOneFits) {
    // A foreign extension is kept and extended, so "Skript.txt" becomes "Skript.txt.fountain".
    // SPMD fits the second allowed extension regardless of case, so nothing is added.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"Entwurf", "Entwurf.fountain"},
        {"Entwurf.SPMD", "Entwurf.SPMD"},
        {"Skript.txt", "Skript.txt.fountain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        host.answers = {dir / c.chosen};
        auto result = save("Pilot: Teil 1", storage::encode_base64("Titel: Pilot"));
        ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
        // The answer reports the name actually written, which may differ from the one chosen in
        // the dialog.
        EXPECT_EQ(result->dump(), Json({{"saved", true}, {"fileName", c.written}}).dump());
        EXPECT_EQ(test::read_file(dir / c.written), "Titel: Pilot");
        // The suggestion passes through the same cleaning as above, which drops the colon of
        // "Pilot: Teil 1".
        EXPECT_EQ(host.shown.back().suggested, "Pilot Teil 1");
        EXPECT_EQ(logged.back(), std::string("app_lib::commands::file Exportiert: ") + c.written);
    }
}

// Adding an extension can turn a free name into one that exists, a file the dialog never asked
// about. Three runs cover it: the user confirms the adjusted name, cancels, or keeps giving the
// bare one.
TEST_F(FileCommands, SaveNeverReplacesAFileTheUserDidNotChoose) {
    test::write_file(dir / "Entwurf.fountain", "alt");
    // The user typed "Entwurf": the adjusted name exists, so the dialog asks again with it.
    host.answers = {dir / "Entwurf", dir / "Entwurf.fountain"};
    auto result = save("x", storage::encode_base64("neu"));
    ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
    // The second answer already ends in .fountain, so it needs no adjustment and counts as the
    // user's own choice to overwrite.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].suggested, "Entwurf.fountain");
    EXPECT_EQ(test::read_file(dir / "Entwurf.fountain"), "neu");

    // Cancelling the second question keeps the old file.
    test::write_file(dir / "Entwurf.fountain", "alt");
    // One answer for two questions: the fake uses it for the first dialog and cancels the second.
    host.answers = {dir / "Entwurf"};
    auto cancelled = save("x", storage::encode_base64("neu"));
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(cancelled->dump(), R"({"saved":false,"fileName":null})");
    EXPECT_EQ(test::read_file(dir / "Entwurf.fountain"), "alt");

    // A host that keeps answering the unadjusted name is refused in the end.
    host.answers.assign(commands::save_dialog_max_asks, dir / "Entwurf");
    auto refused = save("x", storage::encode_base64("neu"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              AppError::invalid_input("Die Datei Entwurf.fountain gibt es schon. Bitte wähle einen anderen Namen."));
    // Giving up after the last allowed question must leave the old bytes untouched, just as
    // cancelling does.
    EXPECT_EQ(test::read_file(dir / "Entwurf.fountain"), "alt");
}

// The save dialog opens where the last file went, else in the documents folder of the
// environment or of user-dirs.dirs, else in the home folder.
TEST_F(FileCommands, SaveDialogOpensInTheLastFolderElseDocumentsElseHome) {
    const fs::path home = dir / "home", config = dir / "config", documents = home / "Dokumente", out = dir / "out";
    for (const fs::path& folder : {home, config, documents, out}) fs::create_directories(folder);
    // The scoped variables hold until the end of the test and keep the folders of the account
    // running it out of the result. `documents` lies under `home`, so a $HOME entry can expand to
    // it.
    test::ScopedEnv home_env("HOME", home.c_str());
    test::ScopedEnv config_env("XDG_CONFIG_HOME", config.c_str());
    test::ScopedEnv documents_env("XDG_DOCUMENTS_DIR", nullptr);
    // The last folder is remembered in the process, beyond a single test, so it is dropped here
    // and again at the end.
    commands::forget_save_folder();
    // Learns the starting folder by a save that is cancelled for want of an answer. No file is
    // written, so the probe does not itself change the remembered folder.
    const auto first_folder = [&] {
        host.shown.clear();
        host.answers = {};
        EXPECT_TRUE(save("x", storage::encode_base64("a")).ok());
        return host.shown.empty() ? fs::path("(no dialog)") : host.shown.back().folder;
    };

    EXPECT_EQ(first_folder(), home) << "no documents folder named";
    // The second row puts a commented-out entry and CRLF line ends in the way of an absolute path.
    // A relative path and a folder that does not exist both fall back to home.
    const struct {
        std::string dirs;
        fs::path folder;
    } lines[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", documents},
        {"# XDG_DOCUMENTS_DIR=\"/nowhere\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_DOCUMENTS_DIR=\"" + documents.string() + "\"\r\n", documents},
        {"XDG_DOCUMENTS_DIR=\"Dokumente\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/fehlt\"\n", home},
    };
    for (const auto& line : lines) {
        test::write_file(config / "user-dirs.dirs", line.dirs);
        EXPECT_EQ(first_folder(), line.folder) << line.dirs;
    }
    {
        // user-dirs.dirs still holds the last row, which alone leads to home, so `out` can only
        // come from the variable.
        test::ScopedEnv named("XDG_DOCUMENTS_DIR", out.c_str());
        EXPECT_EQ(first_folder(), out) << "the environment before user-dirs.dirs";
    }

    // After a save the next dialog opens where that file went, while the folder exists.
    fs::create_directories(dir / "Ablage");
    host.answers = {dir / "Ablage" / "Entwurf.fountain"};
    ASSERT_TRUE(save("x", storage::encode_base64("a")).ok());
    EXPECT_EQ(first_folder(), dir / "Ablage");
    fs::remove_all(dir / "Ablage");
    // With the remembered folder gone the search starts over: the variable is unset again and
    // user-dirs.dirs names a missing folder, which leaves home.
    EXPECT_EQ(first_folder(), home);
    commands::forget_save_folder();
}

TEST_F(FileCommands, SaveChecksItsDataBeforeTheDialog) {
    // The first text would decode to 89478488 / 4 * 3 = 67108866 bytes. "YQ" lacks its padding.
    // "YR==" leaves the bits 0001 over after its single byte, where the strict form "YQ==" leaves
    // zeros. A trailing line break is refused as well.
    const struct {
        std::string data;
        const char* message;
    } cases[] = {
        {std::string(89478488, 'A'), "Die Exportdatei ist zu groß."},
        {"YQ", "Ungültiger Dateiinhalt."},
        {"YR==", "Ungültiger Dateiinhalt."},
        {"YQ==\n", "Ungültiger Dateiinhalt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto result = save("x", c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), AppError::invalid_input(c.message));
    }
    EXPECT_TRUE(host.shown.empty());
    // Bad title and filter come first; the largest allowed text passes to the dialog.
    EXPECT_EQ(commands::file_save(host, {filter("X", {"fdx"}), "", "", "!"}).error(), AppError::invalid_input("Ungültiger Dialogtitel."));
    // The data "!" is not base64 either, so getting the filter's message proves that the data is
    // looked at later.
    EXPECT_EQ(commands::file_save(host, {filter("X", {"FDX"}), "", "T", "!"}).error(), AppError::invalid_input("Ungültiger Dateityp: X"));
    // Four characters fewer than the refused text, decoding to 67108863 bytes. No answer is
    // queued, so the dialog is cancelled and nothing that large is written.
    auto largest = save("x", std::string(89478484, 'A'));
    EXPECT_TRUE(largest.ok());
    EXPECT_EQ(host.shown.size(), 1u);
}

TEST_F(FileCommands, EmptyDataWritesAnEmptyFileAndCancelAnswersNotSaved) {
    host.answers = {dir / "leer.fountain"};
    // An empty string is valid base64 for zero bytes and must still create the file.
    auto result = save("x", "");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(fs::exists(dir / "leer.fountain"));
    EXPECT_EQ(fs::file_size(dir / "leer.fountain"), 0u);
    // The first save used up the only answer, so this one is cancelled.
    auto cancelled = save("x", "");
    EXPECT_EQ(cancelled->dump(), R"({"saved":false,"fileName":null})");
    host.answers = {fs::path("relativ")};
    EXPECT_EQ(save("x", "").error(), AppError::invalid_input("Ungültiger Speicherort."));
}

// The next start clears the folder of the last save (storage/exchange.hpp); the record follows
// each save into another folder.
TEST_F(FileCommands, SaveRecordsItsFolderForTheNextStart) {
    const fs::path data = dir / "data";
    // Points the record at the temp folder, so the test leaves the account's real data folder
    // alone.
    test::ScopedEnv data_env("XDG_DATA_HOME", data.c_str());
    const fs::path local = data / "net.quillhaven.desktop";
    commands::forget_save_folder();
    // Going back to the first folder shows that the record holds the latest folder, not merely the
    // latest new one.
    for (const char* folder : {"Ablage", "Zweite Ablage", "Ablage"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir / folder);
        host.answers = {dir / folder / "Entwurf.fountain"};
        ASSERT_TRUE(save("x", storage::encode_base64("a")).ok());
        EXPECT_EQ(storage::recorded_export_folder(local).value_or("(none)"), dir / folder);
    }

    // Recorded before the bytes are written: an export that dies while it writes into a new
    // folder has that folder cleared at the next start.
    fs::create_directories(dir / "Dritte Ablage");
    host.answers = {dir / "Dritte Ablage" / "Entwurf.fountain"};
    // The hook's result is the errno to fail with, 0 meaning carry on. It fails the write only if
    // the record already names the new folder; were the record made later, the save would succeed
    // and the check for failure below would catch it.
    storage::set_export_fault_hook([&](storage::ExportStep step) {
        const bool recorded = storage::recorded_export_folder(local) == dir / "Dritte Ablage";
        return step == storage::ExportStep::Write && recorded ? EIO : 0;
    });
    auto failed = save("x", storage::encode_base64("a"));
    // Cleared before the first assertion that could leave the test, because the hook holds
    // references to local variables.
    storage::set_export_fault_hook({});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Dateisystem: " + std::error_code(EIO, std::generic_category()).message());
    // The failure must not take the record back, since the next start needs it; the target name
    // itself must not exist.
    EXPECT_EQ(storage::recorded_export_folder(local).value_or("(none)"), dir / "Dritte Ablage");
    EXPECT_FALSE(fs::exists(dir / "Dritte Ablage" / "Entwurf.fountain"));
    commands::forget_save_folder();
}

// Any name the file system takes is saved, the longest too.
TEST_F(FileCommands, SaveWritesTheLongestLegalName) {
    // 255 bytes is the usual Linux limit for one file name. The name already ends in .fountain,
    // nine bytes, so nothing is appended that would push it over: 246 + 9 = 255.
    for (std::size_t length : {214u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 9, 'n') + ".fountain";
        host.answers = {dir / name};
        auto result = save("x", storage::encode_base64("lang"));
        ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
        EXPECT_EQ(result->dump(), Json({{"saved", true}, {"fileName", name}}).dump());
        EXPECT_EQ(test::read_file(dir / name), "lang");
    }
}

TEST(FileInputReaders, RefuseMissingAndMistypedFields) {
    // Empty data is a valid field for the reader, in line with the save that writes an empty file.
    auto ok = commands::read_save_file_input(nlohmann::json::parse(
        R"({"filter":{"name":"F","extensions":["fdx"]},"suggestedName":"s","title":"t","data":""})"));
    EXPECT_TRUE(ok.ok());
    // In turn: a title that is a number, no filters, a filter without extensions, an extension
    // that is a number, and an array in place of the object.
    for (const char* bad : {R"({"filters":[],"title":1})", R"({"title":"t"})", R"({"filters":[{"name":"F"}],"title":"t"})",
                            R"({"filters":[{"name":"F","extensions":[1]}],"title":"t"})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(commands::read_open_file_input(nlohmann::json::parse(bad)).ok());
    }
}

}  // namespace
}  // namespace qh
