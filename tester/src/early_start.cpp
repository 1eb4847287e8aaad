// SPDX-License-Identifier: MIT
#include "early_start.h"

#include "cjk_fonts.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QThread>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string_view>

namespace tester {

FontLoader::FontLoader()
    : thread_([this, ready = ready_.get_future()]() mutable {
          FcInit();
          configured_.set_value();
          if (ready.get()) {
              // Off the main thread, which waits for it only where it
              // resolves the fonts.
              registerSongSubset();
              QFontDatabase::families();
          }
      })
{}

FontLoader::~FontLoader()
{
    wait();
}

void FontLoader::applicationReady()
{
    ready_.set_value(true);
    configuredFuture_.wait();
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

bool isEmpty(const char* value)
{
    return value == nullptr || *value == '\0';
}

} // namespace

bool bridgeWillUseSessionBus(const char* qpaPlatform, const char* display,
                             const char* waylandDisplay, const char* atSpiBusAddress)
{
    if (!isEmpty(atSpiBusAddress))
        return false;
    if (isEmpty(qpaPlatform))
        return !isEmpty(display) || !isEmpty(waylandDisplay);
    const std::string_view list(qpaPlatform);
    const std::string_view first = list.substr(0, list.find(';'));
    const std::string_view name = first.substr(0, first.find(':'));
    return name == "xcb" || name.starts_with("wayland");
}

SessionBusConnector::SessionBusConnector()
    : SessionBusConnector(
          bridgeWillUseSessionBus(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                  std::getenv("WAYLAND_DISPLAY"), std::getenv("AT_SPI_BUS_ADDRESS"))
              ? std::function<void()>([] { QDBusConnection::sessionBus(); })
              : std::function<void()>())
{}

SessionBusConnector::SessionBusConnector(std::function<void()> connect)
{
    if (!connect) {
        done_.store(true, std::memory_order_release);
        return;
    }
    // Qt takes the first thread that asks for its thread data, while that
    // thread runs, for the main thread: the application object made on
    // this one meanwhile would warn that it is not, and the program would
    // crash. This thread asks first.
    QThread::currentThread();
    thread_ = std::thread([this, connect = std::move(connect)] {
        connect();
        done_.store(true, std::memory_order_release);
    });
}

SessionBusConnector::~SessionBusConnector()
{
    if (thread_.joinable())
        thread_.join();
}

void startBridge()
{
    QAccessible::isActive();
}

} // namespace tester
