/*
 * Turns a service status into the program's error: known codes get a fixed text, 5xx a logged
 * Unavailable, and whatever is left Internal.
 */
#include "server/status.hpp"

#include <string>

#include "lib/log.hpp"

namespace qh::server {

AppError status_error(std::uint16_t status, StatusWording wording) {
    bool send_out = wording == StatusWording::SendOut;
    switch (status) {
        case 400: return AppError::invalid_input(std::string(status_400_text));
        case 401: return AppError::unauthorized(std::string(status_401_text));
        case 403: return AppError::forbidden(std::string(status_403_text));
        case 404: return AppError::not_found(std::string(status_404_text));
        case 413: return AppError::too_large(std::string(send_out ? status_413_send_out_text : status_413_text));
        case 429:
            return AppError::rate_limited(std::string(send_out ? status_429_send_out_text : status_429_text));
        default: break;
    }
    // Both ends count: 500 and 599 are Unavailable, 600 falls through to Internal. The user's text
    // leaves the number out, so only the log line keeps it.
    if (status >= 500 && status <= 599) {
        log_warn(server_log_target, std::string(server_status_log_prefix) + std::to_string(status));
        return AppError::unavailable(std::string(server_unavailable_text));
    }
    // The prefix ends in an open bracket, closed here: 302 gives "Unerwartete Antwort des Servers
    // (302)".
    return AppError::internal(std::string(unexpected_status_prefix) + std::to_string(status) + ")");
}

}  // namespace qh::server
