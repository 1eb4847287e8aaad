// SPDX-License-Identifier: MIT
// Widget tests in Test's own application object on a real X server: a
// private Xvfb through Qt's xcb platform, where what the tests read back of
// a window is what the server holds (its shared-memory puts included), not
// a copy in the process.
#include "application.h"

#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the tests at build time: no server for that.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<cidbox::test::Xvfb> server;
    if (listing || !cidbox::test::Xvfb::available()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        server = std::make_unique<cidbox::test::Xvfb>();
        qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int code = 0;
    {
        tester::TestApplication app(argc, argv);
        app.initialize();
        code = RUN_ALL_TESTS();
    }
    return code;
}
