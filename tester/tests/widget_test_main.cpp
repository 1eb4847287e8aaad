// SPDX-License-Identifier: MIT
// Widget tests run in Test's own application object (offscreen), with its
// fonts and exception display, and with the three windows created as the
// program creates them, over a fake box and a fake lock.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Offscreen also when CTest lists the tests at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tester::TestApplication app(argc, argv);
    app.initialize();
    return RUN_ALL_TESTS();
}
