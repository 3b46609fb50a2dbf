// The back end's plausibility rule for a recipient's e-mail address, and the checks of the
// recipients, title and message every command that mails people through the service makes
// before it sends. Deliberately loose: the service does the real check. Pure; safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "lib/utf8.hpp"

namespace qh::server {

inline constexpr std::size_t email_max_chars = 254;

// 1 to 254 characters, no white space and no control character, an "@" with something before
// the last one, and after it a part holding a "." that does not begin with "."; the address
// does not end with ".". Ill-formed UTF-8 is never plausible.
bool is_plausible_email(std::string_view address);

inline constexpr std::string_view invalid_email_text = "Eine E-Mail-Adresse ist ungültig.";
inline constexpr std::string_view name_too_long_text = "Ein Name ist zu lang.";
inline constexpr std::string_view sendout_title_text = "Der Titel fehlt oder ist zu lang.";
inline constexpr std::string_view message_too_long_text = "Die Nachricht ist zu lang.";

inline constexpr std::size_t max_recipients = 50;
inline constexpr std::size_t recipient_name_max_chars = 100;
inline constexpr std::size_t sendout_title_max_chars = 200;
inline constexpr std::size_t sendout_message_max_chars = 2000;

// In this order: 1 to 50 recipients (else InvalidInput `count_text`), every address plausible,
// every name at most 100 characters.
template <typename Recipient>
VoidResult check_mail_recipients(std::span<const Recipient> recipients, std::string_view count_text) {
    if (recipients.empty() || recipients.size() > max_recipients) return AppError::invalid_input(std::string(count_text));
    for (const auto& recipient : recipients)
        if (!is_plausible_email(recipient.email)) return AppError::invalid_input(std::string(invalid_email_text));
    for (const auto& recipient : recipients)
        if (utf8_length(recipient.name) > recipient_name_max_chars)
            return AppError::invalid_input(std::string(name_too_long_text));
    return {};
}

// The title trimmed 1 to 200 characters, then the message at most 2000.
VoidResult check_mail_text(std::string_view title, std::string_view message);

}  // namespace qh::server
