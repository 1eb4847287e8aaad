// SPDX-License-Identifier: MIT
// empty_window - the baseline for dial's CPU use: an empty Qt window whose
// 20 ms timer does nothing.
#include <QApplication>
#include <QBasicTimer>
#include <QWidget>

namespace {

class EmptyWindow final : public QWidget {
public:
    EmptyWindow() { timer_.start(20, Qt::PreciseTimer, this); }

protected:
    void timerEvent(QTimerEvent*) override {}

private:
    QBasicTimer timer_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(505, 143);
    window.show();
    return app.exec();
}
