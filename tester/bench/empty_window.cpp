// SPDX-License-Identifier: MIT
// The baseline of Test's costs: an empty Qt window of Test's size that runs
// a 200 ms and a 1000 ms timer, both doing nothing.
#include <QApplication>
#include <QBasicTimer>
#include <QWidget>

namespace {

class EmptyWindow final : public QWidget {
public:
    EmptyWindow()
    {
        clock_.start(200, this);
        poll_.start(1000, this);
    }

protected:
    void timerEvent(QTimerEvent*) override {}

private:
    QBasicTimer clock_;
    QBasicTimer poll_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setWindowTitle(QStringLiteral("empty window"));
    window.resize(358, 492);
    window.show();
    return app.exec();
}
