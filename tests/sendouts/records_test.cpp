// Reading the send-out records and team members the service reports, the e-mail plausibility
// rule, and the PDF decoding of a send-out.
#include <gtest/gtest.h>

#include "commands/server.hpp"
#include "lib/error.hpp"
#include "server/email.hpp"
#include "server/reply.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh {
namespace {

// Leaves out structure and originality and gives characters as null, so that reading has to treat
// a missing score and a null score alike.
const std::string coverage_in =
    R"({"logline":"L","synopsis":"S","scores":{"premise":3,"characters":null,"dialogue":5},"verdict":"consider","strengths":"a","weaknesses":"b","comment":"c"})";
// The same coverage as it is written back: all five scores appear in a fixed order, and both the
// missing ones and the null one come out as null.
const std::string coverage_out =
    R"({"logline":"L","synopsis":"S","scores":{"premise":3,"characters":null,"structure":null,"dialogue":5,"originality":null},"verdict":"consider","strengths":"a","weaknesses":"b","comment":"c"})";

// A list of one send-out with one recipient whose members are `recipient` (raw JSON members).
std::string list_with(const std::string& recipient, const std::string& sendout_extra = R"("withdrawn":false,)") {
    // `sendout_extra` is pasted directly before the recipients key, so it must be empty or end
    // with a comma. `recipient` closes its object and must not end with one.
    return R"({"sendouts":[{"id":"s1","kind":"approval","title":"T","createdAt":"c","expiresAt":"e",)" + sendout_extra +
           R"("recipients":[{"email":"a@b.de","name":"A",)" + recipient + "}]}]}";
}

std::string answer_with(const std::string& recipient, const std::string& project = "null", bool withdrawn = false) {
    // `project` goes in as raw JSON, so an id has to bring its own quotes, as in "\"p1\"". The
    // written form has a projectId even where the body had none, and it has no language.
    return R"([{"id":"s1","kind":"approval","projectId":)" + project +
           R"(,"title":"T","createdAt":"c","expiresAt":"e","withdrawn":)" + (withdrawn ? "true" : "false") +
           R"(,"recipients":[{"email":"a@b.de","name":"A",)" + recipient + "}]}]";
}

struct ReadCase {
    std::string name;
    std::string body;
    // An empty list is written as "[]", so an empty string can only mean that reading fails.
    std::string answer;  // the written answer; empty when reading fails
    std::string error;   // the message after "Antwort des Servers: json: " when it fails, before its place
    // Has a default so that rows that read well can leave it out. Only the failing branch of the
    // loops looks at it.
    std::string at {};   // the text of the body that ends where the fault lies
};

// " at line 1 column C": the column of the last character of `at`'s first occurrence in a one-line body.
std::string place(const std::string& body, const std::string& at) {
    // The first match counts, so `at` must be long enough not to occur earlier in the body. For
    // the body {"items":[]} and the text []} the match starts at index 9, and 9 + 3 gives column
    // 12, the closing brace.
    std::size_t found = body.find(at);
    // This check does not stop the helper. When the text is missing, the column built below is
    // meaningless, and this failure is the one to read first.
    EXPECT_NE(found, std::string::npos) << at;
    return " at line 1 column " + std::to_string(found + at.size());
}

TEST(SendoutRecords, ListsReadAndWritten) {
    // The shortest recipient that can be read. answeredAt and coverage may be missing; when
    // written, answeredAt becomes null while coverage is left out, which is why `open_out` has
    // only the one extra member.
    const std::string open = R"("status":"open","note":"")";
    const std::string open_out = R"("status":"open","note":"","answeredAt":null)";
    // Each record may also come as an array with its values in a fixed order, which is why [[]] is
    // an empty list but [] is a list record with no elements. A send-out has eight values ending
    // in withdrawn and recipients, a recipient has six ending in answeredAt and coverage, and a
    // coverage has seven. The places follow the reading: a missing field or a short array is
    // reported at the closing bracket, a repeated key at its second occurrence, and a wrong value
    // at the end of that value.
    const std::vector<ReadCase> cases = {
        {"plain", list_with(open), answer_with(open_out), ""},
        {"an empty list", R"({"sendouts":[]})", "[]", ""},
        {"a further key next", R"({"sendouts":[],"next":"x"})", "[]", ""},
        {"the list as a one-element array", R"([[]])", "[]", ""},
        {"a bare array", "[]", "", "invalid length 0, expected struct SendoutList with 1 element", "[]"},
        {"no sendouts", R"({"items":[]})", "", "missing field `sendouts`", R"([]})"},
        {"project id and a language", list_with(open, R"("projectId":"p1","language":"de","withdrawn":true,)"),
         answer_with(open_out, "\"p1\"", true), ""},
        {"project id null", list_with(open, R"("projectId":null,"withdrawn":false,)"), answer_with(open_out), ""},
        {"without withdrawn", list_with(open, ""), "", "missing field `withdrawn`", R"(""}]})"},
        {"withdrawn twice", list_with(open, R"("withdrawn":false,"withdrawn":true,)"), "", "duplicate field `withdrawn`",
         R"("withdrawn":false,"withdrawn")"},
        {"answered, with a coverage",
         list_with(R"("status":"reviewed","note":"n","answeredAt":"t","coverage":)" + coverage_in),
         answer_with(R"("status":"reviewed","note":"n","answeredAt":"t","coverage":)" + coverage_out), ""},
        {"coverage null", list_with(open + R"(,"coverage":null,"answeredAt":null)"), answer_with(open_out), ""},
        {"note null", list_with(R"("status":"open","note":null)"), "", "invalid type: null, expected a string for `note`",
         R"("note":null)"},
        {"status expired", list_with(R"("status":"expired","note":"")"), "",
         "unknown variant `expired`, expected one of `open`, `approved`, `rejected`, `confirmed`, `reviewed`", R"("expired")"},
        {"kind newsletter", R"({"sendouts":[["s1","newsletter",null,"T","c","e",false,[]]]})", "",
         "unknown variant `newsletter`, expected one of `approval`, `callsheet`, `revision`, `coverage`", R"("newsletter")"},
        {"verdict as a number", list_with(open + R"(,"coverage":{"logline":"L","synopsis":"S","scores":{},"verdict":1,"strengths":"a","weaknesses":"b","comment":"c"})"),
         "", "invalid type: integer `1`, expected variant identifier", R"("verdict":1)"},
        {"scores of 0 and 255, other keys absent",
         list_with(open + R"(,"coverage":["L","S",{"premise":0,"originality":255},"pass","a","b","c"])"),
         answer_with(open_out + R"(,"coverage":{"logline":"L","synopsis":"S","scores":{"premise":0,"characters":null,"structure":null,"dialogue":null,"originality":255},"verdict":"pass","strengths":"a","weaknesses":"b","comment":"c"})"),
         ""},
        {"scores as an array", list_with(open + R"(,"coverage":["L","S",[1,2,3,4,null],"recommend","a","b","c"])"),
         answer_with(open_out + R"(,"coverage":{"logline":"L","synopsis":"S","scores":{"premise":1,"characters":2,"structure":3,"dialogue":4,"originality":null},"verdict":"recommend","strengths":"a","weaknesses":"b","comment":"c"})"),
         ""},
        {"score 256", list_with(open + R"(,"coverage":["L","S",{"premise":256},"pass","a","b","c"])"), "",
         "invalid value: integer `256`, expected u8 for `premise`", R"("premise":256)"},
        {"score -1", list_with(open + R"(,"coverage":["L","S",{"dialogue":-1},"pass","a","b","c"])"), "",
         "invalid value: integer `-1`, expected u8 for `dialogue`", R"("dialogue":-1)"},
        {"score 3.5", list_with(open + R"(,"coverage":["L","S",{"structure":3.5},"pass","a","b","c"])"), "",
         "invalid type: floating point `3.5`, expected u8 for `structure`", R"("structure":3.5)"},
        {"coverage of six values", list_with(open + R"(,"coverage":["L","S",{},"pass","a","b"])"), "",
         "invalid length 6, expected struct Coverage with 7 elements", R"(["L","S",{},"pass","a","b"])"},
        {"recipient as an array of six", R"({"sendouts":[["s1","callsheet",null,"T","c","e",false,[["a@b","","confirmed","",null,null]]]]})",
         R"([{"id":"s1","kind":"callsheet","projectId":null,"title":"T","createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[{"email":"a@b","name":"","status":"confirmed","note":"","answeredAt":null}]}])",
         ""},
        {"send-out as an array of seven", R"({"sendouts":[["s1","callsheet",null,"T","c","e",false]]})", "",
         "invalid length 7, expected struct Sendout with 8 elements", "false]"},
        {"recipient as a number", R"({"sendouts":[["s1","revision",null,"T","c","e",false,[5]]]})", "",
         "invalid type: integer `5`, expected struct SendoutRecipient", "[5"},
        {"recipient of five values", R"({"sendouts":[["s1","revision",null,"T","c","e",false,[["a","b","open","",null]]]]})",
         "", "invalid length 5, expected struct SendoutRecipient with 6 elements", "null]"},
    };
    // One table serves both outcomes. An ASSERT that fails leaves the whole test, so the rows
    // after it are not run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list reader is passed in as a function. read_reply_record applies it to the text,
        // and its errors carry the German prefix and the place checked below.
        auto list = server::read_reply_record<std::vector<commands::Sendout>>(c.body, commands::read_sendout_list);
        if (c.answer.empty()) {
            // Must stop here when reading succeeded, because the lines below ask the result for
            // its error.
            ASSERT_FALSE(list);
            // A malformed answer from the service has the code "internal", whichever member was at
            // fault.
            EXPECT_EQ(error_code(list.error().kind()), "internal");
            EXPECT_EQ(list.error().message(), "Antwort des Servers: json: " + c.error + place(c.body, c.at));
        } else {
            ASSERT_TRUE(list) << list.error().message();
            // Compares the dumped text and not parsed values, so the order of the keys and the
            // explicit nulls are checked too.
            EXPECT_EQ(commands::sendout_list_json(*list).dump(), c.answer);
        }
    }
}

TEST(SendoutRecords, MembersReadAndWritten) {
    // Members follow the same rules as send-outs: an object with its keys in any order, or an
    // array of id and name. Fields such as role and team are dropped. In the bare array, the outer
    // brackets are taken as the list record itself, so its first element should be the array of
    // members, and the error names a map found in that position.
    const std::vector<ReadCase> cases = {
        {"two members, further fields dropped", R"({"members":[{"name":"B","id":"u2","role":"admin"},["u3","C"]],"team":"t"})",
         R"([{"id":"u2","name":"B"},{"id":"u3","name":"C"}])", ""},
        {"no members", R"({"members":[]})", "[]", ""},
        {"a member without name", R"({"members":[{"id":"u2"}]})", "", "missing field `name`", R"("u2"})"},
        {"without members", R"({"team":"t"})", "", "missing field `members`", R"("t"})"},
        {"a bare array", R"([{"id":"u2","name":"B"}])", "", "invalid type: map, expected a sequence for `members`", R"("B"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = server::read_reply_record<std::vector<commands::TeamMember>>(c.body, commands::read_member_list);
        // As above, an empty answer marks a row whose reading must fail.
        if (c.answer.empty()) {
            ASSERT_FALSE(list);
            EXPECT_EQ(list.error().message(), "Antwort des Servers: json: " + c.error + place(c.body, c.at));
        } else {
            ASSERT_TRUE(list) << list.error().message();
            EXPECT_EQ(commands::member_list_json(*list).dump(), c.answer);
        }
    }
}

TEST(SendoutRecords, AFaultNamesItsLineAndColumn) {
    // The rest of the send-out is valid, so the kind is the only thing that can be reported.
    const std::string rest = R"("title": "T", "createdAt": "c", "expiresAt": "e", "withdrawn": false, "recipients": [])";
    const std::string body = "{\n  \"sendouts\": [\n    {\"id\": \"s1\", \"kind\": \"memo\", " + rest + "}\n  ]\n}";
    auto list = server::read_reply_record<std::vector<commands::Sendout>>(body, commands::read_sendout_list);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message(),
              "Antwort des Servers: json: unknown variant `memo`, expected one of `approval`, `callsheet`, `revision`, "
              "`coverage` at line 3 column 31");
    // A key escaped in the text is the member it names.
    auto escaped = server::read_reply_record<std::vector<commands::Sendout>>(
        R"({"send\u006futs":[{"id":5,"kind":"approval","title":"T","createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[]}]})",
        commands::read_sendout_list);
    ASSERT_FALSE(escaped);
    // The column counts the text as it was sent: the escape takes six columns although it stands
    // for one letter. The quoted key fills columns 2 to 16, and the 5 is at column 25.
    EXPECT_EQ(escaped.error().message(), "Antwort des Servers: json: invalid type: integer `5`, expected a string for `id` at line 1 column 25");
}

TEST(SendoutRecords, PlausibleEmail) {
    // The longest address accepted. The table also tries it with one more letter, which must fail.
    std::string local254 = std::string(249, 'a') + "@b.de";  // 254 characters
    // Being accepted at 255 bytes shows that the limit counts characters and not bytes.
    std::string umlaut_local = "ä" + std::string(248, 'a') + "@b.de";  // 254 characters, 255 bytes
    // The rule is loose on purpose of the cases: a second @ and two dots inside the domain pass.
    // What fails is an empty local part, a domain without a dot or with one at either end, white
    // space or control characters, including those outside ASCII, and bytes that are not UTF-8.
    const struct {
        std::string address;
        bool plausible;
    } cases[] = {
        {"a@b.de", true},
        {" a@b.de", false},
        {"a@b.de ", false},
        {"a@x@b.de", true},
        {"a@b..de", true},
        {"a@.b.de", false},
        {"a@b.de.", false},
        {"a@bde", false},
        {"@b.de", false},
        {"ab.de", false},
        {"", false},
        {"a\x01@b.de", false},
        {"a\x7f@b.de", false},
        {"a\xc2\x85@b.de", false},          // U+0085
        {"a\xc2\xa0@b.de", false},          // U+00A0
        {"a\xe3\x80\x80@b.de", false},      // U+3000
        {"\xc3\xa4@b.de", true},            // ä
        {"a\xff@b.de", false},
        {local254, true},
        {local254 + "e", false},
        {umlaut_local, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // EXPECT lets the loop go on, so one run shows every address that is judged wrongly.
        EXPECT_EQ(server::is_plausible_email(c.address), c.plausible);
    }
}

TEST(SendoutRecords, PdfDecoding) {
    // Builds the base64 text of a file that has the right first five bytes and filler after them.
    // `size` must be at least 5, since replacing the start of a shorter string would make it
    // longer than asked.
    auto pdf_of = [](std::size_t size) {
        std::string bytes(size, 'x');
        bytes.replace(0, 5, "%PDF-");
        return storage::encode_base64(std::string_view(bytes));
    };
    const std::string largest = pdf_of(commands::pdf_max_bytes);
    // Ties the two limits together: the character limit is exactly the encoded length of the
    // largest file. With the 10 MiB named in the table, 10485760 bytes make 3495254 groups of
    // three, the last one padded, and so 13981016 characters.
    ASSERT_EQ(largest.size(), commands::pdf_base64_max_chars);
    // The rows fix the order of the checks. The text length comes first, so one character too many
    // is "too_large" even if it is not base64; then comes the decoding, then the start of the
    // file. One byte over the limit only uses up a padding character and leaves the text length as
    // it was, so the decoded size has to be checked as well.
    const struct {
        std::string name;
        std::string base64;
        std::string code;  // empty: decoded
        std::string message;
    } cases[] = {
        {"10 MiB", largest, "", ""},
        {"the longest text, not base64", std::string(commands::pdf_base64_max_chars, '!'), "invalid_input",
         "Das PDF ist nicht lesbar."},
        {"one character more, not base64", std::string(commands::pdf_base64_max_chars + 1, '!'), "too_large",
         "Das PDF ist größer als 10 MB."},
        {"10 MiB and one byte", pdf_of(commands::pdf_max_bytes + 1), "too_large", "Das PDF ist größer als 10 MB."},
        {"%PDF- alone", storage::encode_base64(std::string_view("%PDF-")), "", ""},
        {"%PDF", storage::encode_base64(std::string_view("%PDF")), "invalid_input", "Das ist kein PDF."},
        {"a byte-order mark first", storage::encode_base64(std::string_view("\xEF\xBB\xBF%PDF-1.7")), "invalid_input",
         "Das ist kein PDF."},
        {"empty", "", "invalid_input", "Das ist kein PDF."},
        {"without padding", "JVBERi0", "invalid_input", "Das PDF ist nicht lesbar."},
        {"with a line break", "JVBE\nRi0x", "invalid_input", "Das PDF ist nicht lesbar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pdf = commands::decode_sendout_pdf(c.base64);
        if (c.code.empty()) {
            ASSERT_TRUE(pdf) << pdf.error().message();
            // Encoding the decoded bytes again must give the same text, which checks the whole
            // content without a second copy of it in the table.
            EXPECT_EQ(storage::encode_base64(std::string_view(*pdf)), c.base64);
        } else {
            ASSERT_FALSE(pdf);
            // Both the code and the message are compared, because two different faults share the
            // code "invalid_input".
            EXPECT_EQ(error_code(pdf.error().kind()), c.code);
            EXPECT_EQ(pdf.error().message(), c.message);
        }
    }
}

}  // namespace
}  // namespace qh
