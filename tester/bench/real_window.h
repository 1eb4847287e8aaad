// SPDX-License-Identifier: MIT
// Test's real window for the benches that time it on a display: the
// program's three forms with a box of the bench's choosing, shown, and the
// poll timer stopped once FormShow has started it (the bench runs what it
// times itself). Beside it, what both benches count with.
#pragma once

#include "about.h"
#include "application.h"
#include "box_interface.h"
#include "dialog.h"
#include "instance_lock.h"
#include "main_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace tester::bench {

// The one instance on the display: a bench does not ask the session.
class HeldLock final : public InstanceLock {
public:
    Result acquire() override { return Result::Acquired; }
};

// Microseconds this thread has spent on a CPU.
inline double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

// Lets the event loop and the accessibility bus catch up.
inline void settle()
{
    for (int k = 0; k < 5; ++k) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// Test's forms on the display, alive as long as this object.
class RealWindow {
public:
    explicit RealWindow(std::unique_ptr<Box> box)
        : form1_(std::make_unique<TForm1>(std::move(box), std::make_unique<HeldLock>()))
    {
        Form1 = form1_.get();
        formDialog_ = std::make_unique<TFormDialog>();
        FormDialog = formDialog_.get();
        formAbout_ = std::make_unique<TFormAbout>();
        FormAbout = formAbout_.get();
        form1_->show();
        QElapsedTimer up;
        up.start();
        while (!form1_->Timer1->isActive() && up.elapsed() < 10000)
            settle();
        form1_->Timer1->stop();
    }

    TForm1* form() const { return form1_.get(); }

private:
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TFormDialog> formDialog_;
    std::unique_ptr<TFormAbout> formAbout_;
};

} // namespace tester::bench
