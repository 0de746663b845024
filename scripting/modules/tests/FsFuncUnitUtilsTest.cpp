// The utilities and internet modules from scripts: array bounds, the exception being handled, the
// silent abort, FreeAndNil, and a download from a stand-in HTTP server on the loopback.
#include "scripting/modules/FsFuncUnitInternet.h"
#include "scripting/modules/FsFuncUnitUtils.h"

#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "testkit/TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the two modules from script text and checks what each script leaves in a global result
// variable. The hand-written tests go through one helper that compiles and runs a script and
// reports its result, its error text and whether it was aborted. The corpus row goes through the
// shared corpus check instead, and its text is then compared with the names both modules declare,
// so a declaration that no row uses fails the suite. The download test starts its own HTTP server
// before its script runs and afterwards inspects the files on disk.
std::string utilsText(const QString& text) { return text.toStdString(); }

struct UtilsOutcome
{
    QString R;
    QString Error;
    bool Aborted = false;
};

// A run ends in one of four ways: a compile error returns early with R empty, an abort sets
// Aborted and Error, another exception sets Error alone, and a normal end leaves Error empty. Text
// that names Dir compiles even when the caller passes no folder, because the variable is always
// added.
UtilsOutcome utilsRun(const char* Syntax, const QString& Text, const QString& Dir = QString())
{
    UtilsOutcome out;
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(Syntax);
    script.Lines = Text.split(u'\n');
    // Added before Compile so that the script text can refer to Dir as a known name.
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    if (!script.Compile()) {
        out.Error = script.GetErrorString();
        return out;
    }
    // Handlers are tried in order, so the one for EAbort has to stand first to tell an abort from
    // an ordinary failure.
    try {
        script.Execute();
    } catch (const EAbort& e) {
        out.Aborted = true;
        out.Error = ExceptionMessage(e);
    } catch (const std::exception& e) {
        out.Error = ExceptionMessage(e);
    }
    // Read after the handlers too, so a script that failed midway still shows what it had assigned
    // to R by then.
    out.R = script.GetVariable(QStringLiteral("R")).toString();
    return out;
}

TEST(TcallmethodclassUtils, BoundsExceptionsAndFreeing)
{
    const UtilsOutcome pas = utilsRun("PascalScript", QStringLiteral(R"(
var R: string; V: Variant; L: TStringList;
begin
  V := VarArrayCreate([0, 4], varVariant);
  R := IntToStr(High(V)) + IntToStr(Low(V)) + '[' + ExceptMessage + '];';
  try
    High(5);
  except
    if ExceptMessage <> '' then R := R + 'raised;';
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
    EXPECT_EQ("", utilsText(pas.Error));
    // Bounds of [0, 4] give 4 and 0, and ExceptMessage is empty outside a handler, hence "40[]".
    // High(5) has to raise because 5 is no array. Once the handler is left, ExceptObject is nil
    // again, which adds "none".
    EXPECT_EQ("40[];raised;своя:Exception;none;freed", utilsText(pas.R));
}

TEST(TcallmethodclassUtils, RaiseAbortEndsTheRunSilently)
{
    const UtilsOutcome pas = utilsRun("PascalScript", QStringLiteral("var R: string; begin R := 'before'; RaiseAbort('стоп'); "
                                                                 "R := 'after'; end."));
    EXPECT_TRUE(pas.Aborted) << utilsText(pas.Error);
    EXPECT_EQ("стоп", utilsText(pas.Error));
    // The assignment after RaiseAbort must not run, so R keeps its earlier value.
    EXPECT_EQ("before", utilsText(pas.R));
}

TEST(TcallmethodclassInternet, DownloadFromLoopbackServer)
{
    TestHttpServer http;
    const std::string body(100000, 'x');
    // The handler holds the body by reference, so the body has to stay alive while the script
    // below makes its requests.
    http.server().Get("/file.bin", [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Both routes are in place before the server starts; without a running server the rest of the
    // test means nothing, hence the assertion.
    ASSERT_TRUE(http.Start());
    QTemporaryDir dir;
    const UtilsOutcome js = utilsRun("JScript", QStringLiteral(R"(
var R = URLDownloadToFileSimple('%1', Dir + '/got.bin') + ';' +
        URLDownloadToFileSimple('%2', Dir + '/none.bin') + ';' + DeleteUrlCacheEntry('%1') + ';' +
        RasGetConnection('нет такого');)")
                                                     .arg(http.Url(QStringLiteral("/file.bin")),
                                                          http.Url(QStringLiteral("/missing"))),
                                 dir.path());
    EXPECT_EQ("", utilsText(js.Error));
    // A finished download returns 0 and a refused one the HTTP status, here 404. The unknown
    // connection name gives handle 0.
    EXPECT_EQ("0;404;false;0", utilsText(js.R));
    QFile got(dir.filePath(QStringLiteral("got.bin")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(body, got.readAll().toStdString());
    // A failed download leaves no file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.bin"))));
}

// Without NetworkManager on the system bus there is no dial-up entry and no connection; a download
// into a folder that does not exist fails with the transfer's write error.
const CorpusRow UtilsRows[] = {
    {"utilities and internet",
     "var Result: string; V: Variant; L: TStringList;\n"
     "begin\n"
     "  Sleep(1);\n"
     "  SetCommState(0, 9600, 8, 0, 0);\n"
     "  V := VarArrayCreate([0, 2], varVariant);\n"
     "  Result := IntToStr(High(V)) + IntToStr(Low(V)) + ExceptMessage;\n"
     "  try\n"
     "    RaiseAbort('стоп');\n"
     "  except\n"
     "    Result := Result + ExceptMessage + ExceptObject.ClassName;\n"
     "  end;\n"
     "  L := TStringList.Create;\n"
     "  RASRefreshPhonebook(L);\n"
     "  Result := Result + IntToStr(L.Count) + BoolToStr(RASCONNECTED, True) + IntToStr(RasGetConnection('x')) +\n"
     "    BoolToStr(DeleteUrlCacheEntry('http://x'), True);\n"
     "  HangUp(0);\n"
     "  RASDisconnect;\n"
     "  if not ShellRasDial('x', 0) then Result := Result + 'nodial';\n"
     "  try\n"
     "    RASConnect('x', 0);\n"
     "  except\n"
     "    Result := Result + '+';\n"
     "  end;\n"
     "  Result := Result + IntToStr(URLDownloadToFileSimple('http://127.0.0.1:1/x', '/nonexistent/folder/f'));\n"
     "  FreeAndNil(L);\n"
     "  if L = nil then Result := Result + 'nil';\n"
     "end.",
     "Sleep(1);\n"
     "SetCommState(0, 9600, 8, 0, 0);\n"
     "var V = [1, 2, 3];\n"
     "var Result = '' + High(V) + Low(V) + ExceptMessage();\n"
     "try { RaiseAbort('стоп'); } catch (e) { Result += e.message + e.name; }\n"
     "var L = TStringList.Create();\n"
     "RASRefreshPhonebook(L);\n"
     "Result += L.Count + (RASCONNECTED() ? 'True' : 'False') + RasGetConnection('x') +\n"
     "  (DeleteUrlCacheEntry('http://x') ? 'True' : 'False');\n"
     "HangUp(0);\n"
     "RASDisconnect();\n"
     "if (!ShellRasDial('x', 0)) Result += 'nodial';\n"
     "try { RASConnect('x', 0); } catch (e) { Result += '+'; }\n"
     "Result += URLDownloadToFileSimple('http://127.0.0.1:1/x', '/nonexistent/folder/f');\n"
     "var H = { value: L };\n"
     "FreeAndNil(H);\n"
     "if (H.value == null) Result += 'nil';\n",
     "20стопEAbort0False0Falsenodial+23nil"},
};

TEST(TcallmethodclassUtils, CorpusReachesEveryDeclaration)
{
    CheckCorpus(UtilsRows);
    QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassUtils"));
    declared << CorpusDeclaredNames(QStringLiteral("TcallmethodclassInternet"));
    // With an empty list of names nothing could be unreached, and the next check would pass
    // without proving anything.
    EXPECT_FALSE(declared.isEmpty()) << "the modules are listed";
    EXPECT_EQ(QStringList(), CorpusUnreached(declared, UtilsRows));
}

} // namespace
