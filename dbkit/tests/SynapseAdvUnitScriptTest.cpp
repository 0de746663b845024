#include "dbkit/SynapseAdvUnit.h"
#include "platform/script/fsScript.h"
#include "testkit/TestFtpServer.h"
#include "testkit/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SynapseScript, ScriptsCallTheRoutinesAndClasses)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("in")));
    QFile f(home.filePath(QStringLiteral("in/data.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1;2;3\n");
    f.close();
    TestFtpServer ftp(home.path(), QStringLiteral("user"), QStringLiteral("secret"));
    TestHttpServer http;
    http.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Answer", "42");
        res.set_content("строка 1\nстрока 2", "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(http.Start());

    TfsScript script;
    script.AddRegisteredModules();
    script.SetVariable(QStringLiteral("FtpPort"), ftp.PortText());
    script.SetVariable(QStringLiteral("Url"), http.Url(QStringLiteral("/text")));
    script.Lines = QStringList{
        QStringLiteral("var L: TStringList; H: TkmHTTPSend; F: TFTPSend; Size: int64; Got, Listed, Dir: Boolean;"),
        QStringLiteral("    Name, Answer, Lines, Cwd: string; IsDir: Boolean;"),
        QStringLiteral("begin"),
        QStringLiteral("  Size := SynFtpFileSize('127.0.0.1', FtpPort, 'in/data.csv', 'user', 'secret');"),
        QStringLiteral("  L := TStringList.Create;"),
        QStringLiteral("  Listed := SynFtpGetFileList('127.0.0.1', FtpPort, 'user', 'secret', '', L);"),
        QStringLiteral("  Name := TFTPListRec(L.Objects[0]).Filename;"),
        QStringLiteral("  IsDir := TFTPListRec(L.Objects[0]).Directory;"),
        QStringLiteral("  Got := SynHttpGetText(Url, L);"),
        QStringLiteral("  Lines := L.Text;"),
        QStringLiteral("  H := TkmHTTPSend.Create;"),
        QStringLiteral("  H.ResultStrings := L;"),
        QStringLiteral("  H.HTTPMethod('GET', Url);"),
        QStringLiteral("  Answer := H.HeaderValue('x-answer');"),
        QStringLiteral("  H.Free;"),
        QStringLiteral("  F := TFTPSend.Create;"),
        QStringLiteral("  F.TargetHost := '127.0.0.1'; F.TargetPort := FtpPort;"),
        QStringLiteral("  F.UserName := 'user'; F.Password := 'secret';"),
        QStringLiteral("  Dir := F.Login and F.ChangeWorkingDir('in');"),
        QStringLiteral("  Cwd := F.GetCurrentDir;"),
        QStringLiteral("  F.Logout;"),
        QStringLiteral("  F.Free;"),
        QStringLiteral("  L.Free;"),
        QStringLiteral("end."),
    };
    ASSERT_TRUE(script.Run()) << script.ErrorMsg.toStdString() << ' ' << script.ErrorPos.toStdString();
    EXPECT_EQ(script.GetVariable(QStringLiteral("Size")).toLongLong(), 6);
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Listed")).toBool());
    EXPECT_EQ(script.GetVariable(QStringLiteral("Name")).toString(), QStringLiteral("in"));
    EXPECT_TRUE(script.GetVariable(QStringLiteral("IsDir")).toBool());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Got")).toBool());
    EXPECT_EQ(script.GetVariable(QStringLiteral("Lines")).toString(), QStringLiteral("строка 1\r\nстрока 2\r\n"));
    EXPECT_EQ(script.GetVariable(QStringLiteral("Answer")).toString(), QStringLiteral("42"));
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Dir")).toBool());
    EXPECT_EQ(script.GetVariable(QStringLiteral("Cwd")).toString(), QStringLiteral("/in"));
}
