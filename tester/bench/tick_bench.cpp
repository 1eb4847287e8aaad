// SPDX-License-Identifier: MIT
// The poll tick of Test in its real window: the program's application
// object, its three forms, LBMsg on the display of $DISPLAY with whatever
// accessibility the environment turns on. Every round fills LBMsg to 399
// lines, lets the event loop settle, then runs Timer1Timer with a box whose
// sixteen lines each deliver a number (the list reaches 400 and is emptied
// on the way); then the same into a list of 200 lines, which only grows.
// LBMsg has the keyboard focus. Beside it, in the same run, the bare tick of
// the same box into an in-memory list.
//   tester_tick_bench [ROUNDS]
// Prints the medians and the 90th percentiles in microseconds: the handler
// alone, on the clock and on the CPU (on a loaded machine the clock also
// counts the time other programs had the CPU), and the handler with the
// event processing right after it (layout, repaint, accessibility events).
// With the bridge on, also each accessibility event of the tick and the time
// it takes from Qt to the bus, and what one signal of the bridge's shape
// costs by itself, after a pause and right after another.
#include "memory_log.h"
#include "poll_tick.h"
#include "real_window.h"
#include "steady_box.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMetaEnum>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace tester;

using bench::percentile;
using bench::settle;
using bench::threadCpuUs;

// The accessibility events of one tick, as Qt hands them on, and the time
// each takes from there (in Test's own handler and the bridge).
struct RecordedEvent {
    QString what;
    double us = 0;
};
std::vector<RecordedEvent>* recordedEvents = nullptr;
QAccessible::UpdateHandler testHandler = nullptr;

void recordEvent(QAccessibleEvent* event)
{
    const QObject* object = event->object();
    QString what =
        QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(event->type())) +
        QStringLiteral(" ") +
        (object ? QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" ") +
                      object->objectName()
                : QStringLiteral("-"));
    if (event->child() >= 0)
        what += QStringLiteral(" child %1").arg(event->child());
    QElapsedTimer t;
    t.start();
    if (testHandler) {
        testHandler(event);
    } else if (event->type() != QAccessible::TableModelChanged) {
        // Straight to the bridge (the model change is applied already).
        const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(self);
    }
    if (recordedEvents)
        recordedEvents->push_back({what, static_cast<double>(t.nsecsElapsed()) / 1000});
}

// The reference to an accessible object in the bridge's signals: the bus
// name of the program and the object's path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

void report(const char* what, const std::vector<double>& us)
{
    std::printf("%-46s median %9.1f us   p90 %9.1f us\n", what, percentile(us, 0.5),
                percentile(us, 0.9));
}

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    TestApplication app(argc, argv);
    app.initialize();
    const bench::RealWindow window(std::make_unique<bench::EveryLineCallingBox>());
    TForm1* const form1 = window.form();
    // LBMsg has the keyboard focus, as when a user reads it with a screen
    // reader: the focus notices of a tick go out too.
    form1->activateWindow();
    form1->LBMsg->setFocus();
    QElapsedTimer up;
    up.start();
    while (!form1->LBMsg->hasFocus() && up.elapsed() < 10000)
        settle();
    // The accessibility bus comes up in the background: wait for it where
    // the environment asks for it (tick.sh starts a listener first).
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        up.restart();
        while (!QAccessible::isActive() && up.elapsed() < 10000)
            settle();
        settle();
    }

    QStringList lines;
    for (int k = 0; k < 399; ++k)
        lines << QStringLiteral("线%1:来电号码:139%2").arg(k % 16).arg(k, 8, 10, QLatin1Char('0'));
    // Rounds of one tick into a list of `before` lines, the last selected.
    struct Ticks {
        std::vector<double> handler, cpu, withEvents;
    };
    const auto measure = [&](int before) -> Ticks {
        const QStringList start = lines.mid(0, before);
        Ticks ticks;
        for (int r = 0; r < rounds; ++r) {
            form1->LBMsg->replaceLines(start);
            form1->LBMsg->selectRow(before - 1);
            settle();
            QElapsedTimer t;
            const double cpu0 = threadCpuUs();
            t.start();
            form1->Timer1Timer();
            const double handler = static_cast<double>(t.nsecsElapsed()) / 1000;
            ticks.cpu.push_back(threadCpuUs() - cpu0);
            QApplication::processEvents();
            ticks.withEvents.push_back(static_cast<double>(t.nsecsElapsed()) / 1000);
            ticks.handler.push_back(handler);
            if (form1->LBMsg->currentRow() != form1->LBMsg->count() - 1) {
                std::fprintf(stderr, "the last number line is not selected\n");
                std::exit(1);
            }
        }
        return ticks;
    };
    // A full list (emptied on the way), and one that only grows.
    const Ticks full = measure(399);
    const Ticks growing = measure(200);
    const std::vector<double>& tick = full.handler;

    // The same ticks into 399 lines with their accessibility events listed,
    // and the time each takes from Qt to the bus (medians); beside them a
    // signal of the shape the bridge sends for a state change, built and
    // handed to Qt's D-Bus thread on the bridge's connection to the
    // accessibility bus after the same pause, and a second one right after
    // it (a state no listener follows).
    if (QAccessible::isActive()) {
        std::vector<QString> order;
        std::map<QString, std::vector<double>> times;
        for (int r = 0; r < rounds; ++r) {
            form1->LBMsg->replaceLines(lines);
            form1->LBMsg->selectRow(398);
            settle();
            std::vector<RecordedEvent> events;
            recordedEvents = &events;
            testHandler = QAccessible::installUpdateHandler(recordEvent);
            form1->Timer1Timer();
            QApplication::processEvents();
            QAccessible::installUpdateHandler(testHandler);
            recordedEvents = nullptr;
            for (const RecordedEvent& e : events) {
                if (times.find(e.what) == times.end())
                    order.push_back(e.what);
                times[e.what].push_back(e.us);
            }
        }
        std::printf("accessibility events of a tick into 399 lines and the event processing after "
                    "it, and the time each takes from Qt to the bus:\n");
        for (const QString& what : order)
            std::printf("  %-58s median %7.1f us (%zu)\n", qPrintable(what),
                        percentile(times[what], 0.5), times[what].size());

        qDBusRegisterMetaType<ObjectReference>();
        const QDBusConnection bus(QStringLiteral("a11y"));
        const QString path =
            QStringLiteral("/org/a11y/atspi/accessible/%1")
                .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(form1->LBMsg)));
        const ObjectReference self{bus.baseService(), QDBusObjectPath(path)};
        const ObjectReference root{
            bus.baseService(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        const auto send = [&] {
            QDBusMessage message =
                QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                           QStringLiteral("StateChanged"));
            message << QStringLiteral("bench") << 1 << 0
                    << QVariant::fromValue(QDBusVariant(QVariant::fromValue(self)))
                    << QVariant::fromValue(root);
            bus.send(message);
        };
        std::vector<double> first, second;
        for (int r = 0; bus.isConnected() && r < rounds; ++r) {
            settle();
            QElapsedTimer t;
            t.start();
            send();
            first.push_back(static_cast<double>(t.nsecsElapsed()) / 1000);
            t.restart();
            send();
            second.push_back(static_cast<double>(t.nsecsElapsed()) / 1000);
        }
        report("one such signal after the pause", first);
        report("a second one right after it", second);
    }

    bench::EveryLineCallingBox box;
    std::vector<double> bare;
    for (int r = 0; r < rounds; ++r) {
        bench::MemoryLog log(399);
        PollTick poll(box, log, [] { return QStringLiteral("14:03:27"); });
        int32_t count = 0;
        QElapsedTimer t;
        t.start();
        poll.run(count);
        bare.push_back(static_cast<double>(t.nsecsElapsed()) / 1000);
    }

    std::printf("16 numbers a tick into a list of 399 lines, %d rounds; accessibility %s, "
                "LBMsg %s the focus\n",
                rounds, QAccessible::isActive() ? "on" : "off",
                form1->LBMsg->hasFocus() ? "has" : "does not have");
    report("Test's Timer1Timer in its window", full.handler);
    report("the same, time on the CPU", full.cpu);
    report("Timer1Timer and the event processing after it", full.withEvents);
    std::printf("the same into a list of 200 lines (no emptying):\n");
    report("Test's Timer1Timer in its window", growing.handler);
    report("the same, time on the CPU", growing.cpu);
    report("Timer1Timer and the event processing after it", growing.withEvents);
    report("bare tick into an in-memory list", bare);
    std::printf("ratio window tick / bare tick (medians): %.1f\n",
                percentile(tick, 0.5) / percentile(bare, 0.5));
    return 0;
}
