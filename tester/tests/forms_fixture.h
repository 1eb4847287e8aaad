// SPDX-License-Identifier: MIT
// The three windows of Test as the program creates them (Form1, then
// FormDialog, then FormAbout), over a recording box and a fake lock.
#pragma once

#include "about.h"
#include "cjk_fonts.h"
#include "dialog.h"
#include "main_form.h"
#include "recording_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

namespace tester::test {

// The face the Song texts are drawn in: the built-in subset where it
// stands for the installed face of the set-up, else that face.
inline QString songFaceName()
{
    const QString subset = songSubsetFamily();
    return subset.isEmpty() ? QStringLiteral("Noto Serif CJK SC") : subset;
}

class FixedLock final : public InstanceLock {
public:
    explicit FixedLock(Result result) : result_(result) {}
    Result acquire() override { return result_; }

private:
    Result result_;
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { create(InstanceLock::Result::Acquired); }
    void TearDown() override
    {
        FormAbout = nullptr;
        FormDialog = nullptr;
        Form1 = nullptr;
        about_.reset();
        dialog_.reset();
        form_.reset();
    }

    void create(InstanceLock::Result lock)
    {
        TearDown();
        auto box = std::make_unique<RecordingBox>(trace_);
        box_ = box.get();
        form_ = std::make_unique<TForm1>(std::move(box), std::make_unique<FixedLock>(lock));
        Form1 = form_.get();
        dialog_ = std::make_unique<TFormDialog>();
        FormDialog = dialog_.get();
        about_ = std::make_unique<TFormAbout>();
        FormAbout = about_.get();
    }

    // Shows the main window and lets FormShow run from the event loop.
    void showMain()
    {
        form_->show();
        spin(50);
    }

    static void spin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Runs `check` once `window` has been shown modally, from inside its loop.
    static void whenShown(QWidget* window, std::function<void()> check)
    {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, window, check = std::move(check)] {
            if (!window->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            check();
        });
        poll->start();
    }

    QStringList trace_;
    RecordingBox* box_ = nullptr;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TFormDialog> dialog_;
    std::unique_ptr<TFormAbout> about_;
};

} // namespace tester::test
