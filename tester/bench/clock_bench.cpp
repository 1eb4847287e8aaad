// SPDX-License-Identifier: MIT
// Test's clock in its real window: the program's application object and
// forms on the display of $DISPLAY, the poll stopped. The bench's own 200 ms
// timer takes the place of the clock's, so every measurement falls on a
// wake-up of the same kind, as cold as the clock's own. At the first tick of
// each new second it runs, in turn, one of three things:
//   the clock's handler, which makes the new text and shows it (the panel's
//   repaint, the backing store's flush to the X server);
//   the time text alone;
//   the time text and the panel's line of glyphs put together from it
//   (a line of the panel's font beside the panel's own).
// Each character is laid out once before: the figures are those after the
// program's first minute. The other ticks of a second run the clock's handler, which finds the same
// text. Time on the CPU of the window's thread, and of Qt's X event reader,
// which wakes for the reply of the backing store's round trip before it
// paints over what it sent before.
//   tester_clock_bench [SECONDS]
#include "clock_text.h"
#include "real_window.h"
#include "steady_box.h"
#include "widgets/glyph_line.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tester;

using bench::percentile;
using bench::settle;
using bench::threadCpuUs;

// Microseconds on a CPU of this process's threads named `name`.
double namedThreadsCpuUs(const std::string& name)
{
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        if (stat >> ns)
            total += ns / 1e3;
    }
    return total;
}

void report(const char* what, const std::vector<double>& us)
{
    std::printf("%-52s median %7.1f us   p90 %7.1f us   (%zu)\n", what, percentile(us, 0.5),
                percentile(us, 0.9), us.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(6, std::atoi(argv[1])) : 60;
    TestApplication app(argc, argv);
    app.initialize();
    const bench::RealWindow window(std::make_unique<bench::IdleBox>());
    TForm1* const form1 = window.form();
    form1->Timer3->stop();
    settle();

    // Every character a clock text may hold is kept in both lines of glyphs
    // first: each is laid out once, the first time it shows, as in the first
    // minute of the program.
    GlyphLine line(form1->StatusPanel1->font(), form1->StatusPanel1);
    for (int hour : {9, 21})
        for (int s = 0; s < 60; ++s) {
            const QString text = QStringLiteral("     时间：") + timeText(QTime(hour, s, s));
            line.setText(text);
            form1->StatusPanel1->setText(text);
        }
    settle();
    std::vector<double> same, shown, textOnly, textAndGlyphs;
    time_t second = time(nullptr);
    int kind = 0;
    bool showing = true; // this second's text goes to the panel
    const double readerAtStart = namedThreadsCpuUs("QXcbEventQueue");
    QTimer clock;
    clock.setInterval(200);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        const time_t now = time(nullptr);
        const double cpu0 = threadCpuUs();
        if (now == second) {
            if (!showing)
                return;
            form1->Timer3Timer();
            same.push_back(threadCpuUs() - cpu0);
            return;
        }
        second = now;
        switch (kind++ % 3) {
        case 0:
            form1->Timer3Timer();
            shown.push_back(threadCpuUs() - cpu0);
            showing = true;
            break;
        case 1:
            (void)localTimeText();
            textOnly.push_back(threadCpuUs() - cpu0);
            showing = false;
            break;
        default:
            line.setText(QStringLiteral("     时间：") + localTimeText());
            textAndGlyphs.push_back(threadCpuUs() - cpu0);
            showing = false;
            break;
        }
    });
    clock.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    const double reader = namedThreadsCpuUs("QXcbEventQueue") - readerAtStart;

    std::printf("Test's clock in its window, %d s; time on the CPU of the window's thread\n",
                seconds);
    report("a tick in the same second (Timer3Timer)", same);
    report("a new second: Timer3Timer, the panel repainted", shown);
    report("a new second: the time text alone", textOnly);
    report("a new second: the text and its line of glyphs", textAndGlyphs);
    std::printf("the repaint (the first minus the third median): %.1f us\n",
                percentile(shown, 0.5) - percentile(textAndGlyphs, 0.5));
    std::printf("Qt's X event reader: %.1f us a second the panel was repainted\n",
                shown.empty() ? 0.0 : reader / static_cast<double>(shown.size()));
    return 0;
}
