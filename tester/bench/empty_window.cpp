// SPDX-License-Identifier: MIT
// The baseline of Test's costs: an empty Qt window of Test's size that runs
// a 200 ms and a 1000 ms timer, both doing nothing.
//   tester_bench_empty_window [clock]
// With "clock" the window also shows one line of Chinese text in a Song face
// and sets it anew each second, as Test's clock does: what drawing text (a
// font file, the font database, text shaping, one repaint a second) costs
// on its own, beside the empty window.
#include <QApplication>
#include <QBasicTimer>
#include <QLabel>
#include <QTime>
#include <QWidget>

#include <cstring>

namespace {

class EmptyWindow final : public QWidget {
public:
    explicit EmptyWindow(bool clock)
    {
        if (clock) {
            clock_ = new QLabel(this);
            QFont font;
            font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
            font.setPixelSize(15);
            clock_->setFont(font);
            clock_->setGeometry(200, 440, 158, 25);
        }
        clockTimer_.start(200, this);
        poll_.start(1000, this);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (!clock_ || event->timerId() != clockTimer_.timerId())
            return;
        const QString text = QStringLiteral("     时间：") +
                             QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        if (text != clock_->text())
            clock_->setText(text);
    }

private:
    QLabel* clock_ = nullptr;
    QBasicTimer clockTimer_;
    QBasicTimer poll_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    EmptyWindow window(argc > 1 && std::strcmp(argv[1], "clock") == 0);
    window.setWindowTitle(QStringLiteral("empty window"));
    window.resize(358, 492);
    window.show();
    return app.exec();
}
