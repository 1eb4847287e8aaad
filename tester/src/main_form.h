// SPDX-License-Identifier: MIT
// The main window of Test: device set-up at first show, the message list
// the poll tick writes into, the clock, and the menu.
//
// Geometry: positions and sizes are the 96-dpi design pixels, used as Qt's
// logical pixels, which Qt scales by the screen's device-pixel ratio (fonts
// too, as they are set in pixels). The design client area of 358 x 465
// excludes the menu bar: the menu bar sits above it inside the window, and
// the window manager adds its frame.
//
// Controls and handlers keep the names of the window's design (`LBMsg`,
// `N8Click`, `Timer1Timer`), so that the code reads side by side with it;
// everything else has this project's own names.
#pragma once

#include "box_interface.h"
#include "instance_lock.h"
#include "poll_tick.h"
#include "startup.h"
#include "widgets/bevel_panel.h"
#include "widgets/message_list.h"
#include "widgets/message_list_log.h"
#include "widgets/skin_radio_group.h"
#include "widgets/status_panel.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace tester {

class TForm1 : public QMainWindow, private StartUpWindow {
    Q_OBJECT
public:
    // The design size of the client area and of the status bar in it.
    static constexpr QSize kClientSize{358, 465};
    static constexpr int kStatusBarHeight = 27;

    TForm1(std::unique_ptr<Box> box, std::unique_ptr<InstanceLock> lock, QWidget* parent = nullptr);
    ~TForm1() override;

    QWidget* client; // the client area above the status bar
    QGroupBox* GroupBoxHardware;
    BevelPanel* Panel6;
    MessageList* LBMsg;
    QLabel* Label3;
    SkinRadioGroup* bsSkinRadioGroup1;
    QPushButton* Button2;
    QPushButton* Button1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel0;
    StatusPanel* StatusPanel1;
    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction* N8;
    QAction* N2;
    QAction* N4;
    QAction* N5;
    QMenu* N6;
    QAction* N7;
    QTimer* Timer1;
    QTimer* Timer3;

    int32_t lineCount() const { return lineCount_; }

    Q_INVOKABLE void FormShow();
    void Button2Click();
    void N8Click();
    void Button1Click();
    void N5Click();
    void N7Click();
    void Timer3Timer();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void createMenu();
    void createStatusBar();
    void layoutAnchored();

    // StartUpWindow
    void showErrorMessage(const QString& message) override;
    void closeMainWindow() override;
    int deviceTypeIndex() const override;
    void setLineCountText(const QString& text) override;
    void startPolling() override;

    std::unique_ptr<Box> box_;
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<MessageListLog> log_;
    std::unique_ptr<PollTick> pollTick_;
    std::unique_ptr<StartUp> startUp_;
    int32_t lineCount_ = 0;
    bool shown_ = false;
    bool pollInStep_ = false; // Timer1 wakes with a tick of Timer3
    bool polling_ = false;    // in Timer1Timer
    bool polled_ = false;     // Timer1Timer has run
    QString shownTime_;       // the time text panel 1 shows
};

// The main window of the program.
extern TForm1* Form1;

} // namespace tester
