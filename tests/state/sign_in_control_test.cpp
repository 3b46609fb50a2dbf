/*
 * Checks that a SignInControl holds at most one cancel flag: beginning a sign-in sets the running
 * one's flag and stores a new one, cancelling sets the flag and empties the slot, and ending
 * empties it only for the flag it was given.
 */
#include <gtest/gtest.h>

#include "state/sign_in_control.hpp"

using namespace qh;

TEST(SignInControl, ANewSignInCancelsTheRunningOneAndCancelTakesTheFlagOut) {
    state::SignInControl control;
    EXPECT_FALSE(state::lock_sign_in_control(control).value()->has_value());  // empty at start
    state::CancelFlag first = state::begin_sign_in(control).value();
    EXPECT_FALSE(first->load());
    state::CancelFlag second = state::begin_sign_in(control).value();
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(second->load());

    // The first sign-in ending late must not remove the second one's flag.
    ASSERT_TRUE(state::end_sign_in(control, first).ok());
    // Compares which flag object is held, not its value.
    EXPECT_EQ(**state::lock_sign_in_control(control).value(), second);

    ASSERT_TRUE(state::cancel_sign_in(control).ok());
    EXPECT_TRUE(second->load());
    EXPECT_FALSE(state::lock_sign_in_control(control).value()->has_value());
    EXPECT_TRUE(state::cancel_sign_in(control).ok());  // nothing running

    state::CancelFlag third = state::begin_sign_in(control).value();
    ASSERT_TRUE(state::end_sign_in(control, third).ok());
    // Ending is not cancelling, so the flag stays false.
    EXPECT_FALSE(third->load());
    EXPECT_FALSE(state::lock_sign_in_control(control).value()->has_value());
}

TEST(SignInControl, ABrokenLockHasItsOwnText) {
    state::SignInControl control;
    // A broken lock must come back as an error from both calls.
    control.flag.mark_broken();
    auto begun = state::begin_sign_in(control);
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.error().kind(), ErrorKind::Internal);
    EXPECT_EQ(begun.error().message(), "Anmeldezustand nicht verfügbar");
    EXPECT_EQ(state::cancel_sign_in(control).error().message(), "Anmeldezustand nicht verfügbar");
}
