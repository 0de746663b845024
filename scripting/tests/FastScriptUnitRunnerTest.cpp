// The file runner on real files and a real file store: command lines taken apart, scripts found in
// the store, the script folders and on disk, their units beside them, a program started through
// the shell, a JScript file through the scripting host and reports through the registered runner.
#include "scripting/FastScriptUnitRunner.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "scripting/FastScriptUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string s(const QString& text) { return text.toStdString(); }

QString named(const TCommandLineParts& p)
{
    QStringList pairs;
    for (const auto& [name, value] : p.Named)
        pairs << name + u'=' + value;
    return pairs.join(u'|');
}

TEST(ParseCommandLine, KindsParametersVariantsAndModes)
{
    const struct
    {
        const char* line;
        int type;
        int kind;
        const char* file;
        const char* named;
        const char* positional;
        const char* key;
        const char* variant;
        int mode;
    } cases[] = {
        {"Nakl[Мой вариант].fr3?preview", 0, 4, "Nakl[Мой вариант].fr3", "", "preview", "Nakl", "Мой вариант", 2},
        {"Nakl[Мой вариант].FR3", 0, 4, "Nakl[Мой вариант].FR3", "", "", "Nakl", "Мой вариант", 0},
        {"repo\\Check.qrsa?PRINT", -1, 4, "repo\\Check.qrsa", "", "PRINT", "repo\\Check", "", 1},
        {"Price.xls?Edit", 0, 4, "Price.xls", "", "Edit", "Price", "", 3},
        {"Price.frf?design", 0, 4, "Price.frf", "", "design", "Price", "", 3},
        {"Price.fr3?export", 0, 4, "Price.fr3", "", "export", "Price", "", 5},
        {"Price.fr3?2", 0, 4, "Price.fr3", "", "2", "Price", "", 2},
        {"Price.fr3?later", 0, 4, "Price.fr3", "", "later", "Price", "", 0},
        {"Price[A.fr3", 4, 4, "Price[A.fr3", "", "", "Price", "A.fr3", 0},
        {"Price.fr3?print", 4, 4, "Price.fr3", "", "print", "Price.fr3", "", 1},
        {"calc.pas?a=1&b = two &Sum", 0, 3, "calc.pas", "a=1|b=two", "Sum", "", "", 0},
        {"\"calc.pas?A& B\"", 0, 3, "calc.pas", "", "A| B", "", "", 0},
        {"?1+2&'x'", 0, 3, "", "", "1+2|'x'", "", "", 0},
        {"x.VB", 0, 3, "x.VB", "", "", "", "", 0},
        {"x.cpp", 0, 3, "x.cpp", "", "", "", "", 0},
        {"x.jv", 0, 3, "x.jv", "", "", "", "", 0},
        {"x.Js?n=1", 0, 2, "x.Js", "n=1", "", "", "", 0},
        {"x.vbs", 0, 1, "x.vbs", "", "", "", "", 0},
        {"x.bat?-v", 0, 1, "x.bat", "", "-v", "", "", 0},
        {"x", 0, 1, "x", "", "", "", "", 0},
        {"", 0, 0, "", "", "", "", "", 0},
        {"", -1, -1, "", "", "", "", "", 0},
        {"prog?x=1", 1, 1, "prog?x=1", "", "", "", "", 0},
        {"run.js?x=1", 2, 2, "run.js?x=1", "", "", "", "", 0},
        {"x.pas?a=1", 3, 3, "x.pas", "a=1", "", "", "", 0},
        {"x.pas?a=1", 7, 7, "x.pas?a=1", "", "", "", "", 0},
        {"x.pas?ID : int64=5&=v", 3, 3, "x.pas", "ID : int64=5|=v", "", "", "", 0},
        {"ID=5&v", 3, 3, "ID=5&v", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        const TCommandLineParts p = ParseCommandLine(QString::fromUtf8(c.line), c.type);
        const std::string at = std::string(c.line) + " / " + std::to_string(c.type);
        EXPECT_EQ(c.kind, p.Kind) << at;
        EXPECT_EQ(c.file, s(p.FilePart)) << at;
        EXPECT_EQ(c.named, s(named(p))) << at;
        EXPECT_EQ(c.positional, s(p.Positional.join(u'|'))) << at;
        EXPECT_EQ(c.key, s(p.ReportKey)) << at;
        EXPECT_EQ(c.variant, s(p.ReportVariant)) << at;
        EXPECT_EQ(c.mode, p.ReportMode) << at;
    }
    QString name, type;
    SplitTypedName(QStringLiteral(" NoDialog :boolean"), name, type);
    EXPECT_EQ("NoDialog", s(name));
    EXPECT_EQ("boolean", s(type));
    SplitTypedName(QStringLiteral("X"), name, type);
    EXPECT_EQ("Variant", s(type));
}

TEST(SyntaxTypeByFileName, ExtensionsChooseTheDialect)
{
    const struct { const char* name; const char* syntax; } cases[] = {
        {"a.pas", "PascalScript"}, {"\"a\"", "PascalScript"}, {"dir.x/a", "PascalScript"}, {"a.C", "C++Script"},
        {"a.cpp", "C++Script"},    {"a.vb", "BasicScript"},   {"a.VBS", "BasicScript"},    {"a.bas", "BasicScript"},
        {"a.js", "JScript"},       {"a.jv", ""},              {"a.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.syntax, s(SyntaxTypeByFileName(QString::fromUtf8(c.name)))) << c.name;
}

// A report runner that records its calls.
class TRecordingReportRunner final : public IScriptReportRunner
{
public:
    void RunReport(const QString& GroupName, const QString& CurrentReportName,
                   const QList<QPair<QString, QVariant>>& Variables, int Mode, bool KeepAlive) override
    {
        QStringList vars;
        for (const auto& [name, value] : Variables)
            vars << name + u'=' + value.toString();
        calls << QStringLiteral("%1|%2|%3|%4|%5").arg(GroupName, CurrentReportName, vars.join(u','))
                     .arg(Mode).arg(KeepAlive);
    }
    QStringList calls;
};

TEST(DoCommandLine, ReportsGoToTheRegisteredRunner)
{
    try {
        DoCommandLine(QStringLiteral("Nakl.fr3"));
        ADD_FAILURE() << "no runner: no error";
    } catch (const Exception& e) {
        EXPECT_EQ("Отчёты в этой сборке программы недоступны: Nakl", s(e.message()));
    }
    TRecordingReportRunner runner;
    const TRegistration<IScriptReportRunner> registration(&runner);
    EXPECT_EQ("", s(DoCommandLine(QStringLiteral("Nakl[Розница].fr3?Preview&skipped=1"))));
    EXPECT_EQ("", s(DoCommandLineWithParams(QStringLiteral("Nakl.xls"), 4, {QStringLiteral("ID:int64"), QStringLiteral("Extra")},
                                            {42}, false)));
    EXPECT_EQ("", s(DoCommandLine(QStringLiteral("\"Check.qrsa?print\""), -1)));
    EXPECT_EQ("Nakl|Розница||2|0\nNakl.xls||ID=42|0|1\nCheck|||1|0", s(runner.calls.join(u'\n')));
}

class RunnerTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        dm.UIBDB()->setDatabaseName(database().path());
        dm.FibDB()->setDatabaseName(database().path());
        dm.Connect(false);
        TStringList all;
        dm.DBFileList(QStringLiteral("scripts\\*"), all);
        for (const QString& name : all.toStringList())
            dm.DBFileDelete(name);
        QDir().mkpath(dir.filePath(QStringLiteral("local")));
        QDir().mkpath(dir.filePath(QStringLiteral("Shared/Scripts")));
    }

    void toStore(const QString& name, const QString& text)
    {
        TStringList lines(text.split(u'\n'));
        dm.DBFileFromStrings(name, lines, QDateTime::currentDateTime(), ptZLib);
    }
    QString toDisk(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("\xEF\xBB\xBF" + text.toUtf8());
        return path;
    }
    static QString source(const char* where)
    {
        return QStringLiteral("function Src: string; begin Result := '%1'; end; begin end.").arg(QString::fromUtf8(where));
    }
    QString error(const QString& line)
    {
        try {
            return QStringLiteral("no error: ") + DoCommandLine(line);
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
    }

    TDM dm{QCoreApplication::instance()};
    QTemporaryDir dir;
    const TScopedSetting<QString> folders{SetScriptFolders, dir.filePath(QStringLiteral("local")) + QStringLiteral("/;")
                                                                + dir.filePath(QStringLiteral("Shared/Scripts"))};
};

TEST_F(RunnerTest, ScriptsAreLookedForInTheStoreThenTheScriptFoldersThenOnDisk)
{
    toDisk(QStringLiteral("local/a.pas"), source("local"));
    toDisk(QStringLiteral("Shared/Scripts/a.pas"), source("shared"));
    toDisk(QStringLiteral("Shared/Scripts/Sub/B.PAS"), source("shared sub"));
    EXPECT_EQ("local", s(DoCommandLine(QStringLiteral("a.pas?Src"))));
    EXPECT_EQ("shared sub", s(DoCommandLine(QStringLiteral("sub/b.pas?Src")))) << "disk names ignore case";
    toStore(QStringLiteral("scripts\\a.pas"), source("store"));
    EXPECT_EQ("store", s(DoCommandLine(QStringLiteral("a.pas?Src"))));
    EXPECT_EQ("store", s(DoCommandLine(QStringLiteral("SCRIPTS\\A.PAS?Src")))) << "no second scripts\\";
    const QString full = dir.filePath(QStringLiteral("Shared/Scripts/a.pas"));
    EXPECT_EQ("shared", s(DoCommandLine(full + QStringLiteral("?Src")))) << "a full path goes to the disk";

    TMyFastScript script;
    script.LoadFromFile(QStringLiteral("\"a.pas\""));
    EXPECT_EQ("scripts\\a.pas", s(script.FileName));
    EXPECT_EQ("\"a.pas\"", s(script.ScriptName));
    EXPECT_EQ("PascalScript", s(script.SyntaxType));
    EXPECT_EQ(s(QStringList{QStringLiteral("scripts\\"), dir.filePath(QStringLiteral("local")) + u'/',
                            dir.filePath(QStringLiteral("Shared/Scripts")) + u'/'}.join(u';')),
              s(script.IncludePath.join(u';')));
    script.LoadFromFile(QStringLiteral("sub/B.pas"));
    EXPECT_EQ(s(dir.filePath(QStringLiteral("Shared/Scripts/Sub/B.PAS"))), s(script.FileName));
    EXPECT_EQ(s(dir.filePath(QStringLiteral("Shared/Scripts/Sub")) + u'/'), s(script.IncludePath.first()));

    EXPECT_EQ("Скрипт missing.pas не найден.", s(error(QStringLiteral("missing.pas?Src"))));
    for (const char* missing : {"\"nope.pas\"", "", "/no/such/a.pas"}) {
        try {
            script.LoadFromFile(QString::fromUtf8(missing));
            ADD_FAILURE() << missing;
        } catch (const Exception& e) {
            EXPECT_EQ(s(QStringLiteral("Скрипт %1 не найден.").arg(QString::fromUtf8(missing))), s(e.message()));
        }
    }
}

TEST_F(RunnerTest, UnitsAreFoundBesideTheirScript)
{
    const QString main = QStringLiteral("uses 'helper.pas'; function Src: string; begin Result := Helper; end; begin end.");
    toStore(QStringLiteral("scripts\\sub\\main.pas"), main);
    toStore(QStringLiteral("scripts\\sub\\helper.pas"), QStringLiteral("function Helper: string; begin Result := 'store sub'; end;"));
    toStore(QStringLiteral("scripts\\helper.pas"), QStringLiteral("function Helper: string; begin Result := 'store root'; end;"));
    const QString disk = toDisk(QStringLiteral("elsewhere/main.pas"), main);
    toDisk(QStringLiteral("elsewhere/Helper.PAS"), QStringLiteral("function Helper: string; begin Result := 'disk beside'; end;"));
    toDisk(QStringLiteral("local/alone.pas"), QStringLiteral("uses 'nowhere.pas'; begin end."));
    toDisk(QStringLiteral("local/root.pas"), main);

    EXPECT_EQ("store sub", s(DoCommandLine(QStringLiteral("sub\\main.pas?Src"))));
    EXPECT_EQ("disk beside", s(DoCommandLine(disk + QStringLiteral("?Src"))));
    EXPECT_EQ("store root", s(DoCommandLine(QStringLiteral("root.pas?Src")))) << "the store's scripts\\ last";
    EXPECT_EQ("Ошибка : Модуль nowhere.pas не найден скриптом! в модуле  (1:6)", s(error(QStringLiteral("alone.pas"))));
}

TEST_F(RunnerTest, ScriptParametersAndResults)
{
    toDisk(QStringLiteral("local/calc.pas"),
           QStringLiteral("var Done, a, b: string; N: Integer;\n"
                          "function Sum: string; begin Result := a + '+' + b + '=' + VarToStr(StrToInt(a) + N) + Done; end;\n"
                          "function Twice(X: Integer): Integer; begin Result := X * 2; end;\n"
                          "begin Done := '!'; end."));
    EXPECT_EQ("1+two=8!", s(DoCommandLineWithParams(QStringLiteral("calc.pas?a=1&b = two &Sum"), 0,
                                                    {QStringLiteral("N : integer"), QStringLiteral("unpaired")}, {7})));
    EXPECT_EQ("1+x=2!, 6", s(DoCommandLineWithParams(QStringLiteral("calc.pas?a=1&b=x&Sum&Twice(3)"), 3,
                                                     {QStringLiteral("N")}, {1})));
    EXPECT_EQ("3, abc", s(DoCommandLine(QStringLiteral("?1+2&'abc'"))));
    toDisk(QStringLiteral("local/broken.pas"), QStringLiteral("begin\n  x := 1;\nend."));
    EXPECT_EQ("Ошибка : Необъявленный идентификатор: 'x' в модуле  (2:3)", s(error(QStringLiteral("broken.pas"))));
    toDisk(QStringLiteral("local/raise.pas"), QStringLiteral("begin raise Exception.Create('стоп'); end."));
    EXPECT_EQ("стоп", s(error(QStringLiteral("raise.pas"))));
    toDisk(QStringLiteral("local/c.cpp"), QStringLiteral("{}"));
    toDisk(QStringLiteral("local/v.vb"), QStringLiteral("x = 1"));
    EXPECT_EQ("Ошибка : Синтаксис C++Script не поддерживается в модуле  ()", s(error(QStringLiteral("c.cpp"))));
    EXPECT_EQ("Ошибка : Синтаксис BasicScript не поддерживается в модуле  ()", s(error(QStringLiteral("v.vb"))));
    EXPECT_EQ("Ошибка выполнения функции: Необъявленный идентификатор: 'Nothing'",
              s(error(QStringLiteral("calc.pas?a=1&b=2&Nothing"))));
}

TEST_F(RunnerTest, OtherFilesGoToTheShell)
{
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    const QString stub = dir.filePath(QStringLiteral("bin dir/stub"));
    QDir().mkpath(dir.filePath(QStringLiteral("bin dir")));
    {
        QFile f(stub);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\npwd > '%1'\nfor a; do echo \"$a\" >> '%1'; done\n").arg(record).toUtf8());
    }
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int started = DoCommandLine(stub + QStringLiteral("?first \"second arg\"")).toInt();
    EXPECT_GT(started, 32);
    ASSERT_TRUE(PumpUntil([&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 3;
    }));
    QFile f(record);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(s(dir.filePath(QStringLiteral("bin dir")) + QStringLiteral("\nfirst\nsecond arg\n")), s(QString::fromUtf8(f.readAll())));

    EXPECT_EQ("2", s(DoCommandLine(dir.filePath(QStringLiteral("none.vbs")))));
    EXPECT_EQ("31", s(DoCommandLine(QString()))) << "no program: no handler";
    EXPECT_EQ("2", s(DoCommandLine(stub + QStringLiteral("?x"), 1))) << "the question mark belongs to the name";
}

TEST_F(RunnerTest, JScriptFilesRunOnTheScriptingHost)
{
    const QString js = toDisk(QStringLiteral("local/check.js"),
                              QStringLiteral("if (TARVEL_VARS.GETVAR('n') != 5 || TARVEL_VARS.GETVAR('b') != 'two')\n"
                                             "  throw new Error('n=' + TARVEL_VARS.GETVAR('n') + ' b=' + TARVEL_VARS.GETVAR('b'));\n"));
    EXPECT_EQ("", s(DoCommandLineWithParams(js + QStringLiteral("?b= two"), 0, {QStringLiteral("n:integer")}, {5})));
    const QString message = error(js + QStringLiteral("?b=three"));
    EXPECT_TRUE(message.contains(QStringLiteral("n=undefined b=three"))) << s(message);
    EXPECT_TRUE(message.contains(QStringLiteral(" в позиции Line: 2"))) << s(message);
}

} // namespace
