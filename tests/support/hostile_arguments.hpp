// Hostile command arguments, shared by the transports' process tests (the command-line tool
// and the dev host's HTTP bridge): each call must be refused the same way by both, at once,
// without a crash and without a change to any file of the library.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace qh::test {

// A hang guard for one refusal; the unoptimised sanitizer build is many times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::seconds refusal_time_limit {90};
#else
inline constexpr std::chrono::seconds refusal_time_limit {5};
#endif

enum class Refusal {
    Code,      // a failed command: the error object with `code`
    Text,      // the argument reader's refusal: a JSON string
    Unparsed,  // the message is no JSON text: the transport refuses it before any command
};

struct HostileCall {
    std::string name;
    std::string command;
    std::string args;  // the argument object's JSON text, byte for byte
    Refusal refusal;
    std::string code {};  // for Refusal::Code
};

inline std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

inline const std::vector<HostileCall>& hostile_calls() {
    static const std::vector<HostileCall> calls = [] {
        const std::string huge(1 << 20, 'x');
        // A cloud structure argument with `member` (raw JSON text) appended to its members.
        auto structure = [](const std::string& member) {
            return R"({"title":"T","logline":"","kind":"series","documents":[],"seasons":[],"episodes":[])" + member + "}";
        };
        auto base_input = [&](const std::string& member) {
            return R"({"input":{"projectId":"0190a5d2-7c1e-7b3a-9f00-1234567890ab","structure":)" + structure(member) + "}}";
        };
        // A send-out input with the given kind, recipients (raw JSON) and PDF text.
        auto send_input = [](const std::string& kind, const std::string& recipients, const std::string& pdf) {
            return R"({"input":{"kind":)" + kind + R"(,"title":"T","message":"","documentName":"d.pdf","recipients":)" +
                   recipients + R"(,"pdf":")" + pdf + "\"}}";
        };
        const std::string save_input =
            R"({"input":{"filter":{"name":"PDF","extensions":["pdf"]},"suggestedName":"a.pdf","title":"Export","data":")";
        return std::vector<HostileCall> {
            {"value nested 200000 deep", "settings_set", R"({"key":"k","value":)" + nested_arrays(200000) + "}",
             Refusal::Code, "invalid_input"},
            {"objects nested 200000 deep", "project_create",
             R"({"input":)" + [] {
                 std::string text;
                 for (int i = 0; i < 200000; ++i) text += R"({"a":)";
                 return text + "1" + std::string(200000, '}');
             }() + "}",
             Refusal::Code, "invalid_input"},
            {"one level over the bound", "settings_set", R"({"key":"k","value":)" + nested_arrays(64) + "}",
             Refusal::Code, "invalid_input"},
            {"huge key", "settings_set", R"({"key":")" + huge + R"(","value":1})", Refusal::Code, "invalid_input"},
            {"huge value", "settings_set", R"({"key":"k","value":")" + huge + R"("})", Refusal::Code, "invalid_input"},
            {"huge id", "project_open", R"({"projectId":")" + huge + R"("})", Refusal::Code, "invalid_input"},
            {"NUL in a key", "settings_set", R"({"key":"a\u0000b","value":1})", Refusal::Code, "invalid_input"},
            {"NUL as an id", "project_open", R"({"projectId":"\u0000"})", Refusal::Code, "invalid_input"},
            {"invalid UTF-8 bytes", "settings_set", "{\"key\":\"\xff\xfe\",\"value\":1}", Refusal::Unparsed},
            {"lone surrogate escape", "settings_set", R"({"key":"\udc00","value":1})", Refusal::Unparsed},
            {"number out of range", "settings_set", R"({"key":"k","value":1e999999})", Refusal::Unparsed},
            {"number as key", "settings_set", R"({"key":5,"value":1})", Refusal::Text},
            {"array as input", "project_create", R"({"input":[]})", Refusal::Text},
            {"object as id", "document_load", R"({"projectId":{},"documentId":"x"})", Refusal::Text},
            {"base64 with stray bits", "file_save", save_input + R"(QR=="}})", Refusal::Code, "invalid_input"},
            {"base64 without padding", "file_save", save_input + R"(QQ"}})", Refusal::Code, "invalid_input"},
            {"base64 with a blank", "file_save", save_input + R"(QQ== "}})", Refusal::Code, "invalid_input"},
            {"parent folder as id", "project_open", R"({"projectId":"../library"})", Refusal::Code, "invalid_input"},
            {"kind in capitals", "project_set_cloud_base", base_input(R"(,"kind":"Series")"), Refusal::Text},
            {"season number 2^32", "project_set_cloud_base",
             base_input(R"(,"seasons":[{"id":"s","number":4294967296,"title":"S","position":0}])"), Refusal::Text},
            {"season number 1.0", "project_apply_structure",
             R"({"input":{"projectId":"x","documents":[],"structure":)" +
                 structure(R"(,"seasons":[["s",1.0,"S",0]])") + "}}",
             Refusal::Text},
            {"drafts null", "project_set_cloud_base", base_input(R"(,"drafts":null)"), Refusal::Text},
            {"structure nested past the bound", "project_set_cloud_base", base_input(R"(,"x":)" + nested_arrays(62)),
             Refusal::Code, "invalid_input"},
            {"lone surrogate in a title", "project_set_cloud_base", base_input(R"(,"title":"\ud800")"), Refusal::Unparsed},
            {"incoming document of four values", "project_apply_structure",
             R"({"input":{"projectId":"x","structure":)" + structure("") + R"(,"documents":[["a","AQ==","{}",1]]}})",
             Refusal::Text},
            {"project id a number", "project_cloud_base", R"({"projectId":5})", Refusal::Text},
            {"slashes in ids", "document_load", R"({"projectId":"a/b","documentId":"/etc/passwd"})", Refusal::Code,
             "invalid_input"},
            // The proof commands ask for the sign-in before they look at ids, so only what the
            // argument readers refuse is refused the same way everywhere.
            {"stamp input nested 200000 deep", "proof_stamp", R"({"input":)" + nested_arrays(200000) + "}", Refusal::Code,
             "invalid_input"},
            {"proof input of half a million values", "proof_create", R"({"input":[)" + [] {
                 std::string values = "0";
                 for (int i = 1; i < 500000; ++i) values += ",0";
                 return values;
             }() + "]}",
             Refusal::Text},
            {"show name as text", "proof_create", R"({"input":{"projectId":"p","documentId":"d","showName":"true"}})",
             Refusal::Text},
            {"negative words", "proof_stamp",
             R"({"input":{"projectId":"p","documentId":"d","hash":"a","words":-1,"characters":0}})", Refusal::Text},
            {"fractional words", "proof_stamp",
             R"({"input":{"projectId":"p","documentId":"d","hash":"a","words":1.5,"characters":0}})", Refusal::Text},
            {"stamp input as an empty array", "proof_stamp", R"({"input":[]})", Refusal::Text},
            {"proof id as a number", "proof_withdraw", R"({"id":7})", Refusal::Text},
            // Likewise the team-service commands: what their argument readers refuse.
            {"send-out input nested 200000 deep", "server_send", R"({"input":)" + nested_arrays(200000) + "}", Refusal::Code,
             "invalid_input"},
            {"mention input of half a million values", "server_notify_mentions", R"({"input":[)" + [] {
                 std::string values = "\"u\"";
                 for (int i = 1; i < 500000; ++i) values += ",\"u\"";
                 return values;
             }() + "]}",
             Refusal::Text},
            {"send-out kind newsletter", "server_send", send_input(R"("newsletter")", R"([{"email":"a@b.de","name":""}])", "JVBERi0="),
             Refusal::Text},
            {"recipients as an object", "server_send", send_input(R"("approval")", R"({"email":"a@b.de","name":""})", "JVBERi0="),
             Refusal::Text},
            // Large enough to show the shape is refused before the document is decoded; the size
            // limit itself is checked in process, where no pipe of 20 MB slows a busy machine.
            {"a 2 MB pdf beside recipients as an object", "server_send",
             send_input(R"("approval")", R"({"email":"a@b.de","name":""})", std::string(2'000'000, 'A')), Refusal::Text},
            {"a user id a number", "server_notify_mentions",
             R"({"input":{"projectId":"p","documentId":"d","commentId":"c","userIds":["u",7]}})", Refusal::Text},
            {"team id a number", "server_team_members", R"({"teamId":5})", Refusal::Text},
            {"list project id null", "server_sendouts", R"({"projectId":null})", Refusal::Text},
            {"send-out id an array", "server_withdraw", R"({"id":["../x"]})", Refusal::Text},
            // And the availability commands.
            {"availability input nested 200000 deep", "server_ask_availability",
             R"({"input":)" + nested_arrays(200000) + "}", Refusal::Code, "invalid_input"},
            {"a shooting day a number", "server_ask_availability",
             R"({"input":{"projectId":"p","title":"T","message":"","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":[20300512],"recipients":[{"email":"a@b.de","name":"","contactId":"c"}]}})",
             Refusal::Text},
            {"an availability recipient without contact", "server_ask_availability",
             R"({"input":{"projectId":"p","title":"T","message":"","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":[],"recipients":[{"email":"a@b.de","name":""}]}})",
             Refusal::Text},
            {"availability project id a number", "server_availability_requests", R"({"projectId":5})", Refusal::Text},
            {"availability id an array", "server_withdraw_availability", R"({"id":["../x"]})", Refusal::Text},
            // The cloud commands read their arguments before they ask for the sign-in.
            {"upload project id a number", "cloud_upload", R"({"projectId":5})", Refusal::Text},
            {"upload team id a number", "cloud_upload", R"({"projectId":"p","teamId":5})", Refusal::Text},
            {"move team id an array", "cloud_move_to_team", R"({"projectId":"p","teamId":[]})", Refusal::Text},
            {"remove project id an object", "cloud_remove", R"({"projectId":{}})", Refusal::Text},
            {"unlink project id null", "cloud_unlink", R"({"projectId":null})", Refusal::Text},
            {"image sync input of three values", "cloud_sync_assets", R"({"input":["p",[],1]})", Refusal::Text},
            {"wanted image a number", "cloud_sync_assets", R"({"input":{"projectId":"p","wanted":[1]}})", Refusal::Text},
            {"deletion input of one value", "cloud_delete_document", R"({"input":["p"]})", Refusal::Text},
            {"download input of three values", "cloud_download",
             R"({"input":["p",)" + structure("") + R"(,[]]})", Refusal::Text},
            {"download state name a number", "cloud_download",
             R"({"input":{"projectId":"p","structure":)" + structure("") + R"(,"documents":[],"ydocs":[{"name":1,"state":"AQ=="}]}})",
             Refusal::Text},
            {"download structure nested past the bound", "cloud_download",
             R"({"input":{"projectId":"p","documents":[],"ydocs":[],"structure":)" + structure(R"(,"x":)" + nested_arrays(62)) + "}}",
             Refusal::Code, "invalid_input"},
        };
    }();
    return calls;
}

// Every file under `root` with its size and a digest of its bytes (folders end in "/"), for
// the before/after comparison. 
inline std::map<std::string, std::string> folder_contents(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = std::filesystem::relative(it->path(), root).string();
        if (!it->is_regular_file()) {
            out[name + "/"] = "";
            continue;
        }
        std::string bytes = read_file(it->path());
        // SQLite's shared-memory index and an empty write-ahead log come and go with connections.
        if (name.ends_with("-shm") || (name.ends_with("-wal") && bytes.empty())) continue;
        out[name] = std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string> {}(bytes));
    }
    return out;
}

}  // namespace qh::test
