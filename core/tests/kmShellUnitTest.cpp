#include "core/kmShellUnit.h"

#include "core/Application.h"
#include "core/TStringList.h"
#include "testkit/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

TEST(kmShellUnit, SplitCommandLine)
{
    const struct { const char* line; const char* file; const char* params; } cases[] = {
        {"notepad.exe \"C:\\a b.txt\"", "notepad.exe", "\"C:\\a b.txt\""},
        {"\"C:\\Program Files\\x.exe\" -p", "C:\\Program Files\\x.exe", "-p"},
        {"'C:\\Program Files\\x.exe' -p", "C:\\Program Files\\x.exe", "-p"},
        {"\"C:\\x y.exe", "\"C:\\x y.exe", ""},
        {"  calc.exe  ", "calc.exe", ""},
        {"   ", "", ""},
        {"prog   a   b ", "prog", "a   b"},
    };
    for (const auto& c : cases) {
        CommandLineREC rec;
        SplitCommandLine(QString::fromUtf8(c.line), rec);
        EXPECT_EQ(rec.FileName, QString::fromUtf8(c.file)) << c.line;
        EXPECT_EQ(rec.Params, QString::fromUtf8(c.params)) << c.line;
    }
}

TEST(kmShellUnit, SplitCommandParams)
{
    EXPECT_EQ(SplitCommandParams(QStringLiteral("-c 'exit 3'")), (QStringList{QStringLiteral("-c"), QStringLiteral("exit 3")}));
    EXPECT_EQ(SplitCommandParams(QStringLiteral("\"a b\" c\\ d ''")),
              (QStringList{QStringLiteral("a b"), QStringLiteral("c d"), QString()}));
    EXPECT_TRUE(SplitCommandParams(QStringLiteral("   ")).isEmpty());
}

TEST(kmShellUnit, FileExecuteWaitReturnsTheExitCode)
{
    EXPECT_EQ(FileExecuteWait(QStringLiteral("sh -c 'exit 3'"), esNormal), 3u);
    EXPECT_EQ(FileExecuteWait(QStringLiteral("sh -c 'exit 0'"), esHidden), 0u);
    EXPECT_EQ(FileExecuteWait(QStringLiteral("/nonexistent/folder/prog -x"), esNormal), SE_ERR_FNF);
}

TEST(kmShellUnit, ProgramRunsInItsOwnFolder)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("run me.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n[ -f marker ] && exit 7\nexit 1\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile marker(dir.filePath(QStringLiteral("marker")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(FileExecuteWait(u'"' + script + QStringLiteral("\" x"), esNormal), 7u);

    QFile plain(dir.filePath(QStringLiteral("text.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    plain.setPermissions(QFile::WriteOwner);
    if (::geteuid() != 0) { // root reads every file
        EXPECT_EQ(ShellExecuteFile(plain.fileName(), QString(), QString(), esNormal), SE_ERR_ACCESSDENIED);
    }
    EXPECT_EQ(ShellExecuteFile(dir.filePath(QStringLiteral("missing.txt")), QString(), QString(), esNormal), SE_ERR_FNF);
}

TEST(kmShellUnit, WaitEndsWhenTheApplicationEnds)
{
    SetApplicationTerminated(true);
    EXPECT_TRUE(IsApplicationTerminating());
    EXPECT_EQ(FileExecuteWait(QStringLiteral("sleep 5"), esNormal), STILL_ACTIVE);
    SetApplicationTerminated(false);
    EXPECT_FALSE(IsApplicationTerminating());
}

TEST(kmShellUnit, LocalUsersAreOrdinaryAccounts)
{
    TStringList users;
    users.Add(QStringLiteral("был"));
    GetLocalUserList(users);
    EXPECT_EQ(users[0], QStringLiteral("был"));
    EXPECT_EQ(users.IndexOf(QStringLiteral("root")), -1);
    for (int i = 1; i < users.Count(); ++i) {
        const passwd* pw = ::getpwnam(users[i].toLocal8Bit().constData());
        ASSERT_NE(pw, nullptr) << users[i].toStdString();
        EXPECT_GE(pw->pw_uid, 1000u);
    }
}
