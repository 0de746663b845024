// Entry of every test executable, on the offscreen platform: a QApplication with the window
// layer installed for the libraries with windows, a QGuiApplication for the others; then
// GoogleTest (or, started as a test's peer, the peer's role).
#include "testkit/TestPeer.h"

#ifdef OST_TEST_WINDOWS
#include "gui/WindowLayer.h"

#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's helper programs stand beside the program's executable, not the tests'.
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", OST_BUILD_BIN_DIR "/ostprice-xls-reader");
#ifdef OST_TEST_WINDOWS
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
#else
    QGuiApplication app(argc, argv);
#endif
    int exitCode = 0;
    if (RunTestPeerRole(argc, argv, exitCode))
        return exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
