// Shared pieces of the archive tests: files on disk, the system's own archivers, and a progress
// object that records what it was told.
#ifndef TESTKIT_ARCHIVETESTSUPPORT_H
#define TESTKIT_ARCHIVETESTSUPPORT_H

#include "core/Exception.h"
#include "core/Progress.h"
#include "testkit/Printers.h"
#include "testkit/TestPeer.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

// Stays outside the namespace below: googletest finds PrintTo by the argument's type, and Qt's
// types live in the global namespace.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace archivetest {

// Creates the missing parent folders first. It has to return void, because ASSERT_TRUE leaves the
// function with a plain return.
inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A missing file and an empty one both give an empty array; check existence separately where that
// matters.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that do not compress.
inline QByteArray noise(qsizetype size, quint32 seed)
{
    // The same seed gives the same bytes, so a failing case can be repeated.
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    // The fill goes by whole 32-bit words, so size is meant to be a multiple of 4: 4096 bytes take
    // 1024 words.
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// Every file under a folder, as paths relative to it, sorted.
// The message of the error the action raises; empty when it raises none.
inline QString exceptionText(const std::function<void()>& action)
{
    // Only the project's Exception is caught; anything else passes through to the test.
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

// Lists files, hidden ones included, but no folders, so an empty folder leaves no trace. The paths
// are sorted because the iterator promises no order, and two trees can then be compared as lists.
inline QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct RunResult
{
    // Stays -1 when the program could not be started.
    int exitCode = -1;
    QByteArray output;
};

// Runs one of the system's tools; stdin gets input.
inline RunResult run(const QString& program, const QStringList& arguments, const QString& workDir = QString(),
                     const QByteArray& input = QByteArray(), const QStringList& extraEnv = {})
{
    QProcess p;
    // Error output lands in the same buffer, so output also holds the tool's complaints.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (!extraEnv.isEmpty()) {
        // The extra entries have the form NAME=value and are added to the inherited environment;
        // setEnvironment alone would replace it.
        QStringList env = QProcess::systemEnvironment();
        env += extraEnv;
        p.setEnvironment(env);
    }
    p.start(program, arguments);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Closing the channel lets a tool that reads its standard input see the end of it instead of
    // waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

inline QString tool(const QString& name)
{
    // A missing tool fails the test but does not stop it; the caller gets an empty path.
    const QString path = QStandardPaths::findExecutable(name);
    EXPECT_FALSE(path.isEmpty()) << name.toStdString() << " is needed by the archive tests";
    return path;
}

inline QString sevenZipTool()
{
    // The program's name differs between packages; the first one found is taken.
    for (const char* name : {"7z", "7zz", "7za"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    ADD_FAILURE() << "the 7-Zip program (package 7zip) is needed by the archive tests";
    return QString();
}

inline QString python()
{
    // Asks for an interpreter that can import zlib, not just for any python3.
    const QString found = PythonWithModule(QStringLiteral("zlib"));
    if (found.isEmpty())
        ADD_FAILURE() << "python3 is needed by the archive tests";
    return found;
}

// A progress object that records every call and the thread it came from; stopWhen decides the
// answer to a stop query.
class RecordingProgress : public IProgress
{
public:
    void setMax(qint64 max) override
    {
        note();
        maxima << max;
    }
    void setPosition(qint64 position) override
    {
        note();
        positions << position;
    }
    void setText(const QString& text, const QString& advancedText) override
    {
        note();
        // Both lists grow here, while setAdvancedText adds to advancedTexts alone, so their
        // entries do not pair up by index.
        mainTexts << text;
        advancedTexts << advancedText;
    }
    void setAdvancedText(const QString& advancedText) override
    {
        note();
        advancedTexts << advancedText;
    }
    bool stopRequested() override
    {
        note();
        // Counted before stopWhen is asked, so a condition of stopQueries == 3 stops at the third
        // query. An empty stopWhen never stops.
        ++stopQueries;
        return stopWhen && stopWhen(*this);
    }

    QList<qint64> maxima;
    QList<qint64> positions;
    QStringList mainTexts;
    QStringList advancedTexts;
    int stopQueries = 0;
    bool allOnCallerThread = true;
    std::function<bool(const RecordingProgress&)> stopWhen;

private:
    void note()
    {
        // Once false the flag stays false, so one call from another thread is enough to show.
        if (QThread::currentThread() != m_thread)
            allOnCallerThread = false;
    }
    // The thread that creates the object is the one expected to make the calls.
    QThread* m_thread = QThread::currentThread();
};

} // namespace archivetest

#endif // TESTKIT_ARCHIVETESTSUPPORT_H
