// The sign-in control: the cancel flag of the browser sign-in that is running, behind the lock
// "Anmeldezustand". A new sign-in replaces the flag and sets the old one, so at most one
// sign-in runs to its end; cancelling takes the flag out and sets it. A broken lock fails with
// Internal "Anmeldezustand nicht verfügbar". Safe from any thread; the lock is held only for
// the exchange, never across a network call.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "state/app_state.hpp"

namespace qh::state {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct SignInControl {
    NamedLock<std::optional<CancelFlag>> flag {sign_in_lock_broken};
};

inline auto lock_sign_in_control(SignInControl& control) { return control.flag.lock(); }

// Puts a new, unset flag in place and sets the one before it; returns the new flag, which the
// running sign-in polls.
inline Result<CancelFlag> begin_sign_in(SignInControl& control) {
    auto held = QH_TRY(lock_sign_in_control(control));
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    if (*held && **held) (**held)->store(true);
    *held = fresh;
    return fresh;
}

// Takes the flag out and sets it; nothing running is no error.
inline VoidResult cancel_sign_in(SignInControl& control) {
    auto held = QH_TRY(lock_sign_in_control(control));
    if (*held && **held) (**held)->store(true);
    held->reset();
    return {};
}

// A sign-in that ended removes its own flag (a newer one stays).
inline VoidResult end_sign_in(SignInControl& control, const CancelFlag& mine) {
    auto held = QH_TRY(lock_sign_in_control(control));
    if (*held && **held == mine) held->reset();
    return {};
}

}  // namespace qh::state
