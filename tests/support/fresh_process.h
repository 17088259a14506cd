// A test whose body needs a process of its own: the real backend keeps its X connection for the
// whole process, and some failures and the notification-area icon are told once a process. The
// test runs its body in a fresh run of the test program that runs that test alone, and passes
// when that run passes; so the test program passes run whole and in any order.
//   TEST(Suite, Name) {
//     if (RanInAFreshProcess()) return;
//     ... the body ...
//   }
#pragma once

// In the test program run by ctest or by hand: runs this test alone in a fresh run of the
// program, says what it printed, fails the test when it failed, and is true. In that fresh run:
// false, and the body goes on.
bool RanInAFreshProcess();
