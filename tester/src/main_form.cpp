// SPDX-License-Identifier: MIT
#include "main_form.h"

#include "about.h"
#include "cjk_fonts.h"
#include "clock_text.h"
#include "dialog.h"
#include "system_colours.h"
#include "timer_phase.h"
#include "widgets/control_pictures_delegate.h"
#include "window_place.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QShowEvent>

#include <algorithm>

namespace tester {

TForm1* Form1 = nullptr;

namespace {

const QStringList kInitialLines{
    QString(),
    QStringLiteral("本测试程序用来主叫号码接收褐的基本功能"),
    QStringLiteral("自动测试过程如下："),
    QStringLiteral("1。等待电话打入"),
    QStringLiteral("2。接收CID来电号码"),
    QStringLiteral("-------------------------------------"),
    QStringLiteral("开始自动测试......"),
};

const QStringList kDeviceTypes{QStringLiteral("KA1/LX1"), QStringLiteral("KA2/LX2"),
                               QStringLiteral("BX1/BX4"), QStringLiteral("LX4/KA4/LX16/KA16")};

// Design rectangles in the client area (358 x 438 above the status bar).
constexpr int kClientHeight = 465 - 27;
constexpr QRect kGroupBox{12, 8, 341, 316};
constexpr QRect kPanel6{13, 20, 316, 284};

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

} // namespace

TForm1::TForm1(std::unique_ptr<Box> box, std::unique_ptr<InstanceLock> lock, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      box_(std::move(box)),
      lock_(std::move(lock))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("LX1/2/4 路主叫号码接收盒测试 V1.01"));
    setFont(songFont(15));
    setColour(this, QPalette::Window, colours::buttonFace);
    setColour(this, QPalette::WindowText, colours::windowText);

    createMenu();
    createControls();
    createStatusBar();

    log_ = std::make_unique<MessageListLog>(LBMsg);
    pollTick_ = std::make_unique<PollTick>(*box_, *log_, &localTimeText);
    startUp_ = std::make_unique<StartUp>(*box_, *lock_, static_cast<StartUpWindow&>(*this));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(200);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    Timer3->start();

    // Tab order: the list, Button1, the device types, Button2.
    setTabOrder(LBMsg, Button1);
    QWidget* previous = Button1;
    for (QRadioButton* item : bsSkinRadioGroup1->buttons()) {
        setTabOrder(previous, item);
        previous = item;
    }
    setTabOrder(previous, Button2);

    // The main window's layout gives the menu bar its height for the width.
    resize(kClientSize.width(),
           kClientSize.height() + MainMenu1->heightForWidth(kClientSize.width()));
}

TForm1::~TForm1() = default;

void TForm1::createMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Menus use the desktop's menu font, not the window's.
    MainMenu1->setFont(QApplication::font("QMenuBar"));
    setMenuBar(MainMenu1);

    N1 = MainMenu1->addMenu(QStringLiteral("文件(&F)"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setFont(QApplication::font("QMenu"));
    // Two separators in a row stay two.
    N1->setSeparatorsCollapsible(false);
    N8 = N1->addAction(QStringLiteral("初始化(&I)"), this, &TForm1::N8Click);
    N8->setObjectName(QStringLiteral("N8"));
    N2 = N1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    N4 = N1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    N5 = N1->addAction(QStringLiteral("退出(&X)"), this, &TForm1::N5Click);
    N5->setObjectName(QStringLiteral("N5"));

    N6 = MainMenu1->addMenu(QStringLiteral("帮助(&H)"));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setFont(QApplication::font("QMenu"));
    N7 = N6->addAction(QStringLiteral("关于测试程序(&A)"), this, &TForm1::N7Click);
    N7->setObjectName(QStringLiteral("N7"));
}

void TForm1::createControls()
{
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    GroupBoxHardware = new QGroupBox(QStringLiteral("系统信息"), client);
    GroupBoxHardware->setObjectName(QStringLiteral("GroupBoxHardware"));
    GroupBoxHardware->setGeometry(kGroupBox);
    GroupBoxHardware->setFont(songFont(12));
    GroupBoxHardware->setAutoFillBackground(true);
    setColour(GroupBoxHardware, QPalette::Window, colours::menu);

    Panel6 = new BevelPanel(GroupBoxHardware);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setBevels(Bevel::Lowered, Bevel::None);
    Panel6->setGeometry(kPanel6);

    LBMsg = new MessageList(Panel6);
    LBMsg->setObjectName(QStringLiteral("LBMsg"));
    LBMsg->setFrameShape(QFrame::NoFrame);
    // A control character inside a number shows as its picture, so the
    // whole row reads; the line itself keeps the character.
    LBMsg->setItemDelegate(new ControlPicturesDelegate(LBMsg));
    LBMsg->setAutoFillBackground(true);
    setColour(LBMsg, QPalette::Base, colours::scrollBar);
    setColour(LBMsg->viewport(), QPalette::Base, colours::scrollBar);
    LBMsg->addLines(kInitialLines);
    Panel6->setFill(LBMsg);

    Label3 = new QLabel(client);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextFormat(Qt::PlainText); // before the text: no rich-text check
    Label3->setText(QStringLiteral("共0线"));
    Label3->setFont(songFont(15));
    setColour(Label3, QPalette::WindowText, colours::red);
    Label3->move(12, 368);
    Label3->adjustSize(); // sized to its text

    bsSkinRadioGroup1 = new SkinRadioGroup(client);
    bsSkinRadioGroup1->setObjectName(QStringLiteral("bsSkinRadioGroup1"));
    bsSkinRadioGroup1->setFont(songFont(12));
    bsSkinRadioGroup1->setCaption(QStringLiteral("设备类型"));
    bsSkinRadioGroup1->setGeometry(60, 340, 173, 89);
    bsSkinRadioGroup1->setItems(kDeviceTypes);
    bsSkinRadioGroup1->setItemIndex(3);

    Button2 = new QPushButton(QStringLiteral("设置类型"), client);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(268, 348, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    Button1 = new QPushButton(QStringLiteral("退出"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(268, 392, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

namespace {

// The status bar with its two panels placed as designed: panel 0 from the
// left edge, 200 px wide, panel 1 from there to the right end of the bar.
// No size grip and no item spacing take room from panel 1, so the clock
// text shows whole (the widest, "     时间：10:08:48 AM", needs 152 px of
// the 154 inside panel 1 at the design width).
class PanelStatusBar final : public QStatusBar {
public:
    static constexpr int kPanel0Width = 200;
    static constexpr int kTopMargin = 2;

    explicit PanelStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

    void setPanels(QFrame* panel0, QFrame* panel1)
    {
        panel0_ = panel0;
        panel1_ = panel1;
        placePanels();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QStatusBar::resizeEvent(event);
        placePanels();
    }

private:
    void placePanels()
    {
        if (!panel0_ || !panel1_)
            return;
        // Fixed sizes: a panel whose text changes (the clock, every second)
        // then leaves the bar's own layout alone, which it would otherwise
        // invalidate and run again at every change.
        const int h = height() - kTopMargin;
        panel0_->setFixedSize(kPanel0Width, h);
        panel0_->move(0, kTopMargin);
        panel1_->setFixedSize(std::max(0, width() - kPanel0Width), h);
        panel1_->move(kPanel0Width, kTopMargin);
    }

    QFrame* panel0_ = nullptr;
    QFrame* panel1_ = nullptr;
};

} // namespace

void TForm1::createStatusBar()
{
    auto* bar = new PanelStatusBar(this);
    StatusBar1 = bar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The clock: two pixels between the bevel and the text; a text too long
    // for the panel is cut at its edge and never widens the window.
    StatusPanel1 = new StatusPanel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    bar->setPanels(StatusPanel0, StatusPanel1);
    setStatusBar(StatusBar1);
}

// The group box (with its panel and list) follows the window's height;
// everything else keeps its place from the top-left corner.
void TForm1::layoutAnchored()
{
    const int grow = client->height() - kClientHeight;
    GroupBoxHardware->setGeometry(kGroupBox.adjusted(0, 0, 0, grow));
    Panel6->setGeometry(kPanel6.adjusted(0, 0, 0, grow));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutAnchored();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return; // restored after minimising: FormShow ran already
    shown_ = true;
    centreOnScreen(this);
    // FormShow runs from the message loop, once the window is up. Called by
    // name: the analyzer takes the functor form's queued call for a leak.
    QMetaObject::invokeMethod(this, "FormShow", Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing the main window ends the program, whatever else is open.
    QCoreApplication::quit();
}

void TForm1::FormShow()
{
    startUp_->formShow(lineCount_);
}

void TForm1::Button2Click()
{
    applyDeviceType(*box_, bsSkinRadioGroup1->itemIndex());
}

void TForm1::N8Click()
{
    box_->init();
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::N5Click()
{
    close();
}

void TForm1::N7Click()
{
    FormAbout->showModal(); // the result is of no interest
}

void TForm1::Timer3Timer()
{
    // Started at a moment that puts the poll on a wake-up of its own, it is
    // started again once, after its first tick, from a tick that puts it on
    // one of the clock's (that once, two polls lie up to 1.5 s apart); never
    // while a poll tick runs (its error box runs a nested loop), where the
    // new timer could start a second tick inside the first.
    if (!pollInStep_ && polled_ && !polling_ && Timer1->isActive() && pollStartsInStep()) {
        Timer1->start();
        pollInStep_ = true;
    }
    // Five ticks a second, one new text: the panel is set (and repainted)
    // only when the text changes.
    const QString time = localTimeText();
    if (time == shownTime_ && !StatusPanel1->text().isEmpty())
        return;
    shownTime_ = time;
    StatusPanel1->setText(QStringLiteral("     时间：") + time);
}

void TForm1::Timer1Timer()
{
    polling_ = true;
    polled_ = true;
    const auto done = qScopeGuard([this] { polling_ = false; });
    pollTick_->run(lineCount_);
}

void TForm1::showErrorMessage(const QString& message)
{
    ShowErrorMessage(message);
}

void TForm1::closeMainWindow()
{
    close();
}

int TForm1::deviceTypeIndex() const
{
    return bsSkinRadioGroup1->itemIndex();
}

void TForm1::setLineCountText(const QString& text)
{
    Label3->setText(text);
    Label3->adjustSize();
}

void TForm1::startPolling()
{
    Timer1->start();
    pollInStep_ = pollStartsInStep();
}

} // namespace tester
