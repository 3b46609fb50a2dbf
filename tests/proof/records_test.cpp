// Reading the service's proof replies and writing the commands' answers.
#include <gtest/gtest.h>

#include "commands/proof_records.hpp"
#include "lib/error.hpp"
#include "server/reply.hpp"

namespace qh {
namespace {

using commands::Proof;
using commands::ProofStamp;

// Written in the member order of the answers, so it can stand on both sides of a case, as the body
// and as the expected output.
const std::string stamp_a =
    R"({"id":"s1","projectId":"p1","documentId":"d1","hash":"ab","words":3,"characters":12,"receivedAt":"2026-05-01T10:00:00.000Z"})";

// `members` is pasted between url and createdAt without any separator, so it must be empty or end
// with a comma, as in "title":5, for example.
std::string page(const std::string& members) {
    return R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"https://x.invalid/p/pr1",)" + members +
           R"("createdAt":"2026-05-02T08:00:00Z","stamps":[)" + stamp_a + "]}";
}

// An empty answer is what marks a case as failing, so a case that should succeed always needs its
// expected text, even if that is just [].
struct ReadCase {
    std::string name;
    std::string body;
    std::string answer;  // the written answer; empty when reading fails
    std::string error;   // a part of the message when it fails
};

// T appears in no parameter and must be named at the call, while the reader and writer types are
// deduced. Each body is read by read_reply_record and, if that works, written back and compared as
// text, so one case covers both directions.
template <typename T, typename Reader, typename Writer>
void run_cases(const std::vector<ReadCase>& cases, Reader read, Writer write) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = server::read_reply_record<T>(c.body, read);
        if (c.answer.empty()) {
            ASSERT_FALSE(record);
            EXPECT_EQ(error_code(record.error().kind()), "internal");
            // The prefix is the same for every unreadable reply; c.error then pins down the detail
            // that follows it.
            EXPECT_TRUE(record.error().message().starts_with("Antwort des Servers: ")) << record.error().message();
            EXPECT_NE(record.error().message().find(c.error), std::string::npos) << record.error().message();
        } else {
            ASSERT_TRUE(record) << record.error().message();
            EXPECT_EQ(write(*record).dump(), c.answer);
        }
    }
}

TEST(ProofRecords, StampRepliesInBothForms) {
    // A record may come as an object, matched by name, or as an array, matched by position and
    // exactly seven long. A repeated name is an error, not a case of the last one winning. Counts
    // must be JSON integers: 18446744073709551615 is 2^64 - 1 and is read exactly, while one more
    // no longer fits 64 bits, is parsed as floating point and refused for that, like 1.0 and 1e3.
    const std::vector<ReadCase> cases = {
        {"object", stamp_a, stamp_a, ""},
        {"members in another order, unknown ones skipped",
         R"({"receivedAt":"t","x":{"a":[1,{"b":2}]},"characters":2,"words":1,"hash":"h","documentId":"d","projectId":"p","id":"i"})",
         R"({"id":"i","projectId":"p","documentId":"d","hash":"h","words":1,"characters":2,"receivedAt":"t"})", ""},
        {"array of seven", R"(["i","p","d","h",1,2,"t"])",
         R"({"id":"i","projectId":"p","documentId":"d","hash":"h","words":1,"characters":2,"receivedAt":"t"})", ""},
        {"array of six", R"(["i","p","d","h",1,2])", "", "invalid length 6, expected struct ProofStamp with 7 elements"},
        {"array of eight", R"(["i","p","d","h",1,2,"t","x"])", "", "fewer elements in array"},
        {"a line feed after the value", stamp_a + "\n", stamp_a, ""},
        {"text after the value", stamp_a + " x", "", "json: "},
        {"largest count", R"(["i","p","d","h",18446744073709551615,0,"t"])",
         R"({"id":"i","projectId":"p","documentId":"d","hash":"h","words":18446744073709551615,"characters":0,"receivedAt":"t"})", ""},
        {"count above 64 bits", R"(["i","p","d","h",18446744073709551616,0,"t"])", "", "invalid type: floating point"},
        {"negative words", R"(["i","p","d","h",-1,0,"t"])", "", "invalid value: integer `-1`, expected u64 for `words`"},
        {"words 1.0", R"(["i","p","d","h",1.0,0,"t"])", "", "invalid type: floating point"},
        {"words 1e3", R"(["i","p","d","h",1e3,0,"t"])", "", "invalid type: floating point"},
        {"words as a string", R"(["i","p","d","h","12",0,"t"])", "", "invalid type: string \"12\", expected u64"},
        {"missing receivedAt", R"({"id":"i","projectId":"p","documentId":"d","hash":"h","words":1,"characters":2})", "",
         "missing field `receivedAt`"},
        {"id twice", R"({"id":"i","id":"j","projectId":"p","documentId":"d","hash":"h","words":1,"characters":2,"receivedAt":"t"})",
         "", "duplicate field `id`"},
        {"null id", R"([null,"p","d","h",1,2,"t"])", "", "invalid type: null, expected a string for `id`"},
        {"a number", "5", "", "expected struct ProofStamp"},
        {"not JSON", "<html>", "", "json: "},
        {"empty body", "", "", "json: "},
    };
    run_cases<ProofStamp>(cases, commands::read_proof_stamp, commands::proof_stamp_json);
}

TEST(ProofRecords, PageRepliesWithAndWithoutTitleAndAuthor) {
    // The answer always has title and author between url and createdAt, so the expected text is
    // cut at that point and each case puts its own pair in.
    const std::string written_head = R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"https://x.invalid/p/pr1",)";
    const std::string written_tail = R"("createdAt":"2026-05-02T08:00:00Z","stamps":[)" + stamp_a + "]}";
    // A missing title and a null one read the same in an object. In the array form their places
    // must be filled, with null if need be, so seven values are too few. Stamps inside a page may
    // be arrays too, and a fault in one of them fails the whole page with the message of the inner
    // record.
    const std::vector<ReadCase> cases = {
        {"without title and author", page(""), written_head + R"("title":null,"author":null,)" + written_tail, ""},
        {"both null", page(R"("title":null,"author":null,)"), written_head + R"("title":null,"author":null,)" + written_tail, ""},
        {"both given, markup kept as text", page(R"("title":"<b>Nacht</b> & \"Tag\"","author":"Zoë",)"),
         written_head + R"("title":"<b>Nacht</b> & \"Tag\"","author":"Zoë",)" + written_tail, ""},
        {"array of eight", R"(["pr1","p1","d1","u",null,"A","c",[]])",
         R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"u","title":null,"author":"A","createdAt":"c","stamps":[]})", ""},
        {"array of seven", R"(["pr1","p1","d1","u",null,"A","c"])", "", "expected struct Proof with 8 elements"},
        {"missing url", R"({"id":"pr1","projectId":"p1","documentId":"d1","createdAt":"c","stamps":[]})", "", "missing field `url`"},
        {"title a number", page(R"("title":5,)"), "", "expected a string for `title`"},
        {"a stamp of six values", R"(["pr1","p1","d1","u",null,null,"c",[["i","p","d","h",1,2]]])", "",
         "struct ProofStamp with 7 elements"},
        {"stamps null", R"(["pr1","p1","d1","u",null,null,"c",null])", "", "expected a sequence for `stamps`"},
    };
    run_cases<Proof>(cases, commands::read_proof, commands::proof_json);
}

TEST(ProofRecords, ListRepliesAnswerBareArrays) {
    const std::string summary = R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"u","createdAt":"c","stampCount":3})";
    const std::string written = R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"u","title":null,"author":null,"createdAt":"c","stampCount":3})";
    // The list is itself a record with the single member proofs, which explains the array forms:
    // [[]] is that record with an empty list, [] lacks its one element, and in [{...}] the summary
    // stands where the list should be, hence "invalid type: map". The entries keep their order,
    // pr1 before pr0, and may mix both forms.
    const std::vector<ReadCase> lists = {
        {"empty", R"({"proofs":[]})", "[]", ""},
        {"two in the service's order, extra members dropped",
         R"({"more":1,"proofs":[)" + summary + R"(,["pr0","p1","d1","v","T",null,"b",0]]})",
         "[" + written + R"(,{"id":"pr0","projectId":"p1","documentId":"d1","url":"v","title":"T","author":null,"createdAt":"b","stampCount":0}])",
         ""},
        {"array form", R"([[]])", "[]", ""},
        {"empty array form", "[]", "", "expected struct ProofList with 1 element"},
        {"a bare array of summaries", "[" + summary + "]", "", "invalid type: map, expected a sequence for `proofs`"},
        {"proofs null", R"({"proofs":null})", "", "invalid type: null, expected a sequence for `proofs`"},
        {"proofs missing", R"({})", "", "missing field `proofs`"},
        {"proofs twice", R"({"proofs":[],"proofs":[]})", "", "duplicate field `proofs`"},
        {"stampCount 2.5", R"({"proofs":[["a","p","d","u",null,null,"c",2.5]]})", "", "invalid type: floating point `2.5`"},
        {"stampCount -1", R"({"proofs":[["a","p","d","u",null,null,"c",-1]]})", "", "invalid value: integer `-1`"},
        {"stampCount \"3\"", R"({"proofs":[["a","p","d","u",null,null,"c","3"]]})", "", "invalid type: string \"3\""},
        {"stampCount missing", R"({"proofs":[{"id":"a","projectId":"p","documentId":"d","url":"u","createdAt":"c"}]})", "",
         "missing field `stampCount`"},
    };
    // The record type is the vector itself: the wrapping object is gone after reading, so the
    // writer puts out a bare array.
    run_cases<std::vector<commands::ProofSummary>>(lists, commands::read_proof_list, commands::proof_list_json);

    // The same wrapping under another name. A reply without stamps is an error and not an empty
    // list.
    const std::vector<ReadCase> stamps = {
        {"empty", R"({"stamps":[]})", "[]", ""},
        {"one, extra members read past", R"({"next":null,"stamps":[)" + stamp_a + "]}", "[" + stamp_a + "]", ""},
        {"without stamps", R"({"items":[]})", "", "missing field `stamps`"},
        {"stamps not a list", R"({"stamps":{}})", "", "expected a sequence for `stamps`"},
    };
    run_cases<std::vector<ProofStamp>>(stamps, commands::read_stamp_list, commands::stamp_list_json);
}

TEST(ProofRecords, RepliesOverTheSizeLimitAreRefused) {
    // Blanks after the value are valid JSON whitespace, so only the size of the text changes, not
    // what it says.
    std::string at_limit = stamp_a + std::string(server::reply_size_limit - stamp_a.size(), ' ');
    // Ties the constant to 10 * 1024 * 1024 bytes, so that a changed limit is noticed here.
    // Exactly this size is still accepted.
    ASSERT_EQ(at_limit.size(), 10'485'760u);
    EXPECT_TRUE(server::read_reply(at_limit));
    // One blank more is refused although the JSON is the same, so the limit applies to the whole
    // body.
    auto over = server::read_reply(at_limit + " ");
    ASSERT_FALSE(over);
    EXPECT_EQ(error_code(over.error().kind()), "internal");
    EXPECT_TRUE(over.error().message().starts_with("Antwort des Servers: ")) << over.error().message();
}

}  // namespace
}  // namespace qh
