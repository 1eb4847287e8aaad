// SPDX-License-Identifier: MIT
#include "startup.h"

namespace tester {

std::optional<int32_t> deviceTypeForIndex(int index)
{
    if (index >= 0 && index <= 3)
        return index + 1;
    return std::nullopt;
}

QString lineCountText(int32_t count)
{
    return QStringLiteral("共") + QString::number(count) + QStringLiteral("线");
}

void applyDeviceType(Box& box, int index)
{
    if (const auto type = deviceTypeForIndex(index))
        box.setType(*type);
}

StartUp::StartUp(Box& box, InstanceLock& lock, StartUpWindow& window)
    : box_(box), lock_(lock), window_(window)
{}

void StartUp::formShow(int32_t& lineCount)
{
    if (lock_.acquire() != InstanceLock::Result::Acquired) {
        window_.showErrorMessage(kAlreadyRunningMessage);
        // The window closes now; the program ends when the message loop
        // regains control, after the steps below.
        window_.closeMainWindow();
    }
    box_.init();
    applyDeviceType(box_, window_.deviceTypeIndex());
    lineCount = box_.getCount();
    window_.setLineCountText(lineCountText(lineCount));
    window_.startPolling();
}

} // namespace tester
