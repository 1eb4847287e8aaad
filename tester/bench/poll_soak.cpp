// SPDX-License-Identifier: MIT
// Soak run: many poll ticks in one process into LBMsg's list view
// (offscreen). A sixteen-line box: at every tick `calling` of its lines
// (taking turns) deliver a number, and on every 50th tick line 9 fails.
// Prints the most lines the list ever held and the resident memory (from
// /proc/self/statm) as it goes.
//
//   tester_poll_soak [ticks [calling]]        (defaults 100000 and 1)
#include "lbmsg_font.h"
#include "poll_tick.h"
#include "widgets/message_list.h"
#include "widgets/message_list_log.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class SoakBox final : public tester::Box {
public:
    explicit SoakBox(int callingLines) : calling_(callingLines) {}
    int tick = 0;
    int32_t init() override { return 0; }
    int32_t setType(int32_t) override { return 0; }
    int32_t getCount() override
    {
        ++tick;
        return 16;
    }
    int32_t receiveCID(int32_t line, char* buffer) override
    {
        if (line == 9 && tick % 50 == 0)
            return -1;
        if ((line - tick % 16 + 16) % 16 >= calling_)
            return 0;
        std::snprintf(buffer, CIDBOX_BUFFER_SIZE, "139%08d", tick);
        return static_cast<int32_t>(std::strlen(buffer));
    }

private:
    int calling_;
};

// Watches the list's size after every line the tick adds.
class WatchedLog final : public tester::MessageLog {
public:
    explicit WatchedLog(tester::MessageList* list) : inner_(list) {}
    int count() const override { return inner_.count(); }
    void clear() override
    {
        ++clears;
        inner_.clear();
    }
    void append(const QString& line) override
    {
        inner_.append(line);
        ++appended;
        most = std::max(most, inner_.count());
    }
    void select(int index) override { inner_.select(index); }
    void flush() override { inner_.flush(); }

    long appended = 0;
    long clears = 0;
    int most = 0;

private:
    tester::MessageListLog inner_;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long ticks = argc > 1 ? std::atol(argv[1]) : 100000;
    const int calling = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 16) : 1;

    tester::MessageList list;
    list.resize(314, 282);
    list.setFont(tester::bench::lbMsgFont());
    list.show();
    for (int k = 0; k < 7; ++k)
        list.addLine(QStringLiteral("initial %1").arg(k));
    QApplication::processEvents();

    SoakBox box(calling);
    WatchedLog log(&list);
    tester::PollTick poll(box, log, [] { return QStringLiteral("14:03:27"); });
    int32_t lineCount = 0;

    const long startKiB = residentKiB();
    long warmKiB = 0;
    long peakKiB = startKiB;
    std::printf("%10s %12s %8s %10s\n", "tick", "lines added", "list", "RSS KiB");
    for (long t = 1; t <= ticks; ++t) {
        poll.run(lineCount);
        QApplication::processEvents(); // layout and repaint, as between real ticks
        if (t == 1000)
            warmKiB = residentKiB();
        if (t % 10000 == 0 || t == ticks) {
            const long rss = residentKiB();
            peakKiB = std::max(peakKiB, rss);
            std::printf("%10ld %12ld %8d %10ld\n", t, log.appended, list.count(), rss);
            std::fflush(stdout);
        }
    }
    const long endKiB = residentKiB();
    std::printf("ticks %ld (%d calling lines a tick), lines added %ld, resets %ld, most lines in "
                "the list %d (limit %d)\n",
                ticks, calling, log.appended, log.clears, log.most, tester::PollTick::kListLimit);
    if (warmKiB > 0)
        std::printf("RSS KiB: at start %ld, after 1000 ticks %ld, at end %ld (%+ld since tick "
                    "1000), peak %ld\n",
                    startKiB, warmKiB, endKiB, endKiB - warmKiB, peakKiB);
    else
        std::printf("RSS KiB: at start %ld, at end %ld, peak %ld\n", startKiB, endKiB, peakKiB);
    return log.most <= tester::PollTick::kListLimit ? 0 : 1;
}
