// gtest main for tests that need the main run loop but no windows.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/foundation/CurlGlobal.h"
#include "platform/foundation/MainQueue.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::setCurrentThreadName("Main Thread");
    // As the program does: libcurl and OpenSSL start on the main thread, before any worker.
    platform::ensureCurlGlobalInit();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
