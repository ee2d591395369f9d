/*
 * Checks the watch's answer and flags for each kind of key in both states, then one sequence that
 * crosses from held to not held. Each table row gets a fresh watch, so no request or hold carries
 * over to the next key.
 */
#include "console/keyboard_watch.h"

#include <gtest/gtest.h>

namespace nomen {
namespace {

using K = WatchKey;

TEST(KeyboardWatch, NotHeld) {
  struct Case {
    K key;
    bool passed_on, brk, hold, echo;
  };
  const Case cases[] = {
      {K::kCtrlBreak, false, true, false, false},
      {K::kCtrlNumLock, false, false, true, false},
      {K::kCtrlAltBreak, false, false, false, false},
      {K::kCtrlPrtSc, true, false, false, true},  // the key also goes on
      {K::kShiftOrCtrl, true, false, false, false},
      {K::kLockOrIns, true, false, false, false},
      {K::kOther, true, false, false, false},
  };
  for (const Case& c : cases) {
    KeyboardWatch w;
    EXPECT_EQ(w.on_key(c.key), c.passed_on) << static_cast<int>(c.key);
    EXPECT_EQ(w.take_break_request(), c.brk);
    EXPECT_EQ(w.take_hold_request(), c.hold);
    EXPECT_EQ(w.take_echo_request(), c.echo);
    // Matters for the kCtrlBreak row: the first take returned true and cleared the flag, so this
    // one must return false.
    EXPECT_FALSE(w.take_break_request()) << "a request is taken once";
  }
}

TEST(KeyboardWatch, Held) {
  struct Case {
    K key;
    bool passed_on, still_held, echo;
  };
  const Case cases[] = {
      {K::kCtrlBreak, false, false, false},  // only releases the hold
      {K::kCtrlNumLock, false, true, false},
      {K::kCtrlAltBreak, false, true, false},
      {K::kCtrlPrtSc, false, false, true},
      {K::kShiftOrCtrl, true, true, false},
      {K::kLockOrIns, false, true, false},
      {K::kOther, false, false, false},      // released, and the key is consumed
  };
  for (const Case& c : cases) {
    KeyboardWatch w;
    // Enters the held state directly, without a kCtrlNumLock press, so the flags checked below can
    // come only from the key under test.
    w.hold();
    EXPECT_EQ(w.on_key(c.key), c.passed_on) << static_cast<int>(c.key);
    EXPECT_EQ(w.held(), c.still_held) << static_cast<int>(c.key);
    EXPECT_EQ(w.take_echo_request(), c.echo);
    EXPECT_FALSE(w.take_break_request()) << "no break while held";
  }
}

TEST(KeyboardWatch, SecondBreakAfterReleaseStops) {
  KeyboardWatch w;
  w.on_key(K::kCtrlNumLock);
  // Taking the request does not start the hold, which is why hold() follows.
  ASSERT_TRUE(w.take_hold_request());
  w.hold();
  w.on_interrupt();
  EXPECT_FALSE(w.held());
  EXPECT_FALSE(w.take_break_request());
  // The first interrupt was spent on ending the hold; this one finds the watch not held and leaves
  // a break request.
  w.on_interrupt();
  EXPECT_TRUE(w.take_break_request());
}

}  // namespace
}  // namespace nomen
