// SPDX-License-Identifier: MIT
#include "early_start.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <fontconfig/fontconfig.h>

namespace tester {

FontConfigLoader::FontConfigLoader() : thread_([] { FcInit(); }) {}

FontConfigLoader::~FontConfigLoader()
{
    wait();
}

void FontConfigLoader::wait()
{
    if (thread_.joinable())
        thread_.join();
}

namespace {

// Qt's platforms whose accessibility bridge speaks AT-SPI on the session bus.
bool bridgeUsesSessionBus()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return false;
    // An accessibility bus named in the environment is used without the
    // session bus.
    return !qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS");
}

} // namespace

SessionBusConnector::SessionBusConnector()
{
    if (bridgeUsesSessionBus())
        thread_ = std::thread([] { QDBusConnection::sessionBus(); });
}

SessionBusConnector::~SessionBusConnector()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace tester
