/*
 * Checks how HTTP statuses and transport failures become application errors. A table drives
 * status_error and compares wire code, displayed text and log output, with a fresh LogCapture
 * around each call so that records cannot leak between cases. A second test covers the wording
 * used for send-outs, a third the failure that never got a status. Client errors stay out of the
 * log, while server errors and transport failures leave a warning.
 */
#include <gtest/gtest.h>

#include "account/http.hpp"
#include "account_fixture.hpp"
#include "server/status.hpp"

namespace qh {
namespace {

// The display text of an internal error carries the prefix "Interner Fehler: ", which the bare
// message lacks.
struct StatusCase {
    std::uint16_t status;
    const char* code;
    std::string display;
    bool logged;
};

TEST(StatusError, MapsEveryStatusClass) {
    // The pairs 499 and 500, and 599 and 600, mark the edges of the outage range: 500 to 599 is
    // unavailable and logged, its neighbours are internal and name their number.
    const std::vector<StatusCase> cases = {
        {400, "invalid_input", "Der Server hat die Angaben nicht angenommen.", false},
        {401, "unauthorized", "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an.", false},
        {403, "forbidden", "Das darf dein Konto nicht.", false},
        {404, "not_found", "Das gibt es auf dem Server nicht (mehr).", false},
        {413, "too_large", "Die Daten sind zu groß für den Server.", false},
        {429, "rate_limited", "Zu viele Anfragen. Versuch es später noch einmal.", false},
        {500, "unavailable", "Der Quillhaven-Server ist gerade nicht erreichbar.", true},
        {502, "unavailable", "Der Quillhaven-Server ist gerade nicht erreichbar.", true},
        {599, "unavailable", "Der Quillhaven-Server ist gerade nicht erreichbar.", true},
        {600, "internal", "Interner Fehler: Unerwartete Antwort des Servers (600)", false},
        {409, "internal", "Interner Fehler: Unerwartete Antwort des Servers (409)", false},
        {422, "internal", "Interner Fehler: Unerwartete Antwort des Servers (422)", false},
        {302, "internal", "Interner Fehler: Unerwartete Antwort des Servers (302)", false},
        {499, "internal", "Interner Fehler: Unerwartete Antwort des Servers (499)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        test::LogCapture log;
        AppError error = server::status_error(c.status);
        EXPECT_EQ(error_code(error.kind()), c.code);
        EXPECT_EQ(display_app_error(error), c.display);
        EXPECT_EQ(log.has(LogLevel::Warn, "app_lib::server", "Server antwortet mit " + std::to_string(c.status)),
                  c.logged);
        // Counts all records, so an extra line under another target or level fails as well.
        EXPECT_EQ(log.records().size(), c.logged ? 1u : 0u);
    }
}

TEST(StatusError, SendOutsSpeakOfThePdfAndOfMails) {
    EXPECT_EQ(server::status_error(413, server::StatusWording::SendOut).message(), "Das PDF ist zu groß für den Versand.");
    EXPECT_EQ(server::status_error(429, server::StatusWording::SendOut).message(),
              "Für den Moment sind genug Mails verschickt. Versuch es später noch einmal.");
    // The send-out wording changes 413 and 429, while a 404 keeps the general text.
    EXPECT_EQ(server::status_error(404, server::StatusWording::SendOut).message(), "Das gibt es auf dem Server nicht (mehr).");
}

TEST(AccountErrorText, LogsTheCauseAndAnswersNetwork) {
    test::LogCapture log;
    AppError error = account::account_error_text(account::TransportFailure {"Couldn't connect to server"});
    EXPECT_EQ(error_code(error.kind()), "network");
    EXPECT_EQ(error.message(), "Der Quillhaven-Server ist gerade nicht erreichbar.");
    // The cause goes to the log, and the user sees just the general sentence.
    EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: Couldn't connect"));
}

}  // namespace
}  // namespace qh
