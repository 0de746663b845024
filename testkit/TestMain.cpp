// Entry of every test executable, on the offscreen platform: a QApplication with the window
// layer installed for the libraries with windows, a QGuiApplication for the others; the test
// folder's set-up steps (TestProcessSetUp.h); then GoogleTest (or, started as a test's peer, the
// peer's role).
#include "testkit/TestPeer.h"
#include "testkit/TestProcessSetUp.h"

#ifdef OST_TEST_WINDOWS
#include "gui/WindowLayer.h"
#include "services/kmFiles.h"

#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's helper programs stand beside the program's executable, not the tests'.
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", OST_BUILD_BIN_DIR "/ostprice-xls-reader");
    if (qEnvironmentVariableIsEmpty("OST_METAFILE_READER"))
        qputenv("OST_METAFILE_READER", OST_BUILD_BIN_DIR "/ostprice-metafile-reader");
    // Each test process, with the peers it starts, has folders of its own: the settings file, the
    // logs and flag files written "beside the program" and the user's data folders. The test
    // processes running beside it (the other suites of the same executable among them) never see
    // what it writes there.
    std::unique_ptr<QTemporaryDir> processFolder;
    QByteArray own = qgetenv("OST_TEST_PROCESS_DIR");
    if (own.isEmpty()) {
        processFolder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("ost-test-XXXXXX")));
        own = QFile::encodeName(processFolder->path());
        qputenv("OST_TEST_PROCESS_DIR", own);
    }
    qputenv("XDG_DATA_HOME", own + "/data");
    qputenv("XDG_CONFIG_HOME", own + "/config");
#ifdef OST_TEST_WINDOWS
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const QString bin = QFile::decodeName(own) + QStringLiteral("/bin/");
    QDir().mkpath(bin);
    SetAppExeFileName(bin + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
#else
    QGuiApplication app(argc, argv);
#endif
    RunTestProcessSetUps();
    int exitCode = 0;
    if (RunTestPeerRole(argc, argv, exitCode))
        return exitCode;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
