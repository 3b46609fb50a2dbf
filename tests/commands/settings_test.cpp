// Settings: the key rule, the canonical stored text (python3's json module as the oracle),
// the size limit, corrupt rows, and the wrapper's refusals, through the real dispatcher and a
// real library index read back with the sqlite3 tool.
#include <cstdio>
#include <sys/wait.h>

#include "command_fixture.hpp"
#include "commands/settings.hpp"
#include "lib/json_depth.hpp"
#include "lib/utf8.hpp"

namespace qh {
namespace {

using test::call_command;
using test::LogCapture;

// Runs a command line and gives its standard output.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the child and gives its wait status. WIFEXITED comes first because
    // WEXITSTATUS means something only for a normal exit, not for a death by signal. A failed
    // check is recorded but does not stop the test, so the caller still gets whatever was printed.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return out;
}

std::string sqlite_query(const std::filesystem::path& db, const std::string& sql) {
    // The statement goes through a file and the shell's input redirection, so its own quotation
    // marks need no shell quoting and its length is not bound by the limit on one argument. The
    // nesting test below sends 400,000 brackets this way.
    test::TempDir dir("qh-sql");
    test::write_file(dir / "q.sql", sql);
    std::string out = run_output("sqlite3 '" + db.string() + "' < '" + (dir / "q.sql").string() + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// python3's canonical form of each JSON text (sorted keys, compact, non-ASCII kept), one
// python run for all of them.
std::vector<std::string> python_canonical(const std::vector<std::string>& json_texts) {
    // The texts travel as one JSON array of strings, so python decodes each exactly as written
    // here, escapes included, before it parses it a second time as a value.
    test::TempDir dir("qh-py");
    nlohmann::json list = json_texts;
    test::write_file(dir / "in.json", list.dump());
    std::string out = run_output(
        "python3 -c 'import json,sys\nfor t in json.load(open(sys.argv[1], encoding=\"utf-8\")):\n"
        "  sys.stdout.write(json.dumps(json.loads(t), sort_keys=True, separators=(\",\",\":\"), "
        "ensure_ascii=False) + \"\\x1e\")' '" +
        (dir / "in.json").string() + "'");
    std::vector<std::string> texts;
    std::size_t start = 0;
    // Every text is followed by the byte 0x1e, the last one too, so n texts give n finds. JSON
    // escapes control characters inside strings, so this byte cannot occur within a text.
    for (std::size_t sep; (sep = out.find('\x1e', start)) != std::string::npos; start = sep + 1)
        texts.push_back(out.substr(start, sep - start));
    EXPECT_EQ(texts.size(), json_texts.size());
    // Callers index the result in step with their input. The resize keeps that within bounds when
    // python gave fewer texts, with empty strings that then fail the comparison.
    texts.resize(json_texts.size());
    return texts;
}

class Settings : public ::testing::Test {
protected:
    // Without this the dispatcher refuses the settings commands with the "state not managed" text
    // that the last test pins.
    void SetUp() override { managed.manage(library.state); }
    Reply set(const std::string& key, nlohmann::json value) {
        return call_command(managed, "settings_set", {{"key", key}, {"value", std::move(value)}});
    }
    // Reads the row in a separate sqlite3 process, so it sees what was committed to the file and
    // not what the library's own connection holds. A key without a row gives an empty string.
    std::string stored(const std::string& key) {
        return sqlite_query(library.database(), "SELECT value_json FROM settings WHERE key = " +
                                                     storage::sql_text_literal(key) + ";");
    }
    // Declared before managed, so it is destroyed after it.
    test::LibraryFixture library;
    ManagedState managed;
};

TEST_F(Settings, StoredTextIsPythonsCanonicalForm) {
    // Keys sort by code point, which is also the byte order of UTF-8: "ａ" (U+FF41) comes before
    // "😀" (U+1F600), while UTF-16 units would turn them round. Within ASCII the second text gives
    // "-", "A", "_", "a", "a.b", "a_b", "z". The integers are the ends of the unsigned and signed
    // 64-bit ranges, which must not pass through a double.
    const std::vector<std::string> values = {
        R"({"b": 1, "a": [true, null]})",
        R"({"z": {"y": {"b": "x", "a": "y"}}, "A": 0, "a": 1, "a.b": 2, "a_b": 3, "_": 4, "-": 5})",
        R"({"ä": 1, "z": 2, "é": 3, "😀": 4, "\u00e4a": 5, "ａ": 6})",
        R"(["tab\tnl\ncr\rbs\bff\f", "quote\" back\\ slash/", "\u0001\u001f\u007f", "ä€😀"])",
        R"([18446744073709551615, -9223372036854775808, 0, -1, 9223372036854775807])",
        R"("")",
        R"(null)",
        R"({"":{"":[]},"  ":{}})",
        R"([[[[]]], {}, "\u2028\u2029"])",
    };
    auto expected = python_canonical(values);
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(set("k" + std::to_string(i), nlohmann::json::parse(values[i])).ok) << values[i];
        EXPECT_EQ(stored("k" + std::to_string(i)), expected[i]) << values[i];
    }
}

TEST_F(Settings, NumbersKeepTheirValue) {
    // Exponent spelling may differ from python's; the value may not.
    const std::vector<std::string> numbers = {"1.25", "0.1", "1e300", "-2.5e-308", "1.0",
                                              "123456789012345678901234567890"};
    // The 30-digit integer fits no 64-bit type, so it is parsed here as a double, while python
    // keeps every digit. Comparing through stod puts both on the same nearest double.
    auto python = python_canonical(numbers);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(set("n", nlohmann::json::parse(numbers[i])).ok) << numbers[i];
        double ours = std::stod(stored("n"));
        EXPECT_EQ(ours, std::stod(python[i])) << numbers[i];
        EXPECT_EQ(ours, std::stod(numbers[i])) << numbers[i];
    }
    ASSERT_TRUE(set("editor.zoom", 1.25).ok);
    Reply all = call_command(managed, "settings_get_all");
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.value["editor.zoom"], 1.25);
}

TEST_F(Settings, KeyRule) {
    // Six characters plus 94 make exactly 100, the longest key accepted; one more is refused
    // below.
    const std::string hundred = "Ab-9._" + std::string(94, 'x');
    const std::vector<std::string> good = {"a", "editor.zoom", "UI.Panel_width-2", "...", "-", "_", hundred};
    for (const auto& key : good) EXPECT_TRUE(set(key, 1).ok) << key;
    const std::vector<std::string> bad = {"", "a b", "ä", "a/b", "a:b", "tab\t", hundred + "y", "ß" + hundred};
    for (const auto& key : bad) {
        Reply reply = set(key, 1);
        ASSERT_FALSE(reply.ok) << key;
        EXPECT_EQ(reply.value["code"], "invalid_input");
        // The refused key is repeated in the message, cut by utf8_prefix, so a long key cannot
        // swell the answer.
        EXPECT_EQ(reply.value["message"], "Ungültiger Einstellungsschlüssel: " + utf8_prefix(key, 100)) << key;
    }
    // The good keys all differ, so equal counts show that each got its row and that no refused key
    // left one.
    EXPECT_EQ(sqlite_query(library.database(), "SELECT count(*) FROM settings;"), std::to_string(good.size()));
    Reply long_key = set(hundred + "y", 1);
    EXPECT_EQ(long_key.value["message"], "Ungültiger Einstellungsschlüssel: " + hundred);
}

TEST_F(Settings, SizeLimitCountsBytesOfTheStoredText) {
    // A string value's text is its letters plus two quotation marks.
    EXPECT_TRUE(set("s", std::string(65534, 'a')).ok);
    // 65,534 letters and two quotation marks make 65,536 bytes, the largest text accepted. One
    // more letter gives 65,537 and is refused.
    EXPECT_EQ(stored("s").size(), 65536u);
    Reply too_big = set("s", std::string(65535, 'a'));
    ASSERT_FALSE(too_big.ok);
    EXPECT_EQ(too_big.value.dump(), R"({"code":"invalid_input","message":"Einstellung s ist zu groß."})");
    EXPECT_EQ(stored("s").size(), 65536u) << "the earlier value stays";

    std::string umlauts30k, umlauts33k;
    for (int i = 0; i < 30000; ++i) umlauts30k += "ä";
    for (int i = 0; i < 33000; ++i) umlauts33k += "ä";
    EXPECT_TRUE(set("u", umlauts30k).ok);
    // Each "ä" takes two bytes: 30,000 of them give 60,002 with the quotation marks. 33,000 give
    // 66,002 and are refused although the number of characters is far below the limit.
    EXPECT_EQ(stored("u").size(), 60002u);
    EXPECT_FALSE(set("u", umlauts33k).ok);

    // White space in the request does not count: only the compact text is measured.
    std::string spaced = "[";
    for (int i = 0; i < 30000; ++i) spaced += (i ? ",   1" : "1");
    spaced += "]";
    // The request text has 149,998 bytes, but the compact form has 30,000 digits, 29,999 commas
    // and two brackets, 60,001 in all, which fits.
    ASSERT_GT(spaced.size(), 65536u);
    EXPECT_TRUE(set("w", nlohmann::json::parse(spaced)).ok);
}

TEST_F(Settings, WriteTwiceKeepsOneRowWithTheSecondValueAndTime) {
    // settings_set_at takes the time as an argument, so both writes have known stamps and the
    // whole row can be compared.
    ASSERT_TRUE(commands::settings_set_at(*library.state, "theme", "dark", 1000).ok());
    ASSERT_TRUE(commands::settings_set_at(*library.state, "theme", {{"mode", "light"}}, 2000).ok());
    EXPECT_EQ(sqlite_query(library.database(), "SELECT key, value_json, updated_at FROM settings;"),
              R"(theme|{"mode":"light"}|2000)");
    // A JSON null is a value like any other: it is stored as the text null and does not delete the
    // key.
    ASSERT_TRUE(set("theme", nullptr).ok);
    EXPECT_EQ(stored("theme"), "null");
    EXPECT_GE(std::stoll(sqlite_query(library.database(), "SELECT updated_at FROM settings;")), 2000);
    Reply all = call_command(managed, "settings_get_all");
    EXPECT_EQ(all.value.dump(), R"({"theme":null})");
}

TEST_F(Settings, GetAllAnswersByteOrderAndSkipsCorruptRows) {
    EXPECT_EQ(call_command(managed, "settings_get_all").value.dump(), "{}");
    // Written past the command, since settings_set would store only canonical text. White space
    // around a value is fine, but 'broken' ends too early and 'tail' has a second value after the
    // first.
    sqlite_query(library.database(),
                 "INSERT INTO settings VALUES ('b', '2', 1), ('a_b', ' \"x\" ', 1), ('a.b', '{\"z\":1,\"a\":2}', 1), "
                 "('B', 'true', 1), ('broken', '{', 1), ('tail', '1 2', 1), ('e', '\"\"', 1);");
    LogCapture log;
    Reply all = call_command(managed, "settings_get_all");
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.value.dump(), R"({"B":true,"a.b":{"a":2,"z":1},"a_b":"x","b":2,"e":""})");
    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, LogLevel::Warn);
    EXPECT_EQ(records[0].target, "app_lib::storage::library");
    // rfind with position 0 tests for a prefix; the parser's own explanation after the colon is
    // left open.
    EXPECT_EQ(records[0].message.rfind("Einstellung broken ist beschädigt und wird ignoriert: ", 0), 0u);
    EXPECT_EQ(records[1].message.rfind("Einstellung tail ist beschädigt und wird ignoriert: ", 0), 0u);
    // Skipping happens only in the answer; the corrupt rows stay in the table.
    EXPECT_EQ(sqlite_query(library.database(), "SELECT count(*) FROM settings WHERE key IN ('broken','tail');"), "2");
}

TEST_F(Settings, AStoredValueNestedTooDeepIsSkipped) {
    // 200,000 nested arrays are well-formed JSON, so only the depth can be the reason for the
    // skip. The row beside it is still answered.
    sqlite_query(library.database(), "INSERT INTO settings VALUES ('a', '[1]', 1), ('deep', '" +
                                         std::string(200000, '[') + std::string(200000, ']') + "', 1);");
    LogCapture log;
    Reply all = call_command(managed, "settings_get_all");
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.value.dump(), R"({"a":[1]})");
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Einstellung deep ist beschädigt und wird ignoriert: " + std::string(json_too_deep_text));
}

TEST_F(Settings, AColumnThatIsNotTextFailsTheWholeRead) {
    // The blob holds the bytes of "10", which would parse as a number. Its storage class alone
    // makes the read fail, and then the good row 'a' is not answered either, unlike with corrupt
    // text.
    sqlite_query(library.database(), "INSERT INTO settings VALUES ('a', '1', 1), ('n', X'3130', 1);");
    LogCapture log;
    Reply all = call_command(managed, "settings_get_all");
    ASSERT_FALSE(all.ok);
    EXPECT_EQ(all.value["code"], "storage");
    EXPECT_EQ(all.value["message"].get<std::string>().rfind("Speicherfehler: SQLite: ", 0), 0u);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message.rfind("[storage] Speicherfehler: SQLite: ", 0), 0u);
}

TEST_F(Settings, BrokenLibraryLockIsReportedBeforeTheKeyRule) {
    library.state->library_index.mark_broken();
    // The empty key breaks the key rule too, yet gets the lock's message, so the lock is taken
    // before the key is looked at.
    for (Reply reply : {set("", 1), set("ok", 1), call_command(managed, "settings_get_all")}) {
        EXPECT_EQ(reply.value.dump(),
                  R"({"code":"internal","message":"Interner Fehler: Bibliothek ist nach einem früheren Fehler gesperrt."})");
    }
}

TEST_F(Settings, RefusalsChangeNothingAndLogNothing) {
    LogCapture log;
    struct Case {
        nlohmann::json args;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"key", "a"}}, "command settings_set missing required key value"},
        {{{"value", 1}}, "command settings_set missing required key key"},
        {{{"key", 1}, {"value", 1}}, "invalid args `key` for command `settings_set`: type must be string, but is number"},
    };
    for (const auto& c : cases) {
        Reply reply = call_command(managed, "settings_set", c.args);
        EXPECT_FALSE(reply.ok);
        // A refusal by the wrapper is a bare string, not the object with code and message that a
        // failing command body answers.
        EXPECT_EQ(reply.value, c.text);
    }
    ManagedState empty;
    EXPECT_EQ(call_command(empty, "settings_get_all").value,
              "state not managed for field `state` on command `settings_get_all`. You must call `.manage()` before "
              "using this command");
    EXPECT_EQ(sqlite_query(library.database(), "SELECT count(*) FROM settings;"), "0");
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
}  // namespace qh
