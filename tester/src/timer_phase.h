// SPDX-License-Identifier: MIT
// Qt's coarse timers (the default kind) wake at rounded moments of the
// monotonic clock so that timers share wake-ups: a 200 ms timer settles on
// the fifths of its seconds, a 1000 ms one on the whole or the half second,
// whichever its first timeout lies nearer (each tick moves it by at most
// 5 % of its interval). The poll (1000 ms) and the clock (200 ms) therefore
// share one wake-up a second only when the poll settles on the whole
// second; on the half second Test wakes six times a second, not five.
#pragma once

namespace tester {

// Whether a 1000 ms coarse timer started now settles on the whole second.
bool pollStartsInStep();

} // namespace tester
