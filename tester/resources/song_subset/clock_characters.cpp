// SPDX-License-Identifier: MIT
// Writes every character that Test's clock can show, in any locale Qt
// knows, to the file named by its argument (UTF-8): the medium time texts of
// each locale over the day's hours, with minutes and seconds that take
// every digit. Run at build time for the Song face's subset.
#include "clock_text.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    QSet<char32_t> seen;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        tester::MediumTimeText clock(locale);
        for (int hour = 0; hour < 24; ++hour)
            for (int minute = 0; minute < 60; minute += 7)
                for (const char32_t c :
                     clock.text(QTime(hour, minute, (minute * 13 + hour) % 60)).toUcs4())
                    seen.insert(c);
    }
    QList<char32_t> sorted(seen.begin(), seen.end());
    std::sort(sorted.begin(), sorted.end());
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.write(QString::fromUcs4(sorted.constData(), sorted.size()).toUtf8());
    out.write("\n");
    return out.error() == QFile::NoError ? 0 : 1;
}
