// The utilities and internet modules from scripts: array bounds, the exception being handled, the
// silent abort, FreeAndNil, and a download from a stand-in HTTP server on the loopback.
#include "scripting/modules/FsFuncUnitInternet.h"
#include "scripting/modules/FsFuncUnitUtils.h"

#include "scripting/FastScriptUnit.h"
#include "testkit/TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string s(const QString& text) { return text.toStdString(); }

struct Outcome
{
    QString R;
    QString Error;
    bool Aborted = false;
};

Outcome runScript(const char* Syntax, const QString& Text, const QString& Dir = QString())
{
    Outcome out;
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(Syntax);
    script.Lines = Text.split(u'\n');
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    if (!script.Compile()) {
        out.Error = script.GetErrorString();
        return out;
    }
    try {
        script.Execute();
    } catch (const EAbort& e) {
        out.Aborted = true;
        out.Error = ExceptionMessage(e);
    } catch (const std::exception& e) {
        out.Error = ExceptionMessage(e);
    }
    out.R = script.GetVariable(QStringLiteral("R")).toString();
    return out;
}

TEST(TcallmethodclassUtils, BoundsExceptionsAndFreeing)
{
    const Outcome pas = runScript("PascalScript", QStringLiteral(R"(
var R: string; V: Variant; L: TStringList;
begin
  V := VarArrayCreate([0, 4], varVariant);
  R := IntToStr(High(V)) + IntToStr(Low(V)) + '[' + ExceptMessage + '];';
  try
    High(5);
  except
    R := R + ExceptMessage + ';';
  end;
  try
    raise Exception.Create('своя');
  except
    R := R + ExceptMessage + ':' + ExceptObject.ClassName + ';';
  end;
  if ExceptObject = nil then R := R + 'none;';
  L := TStringList.Create;
  FreeAndNil(L);
  if L = nil then R := R + 'freed';
end.)"));
    EXPECT_EQ("", s(pas.Error));
    EXPECT_EQ("40[];Invalid argument;своя:Exception;none;freed", s(pas.R));
}

TEST(TcallmethodclassUtils, RaiseAbortEndsTheRunSilently)
{
    const Outcome pas = runScript("PascalScript", QStringLiteral("var R: string; begin R := 'before'; RaiseAbort('стоп'); "
                                                                 "R := 'after'; end."));
    EXPECT_TRUE(pas.Aborted) << s(pas.Error);
    EXPECT_EQ("стоп", s(pas.Error));
    EXPECT_EQ("before", s(pas.R));
}

TEST(TcallmethodclassInternet, DownloadFromLoopbackServer)
{
    TestHttpServer http;
    const std::string body(100000, 'x');
    http.server().Get("/file.bin", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    ASSERT_TRUE(http.Start());
    QTemporaryDir dir;
    const Outcome js = runScript("JScript", QStringLiteral(R"(
var R = URLDownloadToFileSimple('%1', Dir + '/got.bin') + ';' +
        URLDownloadToFileSimple('%2', Dir + '/none.bin') + ';' + DeleteUrlCacheEntry('%1') + ';' +
        RasGetConnection('нет такого');)")
                                                     .arg(http.Url(QStringLiteral("/file.bin")),
                                                          http.Url(QStringLiteral("/missing"))),
                                 dir.path());
    EXPECT_EQ("", s(js.Error));
    EXPECT_EQ("0;404;false;0", s(js.R));
    QFile got(dir.filePath(QStringLiteral("got.bin")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(body, got.readAll().toStdString());
    // A failed download leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.bin"))));
}

} // namespace
