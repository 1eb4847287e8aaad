#include "clock_text.h"

#include <QByteArray>

#include <cstdlib>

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

} // namespace

QLocale timeLocaleFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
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
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    qsizetype end = 0;
    if (findRun(shortFormat, 0, u"s", &end) >= 0)
        return shortFormat;   // already shows the seconds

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

QString timeText(const QTime& time)
{
    if (!time.isValid())
        return {};
    const QLocale locale = timeLocaleFromEnvironment();
    const QString format = mediumTimeFormat(locale);
    if (format.isEmpty())
        return {};
    return locale.toString(time, format);
}

QString localTimeText()
{
    return timeText(QTime::currentTime());
}

} // namespace tester
