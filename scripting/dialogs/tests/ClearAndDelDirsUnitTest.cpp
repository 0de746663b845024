// Folder cleaning on a temporary tree whose file times are set by utime.
#include "scripting/dialogs/ClearAndDelDirsUnit.h"

#include "testkit/PumpUntil.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

namespace {

// A file last modified at noon Days days ago.
void file(const QString& path, int DaysAgo)
{
    // QFile::open creates the file but no folders, so the parents are made first; makeTree relies
    // on this for paths such as sub/deep/old.log.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closed before utime, because data still buffered would be written at the close and give the
    // file a fresh time again.
    f.close();
    // Noon of a calendar day: 2 gives the day before yesterday at 12:00, whatever the hour of the
    // run. 0 gives noon today, which is still ahead when the test runs in the morning.
    const QDateTime when(QDate::currentDate().addDays(-DaysAgo), QTime(12, 0));
    utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with an
    // incomplete tree.
    ASSERT_EQ(0, utime(QFile::encodeName(path).constData(), &times));
}

// What remains under the folder, relative names, sorted ("/" after folders).
std::string tree(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        names << QDir(root).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    // The iterator promises no order, so sorting makes the text comparable. The "/" puts a folder
    // just before its contents, as in "sub/ sub/deep/".
    names.sort();
    return names.join(u' ').toStdString();
}

// root: old, yesterday; sub: old; sub/deep: old; sub/keep: new; empty/.
QString makeTree(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(QStringLiteral("root"));
    file(root + QStringLiteral("/old.txt"), 2);
    file(root + QStringLiteral("/yesterday.txt"), 1);
    file(root + QStringLiteral("/sub/old.log"), 3);
    file(root + QStringLiteral("/sub/deep/old.log"), 10);
    file(root + QStringLiteral("/sub/keep/today.log"), 0);
    QDir().mkpath(root + QStringLiteral("/empty"));
    return root;
}

TEST(ClearAndDelDirs, OldFilesGoAndEmptiedFoldersByTheirDepth)
{
    // A file goes when its age exceeds days: with 2, old.txt (2 days) stays and sub/old.log (3
    // days) goes; 0 removes nothing. The emptied sub/deep goes even without deleteSubDirs, while
    // the direct sub-folder "empty" needs that flag. The root stays in each row because
    // yesterday.txt or older files remain, hence the false results.
    const struct
    {
        int days;
        bool withSubDirs, deleteRoot, deleteSubDirs;
        bool result;
        const char* remains;
    } cases[] = {
        {0, true, true, true, false, "empty/ old.txt sub/ sub/deep/ sub/deep/old.log sub/keep/ sub/keep/today.log sub/old.log yesterday.txt"},
        {1, true, false, false, false, "empty/ sub/ sub/keep/ sub/keep/today.log yesterday.txt"},
        {2, true, false, false, false, "empty/ old.txt sub/ sub/keep/ sub/keep/today.log yesterday.txt"},
        {3, true, false, false, false, "empty/ old.txt sub/ sub/keep/ sub/keep/today.log sub/old.log yesterday.txt"},
        {1, false, false, false, false, "empty/ sub/ sub/deep/ sub/deep/old.log sub/keep/ sub/keep/today.log sub/old.log yesterday.txt"},
        {1, true, false, true, false, "sub/ sub/keep/ sub/keep/today.log yesterday.txt"},
        {1, true, true, true, false, "sub/ sub/keep/ sub/keep/today.log yesterday.txt"},
    };
    for (const auto& c : cases) {
        // Each row gets a tree of its own, since the call deletes from it.
        QTemporaryDir dir;
        const QString root = makeTree(dir);
        EXPECT_EQ(c.result, ClearAndDelDirs(root, c.days, c.withSubDirs, c.deleteRoot, c.deleteSubDirs)) << c.days;
        EXPECT_EQ(c.remains, tree(root)) << c.days << c.withSubDirs << c.deleteRoot << c.deleteSubDirs;
    }
    EXPECT_FALSE(ClearAndDelDirs(QString(), 1));

    // Everything old: the folder itself goes when it and its sub-folders may.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("all old"));
    file(root + QStringLiteral("/a.txt"), 5);
    file(root + QStringLiteral("/s/b.txt"), 5);
    file(root + QStringLiteral("/s/t/c.txt"), 5);
    EXPECT_FALSE(ClearAndDelDirs(root, 1, true, true));
    EXPECT_EQ("s/", tree(root)) << "a direct sub-folder stays unless asked";
    // No files are left by now: the second call removes the empty s and then the root, and only
    // then is the result true.
    EXPECT_TRUE(ClearAndDelDirs(root, 1, true, true, true));
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(ClearAndDelDirs, TheThreadCleansAndEnds)
{
    QTemporaryDir dir;
    const QString root = makeTree(dir);
    ClearAndDelDirsThreaded(root, 1, true, false, true);
    // The deletion runs apart from this call, so the tree is read again and again until it
    // matches. Waiting here also keeps dir, and with it the folder, alive meanwhile.
    EXPECT_TRUE(PumpUntil([&] { return tree(root) == "sub/ sub/keep/ sub/keep/today.log yesterday.txt"; })) << tree(root);
}

} // namespace
