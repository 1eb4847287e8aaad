// SPDX-License-Identifier: MIT
// The local time as the user's locale writes it: its medium time format,
// with seconds and without a time zone (14:03:27, 2:03:27 PM).
#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace tester {

// The locale of the time format, from the environment: the first of LC_ALL,
// LC_TIME and LANG that is set and not empty.
QLocale timeLocaleFromEnvironment();

// The locale's medium time format: its short format with the seconds added
// after the minutes (Qt has no medium format, and its long one adds the zone).
QString mediumTimeFormat(const QLocale& locale);

// `time` in the medium format of the environment's locale; empty on failure.
QString timeText(const QTime& time);

// The current local time in that format; empty on failure. Used by the
// status-bar clock and by the poll tick's error lines. The text is made
// once for each second it shows.
QString localTimeText();

} // namespace tester
