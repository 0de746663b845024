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

#ifdef OST_TEST_WINDOWS
namespace {

// Every suite starts with the window layer installed, as it does in a process of its own under
// CTest, also when a suite before it in the same process took a part of it away.
class TWindowLayerPerSuite : public ::testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const ::testing::TestSuite&) override { InstallWindowLayer(); }
};

} // namespace
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef OST_TEST_WINDOWS
    QApplication app(argc, argv);
    InstallWindowLayer();
#else
    QGuiApplication app(argc, argv);
#endif
    int exitCode = 0;
    if (RunTestPeerRole(argc, argv, exitCode))
        return exitCode;
    ::testing::InitGoogleTest(&argc, argv);
#ifdef OST_TEST_WINDOWS
    ::testing::UnitTest::GetInstance()->listeners().Append(new TWindowLayerPerSuite);
#endif
    return RUN_ALL_TESTS();
}
