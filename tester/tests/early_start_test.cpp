// SPDX-License-Identifier: MIT
// The start-up's early threads. The font thread when the application object
// never comes, as when its construction fails: the thread ends after
// fontconfig's set-up, without Qt's font database, which aborts the program
// without an application object, and without waiting for a start that never
// comes. The session-bus thread: which environments it runs in, and that
// the application object made while it runs is on the program's main thread.
#include "early_start.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <future>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EndCase {
    const char* name;
    int waits; // wait() calls before the end
};

// The case's name in the test's listing, not its bytes.
void PrintTo(const EndCase& endCase, std::ostream* out)
{
    *out << endCase.name;
}

class FontLoaderEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FontLoaderEnd, EndsWithoutApplicationObject)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    tester::FontLoader fonts;
    for (int i = 0; i < GetParam().waits; ++i)
        fonts.wait();
    // The end joins the thread: a hang here is a fault too (the suite's
    // time-out ends it).
}

INSTANTIATE_TEST_SUITE_P(Start, FontLoaderEnd,
                         ::testing::Values(EndCase{"AtOnce", 0}, EndCase{"AfterWait", 1},
                                           EndCase{"AfterTwoWaits", 2}),
                         [](const ::testing::TestParamInfo<EndCase>& param) {
                             return std::string(param.param.name);
                         });

struct PlatformCase {
    const char* name;
    const char* qpaPlatform;
    const char* display;
    const char* waylandDisplay;
    const char* atSpiBusAddress;
    bool usesSessionBus;
};

void PrintTo(const PlatformCase& platformCase, std::ostream* out)
{
    *out << platformCase.name;
}

class BridgeSessionBus : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(BridgeSessionBus, FromTheEnvironment)
{
    const PlatformCase& c = GetParam();
    EXPECT_EQ(tester::bridgeWillUseSessionBus(c.qpaPlatform, c.display, c.waylandDisplay,
                                              c.atSpiBusAddress),
              c.usesSessionBus);
}

INSTANTIATE_TEST_SUITE_P(
    Start, BridgeSessionBus,
    ::testing::Values(
        PlatformCase{"DefaultOnX", nullptr, ":0", nullptr, nullptr, true},
        PlatformCase{"DefaultOnWayland", "", nullptr, "wayland-0", nullptr, true},
        PlatformCase{"DefaultWithoutDisplay", nullptr, nullptr, "", nullptr, false},
        PlatformCase{"Xcb", "xcb", ":0", nullptr, nullptr, true},
        PlatformCase{"XcbWithOptions", "xcb:nograb", ":0", nullptr, nullptr, true},
        PlatformCase{"WaylandEgl", "wayland-egl", nullptr, "wayland-0", nullptr, true},
        PlatformCase{"WaylandFirstOfList", "wayland;xcb", ":0", "wayland-0", nullptr, true},
        PlatformCase{"Offscreen", "offscreen", ":0", nullptr, nullptr, false},
        PlatformCase{"OffscreenFirstOfList", "offscreen;xcb", ":0", nullptr, nullptr, false},
        PlatformCase{"Minimal", "minimal", ":0", nullptr, nullptr, false},
        PlatformCase{"XcbPrefixOnly", "xcbx", ":0", nullptr, nullptr, false},
        PlatformCase{"AccessibilityBusNamed", "xcb", ":0", nullptr, "unix:path=/a11y", false},
        PlatformCase{"AccessibilityBusEmpty", "xcb", ":0", nullptr, "", true}),
    [](const ::testing::TestParamInfo<PlatformCase>& param) {
        return std::string(param.param.name);
    });

QStringList warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

// The connection's thread uses Qt before the application object exists and
// still runs while it is made, as the real one does while it connects. Run
// in a process of its own (one per test), in which Qt has not been used.
TEST(SessionBusConnector, ApplicationObjectIsOnTheMainThread)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::promise<void> usedQt;
    std::promise<void> appMade;
    const tester::SessionBusConnector connector([&usedQt, appMade = appMade.get_future().share()] {
        const QObject object; // asks for this thread's Qt thread data
        usedQt.set_value();
        appMade.wait();
    });
    usedQt.get_future().wait();
    qInstallMessageHandler(keepWarning);
    int argc = 1;
    char name[] = "early_start_test";
    char* argv[] = {name, nullptr};
    {
        const QCoreApplication app(argc, argv);
        appMade.set_value();
    }
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

} // namespace
