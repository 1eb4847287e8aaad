// SPDX-License-Identifier: MIT
#include "form1.h"

#include "binding_error_box.h"
#include "twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace lineview {

namespace {
// Places a control by its twips rectangle in the form's client area.
void placeInTwips(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                         twipsToPixels(height));
}

QLabel* makeLabel(QWidget* form, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, form);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop); // form labels start at their top
    return label;
}
} // namespace

// logic_ is built first and gets *this while the labels, the text box and the timer do not exist
// yet. That works because Form1Logic's constructor just stores the reference; calling a Form1View
// setter from there would go through uninitialised pointers.
Form1::Form1(Box& box, const CodePageDecoder& decoder, QWidget* parent)
    : QWidget(parent),
      logic_(box, *this, decoder),
      Label2(makeLabel(this, "Label2", QStringLiteral("来电号码"))),
      Text2(new QLineEdit(this)),
      Label6(makeLabel(this, "Label6", QStringLiteral("共0线"))),
      Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("4路主叫号码接收盒演示程序 - VB环境"));
    // 5535 by 2505 twips give 369 by 167 pixels: (5535 + 7) / 15 is 369 in integer division.
    resize(twipsToPixels(5535), twipsToPixels(2505));

    Text2->setObjectName(QStringLiteral("Text2"));
    placeInTwips(Label2, 240, 840, 1215, 255);
    placeInTwips(Text2, 1320, 840, 2295, 375);
    placeInTwips(Label6, 4080, 840, 615, 495);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1Timer);
}

bool Form1::FormLoad()
{
    // A throw leaves the logic in its Created state with the timer not yet started, since it
    // starts the timer as its last step.
    try {
        logic_.FormLoad();
        return true;
    } catch (const BindingError& error) {
        reportBindingFailure(error);
        return false;
    }
}

void Form1::Timer1Timer()
{
    try {
        logic_.Timer1Timer();
    } catch (const BindingError& error) {
        reportBindingFailure(error);
        QCoreApplication::exit(kBindingFailureExitCode);
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    try {
        // The logic marks itself closed before it frees the box, so a second close event does
        // nothing there. If the free call throws, the logic's own timer stop is skipped and
        // reportBindingFailure does it.
        logic_.FormUnload();
    } catch (const BindingError& error) {
        reportBindingFailure(error);
        QCoreApplication::exit(kBindingFailureExitCode);
    }
    event->accept();
}

void Form1::reportBindingFailure(const BindingError& error)
{
    bindingFailed_ = true;
    Timer1->stop(); // no tick while the message is up, nor after it
    // During FormLoad the form is not visible yet, so the message gets no parent.
    showBindingError(isVisible() ? this : nullptr, error);
}

void Form1::setLabel6Caption(const std::string& text)
{
    Label6->setText(QString::fromStdString(text));
}

void Form1::setText2Text(const std::string& text)
{
    Text2->setText(QString::fromStdString(text));
    Text2->setCursorPosition(0); // a text longer than the box shows from its start
}

void Form1::setTimer1Interval(int milliseconds)
{
    // A QTimer started with 0 would fire whenever the event loop is idle, so 0 has to stop it.
    if (milliseconds > 0)
        Timer1->start(milliseconds);
    else
        Timer1->stop();
}

} // namespace lineview
