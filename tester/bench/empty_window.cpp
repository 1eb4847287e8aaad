// SPDX-License-Identifier: MIT
// The baseline of Test's costs: an empty Qt window of Test's size that runs
// a 200 ms and a 1000 ms timer, both doing nothing.
//   tester_bench_empty_window [clock|label|rect]
// With "clock" the window also shows one line of Chinese text in a Song face
// and sets it anew each second, as Test's clock does: what drawing text (a
// font file, the font database, text shaping, one repaint a second) costs
// on its own, beside the empty window. With "label" the same line has its
// text before the window is first shown: a text change before the first
// map starts the accessibility bridge there, with its session-bus
// connection; the label's fixed size needs no font until it is painted.
// With "rect" it repaints a rectangle of the clock's size in another colour
// each second, at once, filled and nothing else: the least a window can do
// to show something new each second through Qt's widgets. With "subset"
// the clock's line is in Test's built-in subset of the Song face (where the
// build has it), registered from the program's pages as Test does: what one
// line of text costs at least.
#include <QApplication>
#include <QBasicTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QResource>
#include <QTime>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Test's subset of its Song face, registered as Test does: its family.
QString registerSubset()
{
    const QResource resource(QStringLiteral(":/bench/song-regular.otf"));
    if (!resource.isValid())
        return {};
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

class Rectangle final : public QWidget {
public:
    explicit Rectangle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void flip()
    {
        light_ = !light_;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), light_ ? Qt::lightGray : Qt::darkGray);
    }

private:
    bool light_ = false;
};

class EmptyWindow final : public QWidget {
public:
    EmptyWindow(const char* kind, const QString& subset)
    {
        if (std::strcmp(kind, "rect") == 0) {
            rect_ = new Rectangle(this);
            rect_->setGeometry(300, 444, 40, 23);
        }
        const bool label = std::strcmp(kind, "label") == 0;
        if (label || !subset.isEmpty() || std::strcmp(kind, "clock") == 0) {
            clock_ = new QLabel(this);
            QFont font;
            if (subset.isEmpty())
                font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
            else
                font.setFamilies({subset, QStringLiteral("Noto Serif CJK SC")});
            font.setPixelSize(15);
            clock_->setFont(font);
            clock_->setGeometry(200, 440, 158, 25);
            if (label)
                showTime();
        }
        clockTimer_.start(200, this);
        poll_.start(1000, this);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != clockTimer_.timerId())
            return;
        if (rect_) {
            const time_t now = time(nullptr);
            if (now != second_) {
                second_ = now;
                rect_->flip();
            }
            return;
        }
        if (clock_)
            showTime();
    }

private:
    void showTime()
    {
        const QString text = QStringLiteral("     时间：") +
                             QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        if (text != clock_->text())
            clock_->setText(text);
    }

    QLabel* clock_ = nullptr;
    Rectangle* rect_ = nullptr;
    time_t second_ = 0;
    QBasicTimer clockTimer_;
    QBasicTimer poll_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const char* kind = argc > 1 ? argv[1] : "";
    QString subset;
    if (std::strcmp(kind, "subset") == 0 && (subset = registerSubset()).isEmpty()) {
        std::fprintf(stderr, "built without Test's Song face subset\n");
        return 2;
    }
    EmptyWindow window(kind, subset);
    window.setWindowTitle(QStringLiteral("empty window"));
    window.resize(358, 492);
    window.show();
    return app.exec();
}
