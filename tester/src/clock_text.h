// SPDX-License-Identifier: MIT
// The local time as the user's locale writes it: its medium time format,
// with seconds and without a time zone (14:03:27, 2:03:27 PM).
#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

#include <array>

namespace tester {

// The locale of the time format, from the environment: the first of LC_ALL,
// LC_TIME and LANG that is set and not empty.
QLocale timeLocaleFromEnvironment();

// The locale's medium time format: its short format with the seconds added
// after the minutes (Qt has no medium format, and its long one adds the zone).
QString mediumTimeFormat(const QLocale& locale);

// A locale's medium time texts, made cheaply one second after another: the
// text around the seconds is made once a minute, each seconds field once.
// Gives what QLocale::toString gives for the medium format.
class MediumTimeText {
public:
    explicit MediumTimeText(const QLocale& locale);
    QString text(const QTime& time); // empty for an invalid time or format

private:
    QLocale locale_;
    QString format_;
    QString marked_;  // the format, its seconds field a marker; empty if not one field
    QString seconds_; // the seconds field ("s" or "ss")
    std::array<QString, 60> secondTexts_;
    int minute_ = -1;        // of the day, of before_ and after_
    QString before_, after_; // the minute's text around the seconds
};

// `time` in the medium format of the environment's locale; empty on failure.
QString timeText(const QTime& time);

// The current local time in that format; empty on failure. Used by the
// status-bar clock and by the poll tick's error lines. The text is made
// once for each second it shows.
QString localTimeText();

} // namespace tester
