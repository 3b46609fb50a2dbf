// The web view's built-in spell checker, with the dictionaries of the script languages.
#include "gtk_host.hpp"

namespace qh::host {

void enable_spell_checking(WebKitWebContext* context) {
    // German and English scripts; a language without an installed dictionary is skipped by
    // the checker.
    static const char* const languages[] = {"de_DE", "en_US", nullptr};
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, languages);
}

}  // namespace qh::host
