// The bindings of the script modules that take a stream, run by the script engine: bytes fetched
// from the HTTP stand-in into a script's memory stream go through each binding (zip and zlib
// packers, settings files, Base64, XML, the file store, both access packs' blobs, parameter
// arrays) and come back the same; what leaves as a file or a picture is what the payload made.
#include "scripting/modules/tests/DBScriptsTest.h"

#include "platform/script/fsStreams.h"
#include "testkit/TestHttpServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every byte value, twice, with a line break and Cyrillic text after them.
QByteArray streamArgsPayload()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i & 0xFF));
    return bytes + QByteArray("\r\nконец");
}

class ScriptStreamArgs : public DBScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        exec(QStringLiteral("create table STREAM_ARGS (ID integer not null, DATA blob sub_type 0)"));
    }
    void SetUp() override
    {
        DBScriptsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const std::string bin = streamArgsPayload().toStdString();
        http.server().Get("/bin", [bin](const httplib::Request&, httplib::Response& res) {
            res.set_content(bin, "application/octet-stream");
        });
        ASSERT_TRUE(http.Start());
    }

    // Runs the statements with M holding the payload from the stand-in, Dst, Z and E empty memory
    // streams, Dir a folder of the test; "" or the error.
    QString streamRun(const QString& Statements)
    {
        QString text = QStringLiteral(
            "var Result: Variant; M, Dst, Z, E: TMemoryStream; L: TStringList; F: TFileStream; List: TObjectList;\n"
            "    K: TAbZipKit; Ini: TMemIniFile; X: TJclSimpleXML; Q: TpFIBQuery; T: TFIBTransaction; U: TUIBQuery;\n"
            "    S: TStringStream; P: TPicture;\n"
            "begin\n"
            "  M := TMemoryStream.Create; Dst := TMemoryStream.Create; Z := TMemoryStream.Create;\n"
            "  E := TMemoryStream.Create; L := TStringList.Create;\n"
            "  if not SynHttpGetBinary('%1', M) then RaiseException('no payload');\n"
            "  M.Position := 0;\n")
                           .arg(http.Url(QStringLiteral("/bin")));
        text += Statements + QStringLiteral("\nend.");
        text.replace(QStringLiteral("DIR"), dir.path());
        const QString result = run(text);
        return result.startsWith(QStringLiteral("error: ")) ? result : QString();
    }
    QByteArray dst() const
    {
        auto* stream = object<TfsMemoryStream>(QStringLiteral("Dst"));
        return stream ? stream->Bytes() : QByteArray("(no stream)");
    }

    QTemporaryDir dir;
    TestHttpServer http;
};

} // namespace

TEST_F(ScriptStreamArgs, EveryBindingThatTakesAStreamKeepsTheBytes)
{
    const QByteArray payload = streamArgsPayload();
    const struct
    {
        const char* Name;
        const char* Statements;
    } cases[] = {
        {"ZLibCompress, ZLibDecompress", "ZLibCompress(M, Z); ZLibDecompress(Z, Dst);"},
        {"ZipAddSS, ZipExtractSS", "ZipAddSS(Z, M, 'p.bin'); ZipExtractSS(Z, Dst, 'p.bin');"},
        {"ZipAddFS, ZipExtractFS", "ZipAddFS('DIR/fs.zip', M, 'p.bin'); ZipExtractFS('DIR/fs.zip', Dst, 'p.bin');"},
        {"ZipExtractAllSL",
         "ZipAddSS(Z, M, 'p.bin'); List := TObjectList.Create; ZipExtractAllSL(Z, List); "
         "Dst.CopyFrom(TStream(List[0]), 0);"},
        {"ZipExtractS", "ZipAddSS(Z, M, 'p.bin'); ZipExtractS(Z, 'DIR/s', 'p.bin'); Dst.LoadFromFile('DIR/s/p.bin');"},
        {"ZipExtractAllL", "ZipAddSS(Z, M, 'p.bin'); ZipExtractAllL(Z, 'DIR/l'); Dst.LoadFromFile('DIR/l/p.bin');"},
        {"ZipAddSF", "M.SaveToFile('DIR/p.bin'); ZipAddSF(Z, 'DIR/p.bin', 'DIR'); ZipExtractSS(Z, Dst, 'p.bin');"},
        {"ZipAddSFL",
         "M.SaveToFile('DIR/p.bin'); L.Add('DIR/p.bin'); ZipAddSFL(Z, L, 'DIR'); ZipExtractSS(Z, Dst, 'p.bin');"},
        {"ZipAddDirS",
         "ForceDirectories('DIR/d'); M.SaveToFile('DIR/d/p.bin'); ZipAddDirS(Z, 'DIR/d', 'DIR/d', '*.bin'); "
         "ZipExtractSS(Z, Dst, 'p.bin');"},
        {"TAbZipKit.AddFromStream, ExtractToStream",
         "K := TAbZipKit.Create(nil); K.FileName := 'DIR/kit.zip'; K.AddFromStream('p.bin', M); K.Save; "
         "K.ExtractToStream('p.bin', Dst); K.Free;"},
        {"TCustomIniFile.WriteBinaryStream, ReadBinaryStream",
         "Ini := TMemIniFile.Create('DIR/a.ini'); Ini.WriteBinaryStream('B', 'v', M); Ini.ReadBinaryStream('B', 'v', "
         "Dst); Ini.Free;"},
        {"CopyOleStreamToStream", "CopyOleStreamToStream(M, Dst);"},
        {"EncodeStream, DecodeStream", "EncodeStream(M, E); E.Position := 0; DecodeStream(E, Dst);"},
        {"TJclSimpleXML Add_Stream, BinaryValue",
         "X := TJclSimpleXML.Create; X.LoadFromString('<r/>'); X.Root.Items.Add_Stream('b', M); "
         "X.Root.Items.BinaryValue('b', Dst); X.Free;"},
        {"DBFileFromStream, DBFileToStream",
         "DBFileFromStream('scripts\\stream_args.bin', M, 0, ptZip); DBFileToStream('scripts\\stream_args.bin', Dst); "
         "DBFileDelete('scripts\\stream_args.bin');"},
        {"TFIBXSQLVAR LoadFromStream, SaveToStream",
         "T := DBCreateFibTransaction; Q := DBCreateFibQuery1(nil, T); "
         "DBSetSQL(Q, 'insert into STREAM_ARGS (ID, DATA) values (1, :DATA)'); Q.ParamByName('DATA').LoadFromStream(M); "
         "Q.ExecQuery; DBSetSQL(Q, 'select DATA from STREAM_ARGS where ID = 1'); Q.ExecQuery; "
         "Q.FieldByName('DATA').SaveToStream(Dst); Q.Close; T.Commit;"},
        {"TUIBQuery ParamsSetBlob, FieldGetBlob",
         "U := DBCreateUIBQuery(nil, true); DBSetSQL(U, 'insert into STREAM_ARGS (ID, DATA) values (2, :DATA)'); "
         "U.ParamsSetBlob('DATA', M); U.Execute; U.Close(etmCommit); "
         "DBSetSQL(U, 'select DATA from STREAM_ARGS where ID = 2'); U.Open; U.FieldGetBlob('DATA', Dst); "
         "U.Close(etmRollback);"},
        {"a stream among the parameter values",
         "DBExecSQL('insert into STREAM_ARGS (ID, DATA) values (3, ?)', [M]); "
         "U := DBCreateUIBQuery(nil, true); DBSetSQL(U, 'select DATA from STREAM_ARGS where ID = 3'); U.Open; "
         "U.FieldGetBlob('DATA', Dst); U.Close(etmRollback);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        exec(QStringLiteral("delete from STREAM_ARGS"));
        ASSERT_EQ(streamRun(QString::fromUtf8(c.Statements)), QString());
        EXPECT_EQ(dst(), payload);
    }
}

// What a binding makes of the stream's bytes: a text in its code page, a QR code picture that a
// picture loads again.
TEST_F(ScriptStreamArgs, TextAndPicturesThroughStreams)
{
    ASSERT_EQ(streamRun(QStringLiteral("S := TStringStream.Create('строка'#13#10, 1251); Result := StreamToString(S); "
                                       "DecodeStringToStream('0YHRgtGA0L7QutCw', Dst);")),
              QString());
    EXPECT_EQ(script->GetVariable(QStringLiteral("Result")).toString(), QStringLiteral("строка\r\n"));
    EXPECT_EQ(dst(), QByteArray("строка"));
    ASSERT_EQ(streamRun(QStringLiteral("GenerateQRCodeToStream('4601234567893', Dst, 2); Dst.Position := 0; "
                                       "P := TPicture.Create; LoadPictureFromStream(P, Dst, 'bmp'); "
                                       "Result := IntToStr(P.Width); P.Free;")),
              QString());
    EXPECT_TRUE(dst().startsWith("BM")) << dst().left(8).toHex().toStdString();
    EXPECT_GT(script->GetVariable(QStringLiteral("Result")).toString().toInt(), 10);
}

// A binding given an object of another kind says so; nil where a stream is required is the
// engine's message for a missing object.
TEST_F(ScriptStreamArgs, AnObjectOfAnotherKindIsAnError)
{
    EXPECT_EQ(streamRun(QStringLiteral("ZLibCompress(M, L);")),
              QStringLiteral("error: Параметр 2: ожидается объект TStream, передан объект TStringList"));
    EXPECT_EQ(streamRun(QStringLiteral("ZipAddSS(Z, nil, 'p.bin');")),
              QStringLiteral("error: Обращение к несуществующему объекту"));
    EXPECT_EQ(streamRun(QStringLiteral("U := DBCreateUIBQuery(nil, true); "
                                       "DBSetSQL(U, 'select DATA from STREAM_ARGS'); U.ParamsSetBlob('DATA', L);")),
              QStringLiteral("error: Параметр 2: ожидается объект TStream, передан объект TStringList"));
}
