/*
 * Drives the transfer threads from scripts and checks what the scripts get back. The fixture
 * registers the exchange classes before a script is compiled, and collects notices in a list. One
 * test calls the FTP client from a script function against a local server. The other two start
 * copy threads and pump events until an end handler or an end script has left its mark.
 */
#include "exchange/CopyThread.h"
#include "exchange/ExchangeRegistration.h"
#include "exchange/FtpThread.h"

#include "scripting/FastScriptUnit.h"
#include "services/NoticeHook.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestFtpServer.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class FtpThreadScript : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        RegisterExchange();
    }
    QStringList notices;
    // Declared after notices, which it fills, so it is destroyed first and the list outlives the
    // hook.
    const TScopedSetting<NoticeFunc> noticeHook{
        SetNoticeFunc, [this](const QString& m, const QString& h, int, int) { notices << h + u'|' + m; }};
};

TEST_F(FtpThreadScript, ScriptsDriveTheClientAndGetAnswers)
{
    writeFile(path("ftp/in/a.txt"), "alpha");
    writeFile(path("ftp/in/b.doc"), "beta");
    TestFtpServer server(path("ftp"), QStringLiteral("user"), QStringLiteral("secret"));
    TMyFastScript script;
    script.Lines = QStringLiteral(R"(
function Probe(Port: string): string;
var t: TkmFTPThread; l: TStringList;
begin
  t := TkmFTPThread.Create(ftpEnSynapse);
  t.SetCurrHost('127.0.0.1');
  t.SetCurrPort(Port);
  t.SetCurrUsername('user');
  t.SetCurrPassword('secret');
  t.Connect;
  l := TStringList.Create;
  t.GetFileList(l, 'in');
  Result := IntToStr(l.Count) + ';' + IntToStr(t.DirSize('in', '*.txt')) + ';';
  if t.DirExists('in') then Result := Result + 'in;';
  if not t.DirExists('out') then Result := Result + 'no out;';
  t.ForceDir('out/x');
  if t.DirExists('out/x') then Result := Result + 'out/x;';
  Result := Result + IntToStr(kmFTPGetCount) + ';' + IntToStr(kmCFGetCount);
  if t.Engine = ftpEnSynapse then Result := Result + ';synapse';
  l.Free;
  t.Free;
end;
begin
end.)")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    // GetFileList finds two files, and DirSize counts the 5 bytes of "alpha" because *.txt leaves
    // b.doc out. Both thread counts are 0: the object is used without being started.
    EXPECT_EQ(QStringLiteral("2;5;in;no out;out/x;0;0;synapse"),
              script.CallFunction(QStringLiteral("Probe"), {server.PortText()}).toString());
}

// A script's OnTerminate handler is called with the thread when it ends.
TEST_F(FtpThreadScript, ScriptHandlerOfTheEnd)
{
    writeFile(path("from/a.txt"), "alpha");
    writeFile(path("from/b.txt"), "beta");
    TMyFastScript script;
    script.Lines = QStringLiteral(R"(
var Copied: integer;
procedure Ended(Sender: TObject);
begin
  Copied := TkmCopyFilesThread(Sender).ResultFilesCount;
end;
procedure Go(From, Dest: string);
var t: TkmCopyFilesThread;
begin
  Copied := -1;
  t := TkmCopyFilesThread.Create;
  t.Directory := From;
  t.LocalDirectory := Dest;
  t.SendBufferSize := 3;
  t.ShowResultFilesCount := false;
  t.OnTerminate := @Ended;
  t.Start;
end;
begin
end.)")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.CallFunction(QStringLiteral("Go"), {path("from"), path("to")});
    // Go returns right after Start, so Copied goes from -1 to 2 while events are pumped. The
    // script must live until then, as the handler is one of its procedures.
    ASSERT_TRUE(PumpUntil([&] { return script.GetVariable(QStringLiteral("Copied")).toInt() == 2; }, 20000))
        << script.GetVariable(QStringLiteral("Copied")).toInt();
    EXPECT_EQ("beta", readFile(path("to/b.txt")));
    PumpEvents(50);
}

// The end script sees the thread as SelfThread and Sender; a failing one is shown and logged.
TEST_F(FtpThreadScript, TerminateScriptRunsAtTheEnd)
{
    QDir().mkpath(path("from"));
    writeFile(path("from/a.txt"), "alpha");
    auto* copy = new TkmCopyFilesThread;
    copy->Directory = path("from");
    copy->LocalDirectory = path("to");
    copy->FilesToTransfer = QStringLiteral("*.txt");
    // The wait below reads the object after its end, so the test keeps it and deletes it itself.
    copy->FreeOnTerminate = false;
    copy->OnTerminateScript =
        QStringLiteral("begin SelfThread.FilesToTransfer := Sender.FilesToTransfer + IntToStr(SelfThread.ResultFilesCount); end.");
    copy->Start();
    // One copied file turns "*.txt" into "*.txt1".
    ASSERT_TRUE(PumpUntil([&] { return copy->FilesToTransfer == u"*.txt1"; }, 20000));
    delete copy;

    auto* failing = new TkmCopyFilesThread;
    failing->Directory = path("from");
    failing->LocalDirectory = path("to2");
    failing->OnTerminateScript = QStringLiteral("begin SelfThread.NoSuchMember := 1; end.");
    // The pointer is not used after this line; the outcome is read from notices alone.
    failing->Start();
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Notices are stored as title, '|', message, so the beginning up to '|' fixes the
            // whole title and leaves the message open.
            return std::any_of(notices.begin(), notices.end(), [](const QString& n) {
                return n.startsWith(QStringLiteral("Произошла ошибка в процедуре чтения из каталога (FOnTerminateScript)|"));
            });
        },
        20000));
    PumpEvents(50);
}

} // namespace
