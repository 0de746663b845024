/*
 * Runs scripts through TfsScript against an FTP and an HTTP server on the local machine, to check
 * that the script engine's bindings of the Synapse routines and classes work from script code. The
 * first test is one long script whose variables are read back afterwards. The fixture then builds
 * a small script around a few statements for each case: it first loads a known payload over HTTP,
 * then runs the statements, and the test compares what ended up in the script's stream, at the
 * HTTP server or in the FTP folder. A last test checks the messages for arguments of the wrong
 * kind.
 */
#include "core/Exception.h"
#include "dbkit/SynapseAdvUnit.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "testkit/TestFtpServer.h"
#include "testkit/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

TEST(SynapseScript, ScriptsCallTheRoutinesAndClasses)
{
    // Declared before the FTP server that is given its path, so the folder is removed only after
    // that server is destroyed.
    QTemporaryDir home;
    // The root holds just this folder, so the first entry of the FTP listing below has to be "in",
    // a directory.
    QDir().mkpath(home.filePath(QStringLiteral("in")));
    QFile f(home.filePath(QStringLiteral("in/data.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1;2;3\n");
    f.close();
    TestFtpServer ftp(home.path(), QStringLiteral("user"), QStringLiteral("secret"));
    TestHttpServer http;
    // The two lines are parted by a bare line feed and the text is UTF-8, so the script's list has
    // to split and decode it.
    http.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Answer", "42");
        res.set_content("строка 1\nстрока 2", "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(http.Start());

    TfsScript script;
    script.AddRegisteredModules();
    // The port and the address are known only at run time. The script uses FtpPort and Url without
    // declaring them, so they must be set before Run.
    script.SetVariable(QStringLiteral("FtpPort"), ftp.PortText());
    script.SetVariable(QStringLiteral("Url"), http.Url(QStringLiteral("/text")));
    // The results go into script variables that are read back below. L is used for the FTP listing
    // and then for both HTTP answers, so Name, IsDir and Lines are taken from it before the next
    // call replaces its contents. The header is asked for as 'x-answer' although the server sends
    // "X-Answer", which also checks that the lookup ignores case.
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
    // The variables mean nothing if the script stopped halfway, so a failed run ends the test here
    // and prints the message and the position.
    ASSERT_TRUE(script.Run()) << script.ErrorMsg.toStdString() << ' ' << script.ErrorPos.toStdString();
    // "1;2;3" and the line feed make 6 bytes.
    EXPECT_EQ(script.GetVariable(QStringLiteral("Size")).toLongLong(), 6);
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Listed")).toBool());
    EXPECT_EQ(script.GetVariable(QStringLiteral("Name")).toString(), QStringLiteral("in"));
    EXPECT_TRUE(script.GetVariable(QStringLiteral("IsDir")).toBool());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Got")).toBool());
    // The list gives each line back with CR LF, the last one included, although the server sent a
    // single LF and no final break.
    EXPECT_EQ(script.GetVariable(QStringLiteral("Lines")).toString(), QStringLiteral("строка 1\r\nстрока 2\r\n"));
    EXPECT_EQ(script.GetVariable(QStringLiteral("Answer")).toString(), QStringLiteral("42"));
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Dir")).toBool());
    EXPECT_EQ(script.GetVariable(QStringLiteral("Cwd")).toString(), QStringLiteral("/in"));
}

namespace {

// Every byte value, twice, and a line break and Cyrillic text: what a text conversion on the way
// would change.
QByteArray scriptStreamPayload()
{
    // 512 bytes of the counter, then CR LF and the word in UTF-8. The zero bytes would also show
    // up a conversion that stops at a terminator.
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i & 0xFF));
    return bytes + QByteArray("\r\nконец");
}

// Takes a copy and reverses that, so the caller's bytes stay as they are. An echo in reverse
// differs from what was sent, so a stream that still holds the request can't pass for one that
// received the answer.
QByteArray reversedBytes(QByteArray Bytes)
{
    std::reverse(Bytes.begin(), Bytes.end());
    return Bytes;
}

QByteArray scriptFtpFileBytes(const QString& Path)
{
    QFile f(Path);
    // The marker differs from the payload, so an upload that never arrived fails the comparison
    // with a readable text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// The HTTP and FTP stand-ins of the stream tests: GET /bin gives the payload, POST /echo answers
// the body reversed, POST /form answers "принято"; the last body posted is kept. The FTP folder
// holds bin.dat with the payload.
class SynapseScriptStreams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QFile f(home.filePath(QStringLiteral("bin.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(scriptStreamPayload());
        f.close();
        ftp = std::make_unique<TestFtpServer>(home.path(), QStringLiteral("user"), QStringLiteral("secret"));
        // Captured by value in the handler, which runs long after SetUp has returned.
        const std::string bin = scriptStreamPayload().toStdString();
        http.server().Get("/bin", [bin](const httplib::Request&, httplib::Response& res) {
            res.set_content(bin, "application/octet-stream");
        });
        // The body posted, or of a form its part "file".
        const auto keep = [this](const httplib::Request& req) {
            // The server runs its handlers on its own threads while the test reads the body from
            // another, so both sides take the mutex.
            QMutexLocker lock(&mutex);
            // httplib parses a multipart form into parts, so the bytes are taken from the part.
            // Its name "file" has to match the field name the scripts pass to the routines.
            posted = QByteArray::fromStdString(req.is_multipart_form_data() ? req.get_file_value("file").content
                                                                             : req.body);
        };
        http.server().Post("/echo", [keep](const httplib::Request& req, httplib::Response& res) {
            keep(req);
            res.set_content(reversedBytes(QByteArray::fromStdString(req.body)).toStdString(), "application/octet-stream");
        });
        http.server().Post("/form", [keep](const httplib::Request& req, httplib::Response& res) {
            keep(req);
            res.set_content("принято", "text/plain; charset=utf-8");
        });
        // Started last, when the handlers are already registered.
        ASSERT_TRUE(http.Start());
    }

    // Runs the statements with M holding the payload (read from the stand-in by SynHttpGetBinary)
    // and Dst an empty memory stream; "" or the script's error.
    QString run(const QString& Statements)
    {
        script = std::make_unique<TfsScript>();
        script->AddRegisteredModules();
        script->SetVariable(QStringLiteral("Url"), http.Url());
        script->SetVariable(QStringLiteral("FtpPort"), ftp->PortText());
        // The statements become part of the main block. Connect is only declared here: the FTP
        // cases call it themselves, and it leaves the result of the login in Ok, which they then
        // combine with their own result. If the payload can't be loaded the script raises an
        // exception, so a case never goes on with an empty M.
        script->Lines = QStringList{
            QStringLiteral("var M, Dst: TMemoryStream; L: TStringList; H: TkmHTTPSend; P: THTTPSend; T: TFTPSend;"),
            QStringLiteral("    Ok, Same: Boolean;"),
            QStringLiteral("procedure Connect;"),
            QStringLiteral("begin"),
            QStringLiteral("  T := TFTPSend.Create;"),
            QStringLiteral("  T.TargetHost := '127.0.0.1'; T.TargetPort := FtpPort;"),
            QStringLiteral("  T.UserName := 'user'; T.Password := 'secret';"),
            QStringLiteral("  Ok := T.Login;"),
            QStringLiteral("end;"),
            QStringLiteral("begin"),
            QStringLiteral("  M := TMemoryStream.Create; Dst := TMemoryStream.Create; L := TStringList.Create;"),
            QStringLiteral("  if not SynHttpGetBinary(Url + '/bin', M) then RaiseException('no payload');"),
            Statements,
            QStringLiteral("end."),
        };
        // A script can fail by a false result or by a C++ exception that passes through Run. Both
        // become a text the tests can compare.
        try {
            if (!script->Run())
                return script->ErrorMsg;
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return {};
    }
    // Reads the script's Dst after the run. If the variable holds nil or an object of another
    // class the cast gives null, and the marker makes the comparison fail instead of crashing.
    QByteArray dst() const
    {
        auto* stream = qobject_cast<TfsMemoryStream*>(qvariant_cast<QObject*>(script->GetVariable(QStringLiteral("Dst"))));
        return stream ? stream->Bytes() : QByteArray("(no stream)");
    }
    bool ok() const { return script->GetVariable(QStringLiteral("Ok")).toBool(); }
    // Returns a copy made under the lock, so the caller can compare it while the server goes on.
    QByteArray lastPosted()
    {
        QMutexLocker lock(&mutex);
        return posted;
    }

    QTemporaryDir home;
    // Created in SetUp, once bin.dat is in the folder.
    std::unique_ptr<TestFtpServer> ftp;
    TestHttpServer http;
    QMutex mutex;
    QByteArray posted;
    std::unique_ptr<TfsScript> script;
};

} // namespace

// Each binding that takes a stream, run by the script engine against the stand-ins: the bytes the
// script's stream holds reach the peer, and what the peer sends reaches the script's stream.
TEST_F(SynapseScriptStreams, EveryStreamBindingCarriesTheBytes)
{
    const QByteArray payload = scriptStreamPayload();
    // Already percent-encoded. The echo must give "9B%0D%=b&1=a", which shows that the routine
    // neither decodes nor encodes it a second time.
    const QByteArray form = QByteArray("a=1&b=%D0%B9");
    struct TCase
    {
        const char* Name;
        QString Statements;
        // Called after the script has run, since the bytes to check may be in Dst, at the HTTP
        // server or in a file of the FTP folder.
        std::function<QByteArray()> Got;
        QByteArray Want;
    };
    // Some statements are listed twice because they move bytes both ways: once the body at the
    // server is checked, once the answer. SynHttpPostBinary uses Dst for both, and
    // SynHttpPostFileForm gets L as fields and as answer, so 'a=1' has to be gone from it
    // afterwards. DataRead and DataWrite need a transfer the server has announced, hence the test
    // for a 1xx reply: 150 div 100 is 1. The file cases without DataRead or DataWrite go through
    // T.DataStream, which is emptied before an upload is copied in.
    const QList<TCase> cases = {
        {"SynHttpGetBinary", QStringLiteral("Ok := SynHttpGetBinary(Url + '/bin', Dst);"), [this] { return dst(); }, payload},
        {"SynHttpPostBinary sends", QStringLiteral("Dst.CopyFrom(M, 0); Ok := SynHttpPostBinary(Url + '/echo', Dst);"),
         [this] { return lastPosted(); }, payload},
        {"SynHttpPostBinary answers", QStringLiteral("Dst.CopyFrom(M, 0); Ok := SynHttpPostBinary(Url + '/echo', Dst);"),
         [this] { return dst(); }, reversedBytes(payload)},
        {"SynHttpPostURL", QStringLiteral("Ok := SynHttpPostURL(Url + '/echo', 'a=1&b=%D0%B9', Dst);"),
         [this] { return dst(); }, reversedBytes(form)},
        {"SynHttpPostFile", QStringLiteral("Ok := SynHttpPostFile(Url + '/form', 'file', 'p.bin', M, L);"),
         [this] { return lastPosted(); }, payload},
        {"SynHttpPostFileForm",
         QStringLiteral("L.Add('a=1'); Ok := SynHttpPostFileForm(Url + '/form', 'file', 'p.bin', M, L, L) and (L.Text = "
                        "'принято'#13#10);"),
         [this] { return lastPosted(); }, payload},
        {"TkmHTTPSend.ResultStream",
         QStringLiteral("H := TkmHTTPSend.Create; H.ShowWaitForm := False; H.ResultStream := Dst;"
                        " Ok := H.HTTPMethod('GET', Url + '/bin') and (H.ResultStream = Dst); H.Free;"),
         [this] { return dst(); }, payload},
        {"THTTPSend.Document sends",
         QStringLiteral("P := THTTPSend.Create; P.Document.CopyFrom(M, 0); P.MimeType := 'application/octet-stream';"
                        " Ok := P.HTTPMethod('POST', Url + '/echo'); Dst.CopyFrom(P.Document, 0); P.Free;"),
         [this] { return lastPosted(); }, payload},
        {"THTTPSend.Document answers",
         QStringLiteral("P := THTTPSend.Create; P.Document.CopyFrom(M, 0); P.MimeType := 'application/octet-stream';"
                        " Ok := P.HTTPMethod('POST', Url + '/echo'); Dst.CopyFrom(P.Document, 0); P.Free;"),
         [this] { return dst(); }, reversedBytes(payload)},
        {"TFTPSend.DataRead",
         QStringLiteral("Connect; Ok := Ok and (T.FTPCommand('RETR /bin.dat') div 100 = 1) and T.DataRead(Dst);"
                        " T.Logout; T.Free;"),
         [this] { return dst(); }, payload},
        {"TFTPSend.DataWrite",
         QStringLiteral("Connect; Ok := Ok and (T.FTPCommand('STOR /up.dat') div 100 = 1) and T.DataWrite(M);"
                        " T.Logout; T.Free;"),
         [this] { return scriptFtpFileBytes(home.filePath(QStringLiteral("up.dat"))); }, payload},
        {"TFTPSend.DataStream after RetrieveFile",
         QStringLiteral("Connect; Ok := Ok and T.RetrieveFile('bin.dat', False) and (T.DataStream.Size = M.Size);"
                        " Dst.CopyFrom(T.DataStream, 0); T.Logout; T.Free;"),
         [this] { return dst(); }, payload},
        {"TFTPSend.DataStream to StoreFile",
         QStringLiteral("Connect; T.DataStream.Size := 0; T.DataStream.CopyFrom(M, 0);"
                        " Ok := Ok and T.StoreFile('up2.dat', False); T.Logout; T.Free;"),
         [this] { return scriptFtpFileBytes(home.filePath(QStringLiteral("up2.dat"))); }, payload},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A script error ends the whole test, because Dst or the last posted body would then not
        // belong to this case.
        ASSERT_EQ(run(c.Statements), QString());
        EXPECT_TRUE(ok());
        EXPECT_EQ(c.Got(), c.Want);
    }
}

// An object of another kind than the binding takes stops the script with a message that names both.
TEST_F(SynapseScriptStreams, AnObjectOfAnotherKindIsAnError)
{
    // The routines name the position of the argument, counted from 1, while the property
    // assignment has no position to name. Only a part of the message is given for each case.
    const struct
    {
        const char* Statements;
        const char* Message;
    } cases[] = {
        {"SynHttpGetBinary(Url + '/bin', L);", "Параметр 2: ожидается объект TStream, передан объект TStringList"},
        {"SynHttpGetText(Url + '/bin', M);", "Параметр 2: ожидается объект TStrings, передан объект TMemoryStream"},
        {"H := TkmHTTPSend.Create; H.ResultStream := L;", "ожидается объект TStream, передан объект TStringList"},
        // A text where a stream is declared: the engine refuses it before the call.
        {"Connect; T.DataWrite('текст');", "(String) в тип (TStream)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Statements);
        const QString error = run(QString::fromUtf8(c.Statements));
        // Looks for the fragment only, so text the engine puts around it doesn't matter.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Message))) << error.toStdString();
    }
    // Nil is no stream: the routine gets none.
    EXPECT_EQ(run(QStringLiteral("Ok := SynHttpGetBinary(Url + '/bin', nil);")), QString());
    // The request itself still succeeds, though there is nowhere to put the answer.
    EXPECT_TRUE(ok());
}
