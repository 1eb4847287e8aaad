// SPDX-License-Identifier: MIT
#include "clock_text.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace tester {

namespace {

// Positions of the pattern letters outside quoted literals.
bool isPatternLetter(const QString& format, qsizetype at)
{
    bool quoted = false;
    for (qsizetype i = 0; i < at; ++i)
        if (format[i] == u'\'')
            quoted = !quoted;
    return !quoted && format[at] != u'\'';
}

qsizetype findRun(const QString& format, qsizetype from, QStringView letters, qsizetype* end)
{
    for (qsizetype i = from; i < format.size(); ++i) {
        if (!letters.contains(format[i]) || !isPatternLetter(format, i))
            continue;
        qsizetype j = i;
        while (j < format.size() && format[j] == format[i])
            ++j;
        *end = j;
        return i;
    }
    return -1;
}

// The long format without its zone field: the fallback where the short
// format does not show how hours and minutes are separated.
QString longFormatWithoutZone(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.simplified();
}

constexpr std::array<const char*, 3> kLocaleVariables{"LC_ALL", "LC_TIME", "LANG"};

// The environment's list of entries as it was when the variables were
// last read. The user's locale settings are this process's environment
// variables LC_ALL, LC_TIME and LANG: no other process can change them,
// and in this process only setenv, putenv, unsetenv and clearenv can.
// Each of them changes the list itself (glibc's setenv and putenv put the
// pointer of a new "NAME=value" string into the variable's entry or add an
// entry, unsetenv moves the later entries down, clearenv empties the list).
// So while the list holds the same pointers, no variable has changed: the
// clock's five looks a second compare a few dozen pointers instead of
// scanning the environment three times each.
struct EnvironmentMark {
    char** base = nullptr;
    std::vector<const char*> entries;

    bool holds() const
    {
        if (!base || environ != base)
            return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (environ[i] != entries[i])
                return false;
        return environ[entries.size()] == nullptr;
    }

    static EnvironmentMark now()
    {
        EnvironmentMark mark;
        mark.base = environ;
        for (char** e = environ; e && *e; ++e)
            mark.entries.push_back(*e);
        return mark;
    }
};

// The locale's time format, read once and kept: read again only when one
// of the three variables has a value other than the one it was read with.
struct TimeFormat {
    std::array<std::optional<std::string>, kLocaleVariables.size()> settings;
    EnvironmentMark mark;
    std::optional<MediumTimeText> text;
    unsigned generation = 0;         // of the format
    unsigned environmentChanges = 0; // times the list was found changed
};

bool sameSettings(const TimeFormat& cached)
{
    for (std::size_t i = 0; i < kLocaleVariables.size(); ++i) {
        const char* value = std::getenv(kLocaleVariables[i]);
        const auto& seen = cached.settings[i];
        if (value ? !seen || *seen != value : seen.has_value())
            return false;
    }
    return true;
}

TimeFormat& timeFormat();

} // namespace

QLocale timeLocaleFromEnvironment()
{
    for (const char* name : kLocaleVariables) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        QString locale = QString::fromLocal8Bit(value);
        // "zh_CN.UTF-8", "de_DE@euro": the codeset and modifier do not
        // change the time format.
        locale = locale.section(u'.', 0, 0).section(u'@', 0, 0);
        if (locale == u"C" || locale == u"POSIX" || locale.isEmpty())
            return QLocale::c();
        return QLocale(locale);
    }
    return QLocale::c();
}

QString mediumTimeFormat(const QLocale& locale)
{
    QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    qsizetype end = 0;
    if (findRun(shortFormat, 0, u"s", &end) >= 0)
        return shortFormat; // already shows the seconds

    qsizetype hourEnd = 0, minuteEnd = 0;
    const qsizetype hour = findRun(shortFormat, 0, u"hH", &hourEnd);
    const qsizetype minute = hour < 0 ? -1 : findRun(shortFormat, hourEnd, u"m", &minuteEnd);
    if (minute < 0)
        return longFormatWithoutZone(locale);
    const QString separator = shortFormat.mid(hourEnd, minute - hourEnd);
    if (separator.isEmpty() || separator.contains(u'\''))
        return longFormatWithoutZone(locale);
    QString format = shortFormat;
    format.insert(minuteEnd, separator + QStringLiteral("ss"));
    return format;
}

namespace {

TimeFormat& timeFormat()
{
    static TimeFormat cached;
    if (cached.generation != 0 && cached.mark.holds())
        return cached;
    // Something in the environment moved: its values decide.
    cached.mark = EnvironmentMark::now();
    ++cached.environmentChanges;
    if (cached.generation != 0 && sameSettings(cached))
        return cached;
    for (std::size_t i = 0; i < kLocaleVariables.size(); ++i) {
        const char* value = std::getenv(kLocaleVariables[i]);
        cached.settings[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    cached.text.emplace(timeLocaleFromEnvironment());
    ++cached.generation;
    return cached;
}

} // namespace

MediumTimeText::MediumTimeText(const QLocale& locale)
    : locale_(locale), format_(mediumTimeFormat(locale))
{
    qsizetype end = 0;
    const qsizetype start = findRun(format_, 0, u"s", &end);
    qsizetype next = 0;
    if (start < 0 || end - start > 2 || findRun(format_, end, u"s", &next) >= 0)
        return; // no seconds, or more than one field of them: made whole each time
    // The marker is a quoted character of the private use area, which no
    // locale's text holds. Only the seconds field is left out: the fields
    // around it are made from the whole format, as some depend on others
    // (the hour "h" counts to 12 only where the format shows AM or PM).
    seconds_ = format_.mid(start, end - start);
    marked_ = format_.left(start) + QStringLiteral("'\uE000'") + format_.mid(end);
}

QString MediumTimeText::text(const QTime& time)
{
    if (!time.isValid() || format_.isEmpty())
        return {};
    if (marked_.isEmpty())
        return locale_.toString(time, format_);
    const int minute = time.hour() * 60 + time.minute();
    if (minute != minute_) {
        const QString whole = locale_.toString(QTime(time.hour(), time.minute()), marked_);
        const qsizetype at = whole.indexOf(QChar(0xE000));
        if (at < 0 || whole.indexOf(QChar(0xE000), at + 1) >= 0)
            return locale_.toString(time, format_);
        before_ = whole.left(at);
        after_ = whole.mid(at + 1);
        minute_ = minute;
    }
    QString& second = secondTexts_[static_cast<std::size_t>(time.second())];
    if (second.isEmpty())
        second = locale_.toString(QTime(0, 0, time.second()), seconds_);
    return before_ + second + after_;
}

QString timeText(const QTime& time)
{
    if (!time.isValid())
        return {};
    return timeFormat().text->text(time);
}

QString localTimeText()
{
    // Made once for each second: the clock asks five times a second, the
    // poll tick once more. The wall clock is read cheaply. The time zone is
    // read again (tzset: TZ, else the system's zone file) when the
    // environment has changed, since TZ may have, and at the first call of
    // each minute, so that a change of the system's zone shows within a
    // minute.
    static time_t shownSecond = -1;
    static unsigned shownGeneration = 0;
    static unsigned zoneEnvironment = 0;
    static time_t zoneMinute = -1;
    static QString text;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const TimeFormat& format = timeFormat();
    const bool zoneMayDiffer =
        format.environmentChanges != zoneEnvironment || now.tv_sec / 60 != zoneMinute;
    if (now.tv_sec == shownSecond && format.generation == shownGeneration && !zoneMayDiffer)
        return text;
    if (zoneMayDiffer) {
        tzset();
        zoneEnvironment = format.environmentChanges;
        zoneMinute = now.tv_sec / 60;
    }
    tm local{};
    if (!localtime_r(&now.tv_sec, &local))
        return {};
    shownSecond = now.tv_sec;
    shownGeneration = format.generation;
    // A leap second shows as :59.
    text = timeText(QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
    return text;
}

} // namespace tester
