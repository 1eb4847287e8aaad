// SPDX-License-Identifier: MIT
// Readable failure messages for the Qt types the tests compare.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <ostream>

// Prints Qt values as short text for failure messages. GoogleTest finds these overloads by
// argument-dependent lookup, so they stand in the global namespace like the Qt types, and inline
// lets several test files include them.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    // The separator goes before an item unless it is the first; an empty list prints {}.
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ',' << p.y() << ')';
}
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name().toStdString();
}
