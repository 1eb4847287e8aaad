// SPDX-License-Identifier: MIT
#include "dial_window.h"

#include "dial_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

namespace dial {

namespace {

// The dialog font: 8 point "MS Sans Serif" where it is installed, else the
// nearest face for a Simplified Chinese dialog, Noto Sans CJK SC. Han
// characters take their Simplified Chinese forms under any locale, and the
// face (so the window's size) does not change with the locale.
QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(8);
    return font;
}

// Dialog units to pixels: the
// font's base units are the average width of "A".."Z" "a".."z" (rounded)
// and the font height; x = du * baseX / 4, y = du * baseY / 8, each value
// rounded to the nearest pixel.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const int width52 = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX_ = (width52 / 26 + 1) / 2;
        baseY_ = metrics.height();
    }
    QRect rect(int x, int y, int w, int h) const { return {toX(x), toY(y), toX(w), toY(h)}; }

private:
    int toX(int du) const { return (du * baseX_ + 2) / 4; }
    int toY(int du) const { return (du * baseY_ + 4) / 8; }

    int baseX_;
    int baseY_;
};

} // namespace

DialWindow::DialWindow(DialBox& box)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      logic_(box, *this)
{
    setWindowTitle(gb_.decode(text::kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/dial/idi_dial-32.png")));
    setFont(dialogFont());
    QPalette lightGrey = palette();
    lightGrey.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(lightGrey);
    setAutoFillBackground(true);

    // The template DIAL: 289 x 88 dialog units, the controls in its order.
    const DialogUnits du(font());
    setFixedSize(du.rect(0, 0, 289, 88).size());

    count_ = new QLabel(gb_.decode(text::kCountInitial), this);
    count_->setObjectName(QStringLiteral("IDC_COUNT"));
    count_->setGeometry(du.rect(201, 36, 46, 10));

    auto* fieldCaption = new QLabel(gb_.decode(text::kFieldCaption), this);
    fieldCaption->setObjectName(QStringLiteral("IDC_STATIC"));
    fieldCaption->setGeometry(du.rect(21, 39, 46, 10));

    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("IDC_NUMBER"));
    number_->setGeometry(du.rect(85, 37, 94, 12));

    for (QLabel* label : {count_, fieldCaption}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

void DialWindow::showAndPaint()
{
    // Centred on the screen's work area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Wait (briefly) for the window system to map the window, then paint it.
    QElapsedTimer waited;
    waited.start();
    while (!windowHandle()->isExposed() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint();
}

void DialWindow::setDlgItemText(int controlId, const char* text)
{
    if (controlId == IDC_COUNT)
        count_->setText(gb_.decode(text));
    else if (controlId == IDC_NUMBER) {
        number_->setText(gb_.decode(text));
        number_->setCursorPosition(0); // a long text shows from its start
    }
}

void DialWindow::setTimer(int timerId, int periodMs)
{
    if (timerId == IDT_POLL)
        pollTimer_.start(periodMs, Qt::PreciseTimer, this);
}

void DialWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == pollTimer_.timerId())
        logic_.PollLines();
    else
        QWidget::timerEvent(event);
}

void DialWindow::closeEvent(QCloseEvent* event)
{
    // The window goes away: no tick may reach the box after this.
    pollTimer_.stop();
    event->accept();
}

} // namespace dial
