// The mapping of service statuses a request does not accept to the user's words. Pure apart
// from the Warn line for 5xx (target app_lib::server). Safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/error.hpp"

namespace qh::server {

inline constexpr std::string_view server_log_target = "app_lib::server";

inline constexpr std::string_view status_400_text = "Der Server hat die Angaben nicht angenommen.";
inline constexpr std::string_view status_401_text = "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an.";
inline constexpr std::string_view status_403_text = "Das darf dein Konto nicht.";
inline constexpr std::string_view status_404_text = "Das gibt es auf dem Server nicht (mehr).";
inline constexpr std::string_view status_413_text = "Die Daten sind zu groß für den Server.";
inline constexpr std::string_view status_429_text = "Zu viele Anfragen. Versuch es später noch einmal.";
inline constexpr std::string_view status_413_send_out_text = "Das PDF ist zu groß für den Versand.";
inline constexpr std::string_view status_429_send_out_text =
    "Für den Moment sind genug Mails verschickt. Versuch es später noch einmal.";
inline constexpr std::string_view server_unavailable_text = "Der Quillhaven-Server ist gerade nicht erreichbar.";
// A request that reached the service and got no whole answer within the agent's time limit.
inline constexpr std::string_view server_too_slow_text = "Der Quillhaven-Server hat zu lange nicht geantwortet.";
inline constexpr std::string_view unexpected_status_prefix = "Unerwartete Antwort des Servers (";
inline constexpr std::string_view server_status_log_prefix = "Server antwortet mit ";

// Which words 413 and 429 get: the send-out requests speak of the PDF and of mails, every
// other request of data and requests in general.
enum class StatusWording { General, SendOut };

// 400 InvalidInput, 401 Unauthorized, 403 Forbidden, 404 NotFound, 413 TooLarge,
// 429 RateLimited, 500–599 Unavailable (logged at Warn), anything else Internal
// "Unerwartete Antwort des Servers (<status>)".
AppError status_error(std::uint16_t status, StatusWording wording = StatusWording::General);

}  // namespace qh::server
