// gtest main for screen tests: a QApplication on the offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/foundation/CurlGlobal.h"
#include "platform/foundation/MainQueue.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::setCurrentThreadName("Main Thread");
    // As the program does: libcurl and OpenSSL start on the main thread, before any worker.
    platform::ensureCurlGlobalInit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
