// SPDX-License-Identifier: MIT
#include "early_start.h"

#include "cjk_fonts.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <fontconfig/fontconfig.h>

namespace tester {

FontLoader::FontLoader()
    : thread_([this, ready = ready_.get_future()]() mutable {
          FcInit();
          configured_.set_value();
          if (ready.get())
              QFontDatabase::families();
      })
{}

FontLoader::~FontLoader()
{
    wait();
}

void FontLoader::applicationReady()
{
    configuredFuture_.wait();
    // Into the database before it is filled: a font added after that
    // would make Qt read every installed face again.
    registerSongSubset();
    ready_.set_value(true);
}

void FontLoader::wait()
{
    if (!thread_.joinable())
        return;
    try {
        ready_.set_value(false); // no application object: fontconfig only
    } catch (const std::future_error&) {
        // applicationReady() came first
    }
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
