// SPDX-License-Identifier: MIT
// What Test does when its main window is first shown, and the device-type
// button: plain logic between the box, the single-instance lock and the few
// things of the window it touches.
#pragma once

#include "box_interface.h"
#include "instance_lock.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tester {

// The parts of the main window the start-up touches.
class StartUpWindow {
public:
    virtual ~StartUpWindow() = default;
    virtual void showErrorMessage(const QString& message) = 0; // returns once dismissed
    virtual void closeMainWindow() = 0;      // the program ends back in the message loop
    virtual int deviceTypeIndex() const = 0; // selected item of the device-type group
    virtual void setLineCountText(const QString& text) = 0;
    virtual void startPolling() = 0;
};

inline const QString kAlreadyRunningMessage = QStringLiteral("已经有一个同样的程序在运行！");

// Device type for a selected item: index 0..3 gives type 1..4, any other
// index (none selected) none.
std::optional<int32_t> deviceTypeForIndex(int index);

// "共" + count + "线", the count in decimal with its "-" when negative.
QString lineCountText(int32_t count);

// Applies the selected device type: one BX_SetType, or no call at all.
void applyDeviceType(Box& box, int index);

class StartUp {
public:
    StartUp(Box& box, InstanceLock& lock, StartUpWindow& window);

    // FormShow: the single-instance check, then BX_Init, the device type,
    // BX_GetCount into the label, and the poll timer on. A second copy shows
    // the error box and closes its window, and still goes through the rest.
    void formShow(int32_t& lineCount);

private:
    Box& box_;
    InstanceLock& lock_;
    StartUpWindow& window_;
};

} // namespace tester
