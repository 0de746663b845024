// The TDbf additions called from scripts: a dataset copied into a new table file that Python's dbf
// package reads back, with its language driver; packing and emptying.
#include "scripting/modules/FsDBFUnit.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsDB.h"
#include "platform/tables/Table.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "testkit/TestPeer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns results into std::string, so gtest prints Cyrillic text readably.
std::string dbfStr(const QString& text) { return text.toStdString(); }

// Runs a Pascal body that leaves its answer in r. A compile or run failure is returned in place of
// that value, so the caller's comparison fails and shows the message.
QVariant runDbfScript(const QString& body, const QList<std::pair<QString, QObject*>>& objects)
{
    TMyFastScript script;
    script.SyntaxType = QStringLiteral("PascalScript");
    // The objects have to be known before the script is compiled, since the body refers to them by
    // these names without declaring them.
    for (const auto& [name, obj] : objects)
        script.AddObject(name, obj);
    script.Lines = (QStringLiteral("var r: Variant;\nbegin\n") + body + QStringLiteral("\nend.")).split(u'\n');
    if (const QString failure = ScriptRunFailure(script); !failure.isEmpty())
        return failure;
    return script.GetVariable(QStringLiteral("r"));
}

// The table's language byte and records as Python's dbf package reads them (header code page).
QString readWithPython(const QString& file, bool* skipped)
{
    // The path goes in as sys.argv[1], so it needs no quoting inside the Python text.
    QProcess python;
    python.start(PythonWithModule(QStringLiteral("dbf")),
                 {QStringLiteral("-c"),
                  QStringLiteral("import dbf, sys\n"
                                 "t = dbf.Table(sys.argv[1]); t.open()\n"
                                 "print(t.codepage.name, ';'.join(t.field_names))\n"
                                 "for r in t: print('|'.join(str(v).strip() for v in r))\n"),
                  file});
    python.waitForFinished(TestPeerWaitMs);
    // An absent package is told apart from other errors by Python's own wording. It sets *skipped,
    // which the caller may turn into a skip.
    const QByteArray err = python.readAllStandardError();
    *skipped = err.contains("No module named");
    // Error text is appended to the output, so a Python failure spoils the comparison and is
    // printed with it.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(err).trimmed();
}

// Copies one dataset twice, into a table with a chosen language and into one without. $26 is 38,
// which gives code page 866 and DB866RU0; the second table is left to CopyFrom and ends with 201,
// which Python reads as cp1251.
TEST(TDBFCallMethodClass, CopyFromWritesANewTableThatPythonReads)
{
    if (PythonWithModule(QStringLiteral("dbf")).isEmpty())
        GTEST_SKIP() << "no python3 with the dbf package (python3-dbf)";
    QTemporaryDir dir;
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    cds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    cds.FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    cds.CreateDataSet();
    // One record has a date with a time, the other a null, so the copies show how each is stored.
    cds.AppendRecord({7, QStringLiteral("Йод"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))});
    cds.AppendRecord({8, QStringLiteral("Вата"), QVariant()});
    TDbf dbf;
    const QString file = dir.filePath(QStringLiteral("copy.dbf"));
    EXPECT_EQ("866|DB866RU0|201",
              dbfStr(runDbfScript(QStringLiteral("dbf.LanguageID := $26;\n"
                                                 "r := IntToStr(dbf.CodePage) + '|' + dbf.LanguageStr;\n"
                                                 "dbf.CopyFrom(cds, '%1', True, 4);\n"
                                                 "dbf2.CopyFrom(cds, '%1.2.dbf', False, 4);\n"
                                                 "r := r + '|' + IntToStr(dbf2.LanguageID);")
                                      .arg(file),
                                  {{"dbf", &dbf}, {"cds", &cds}, {"dbf2", new TDbf(&dbf)}})
                         .toString()));
    bool skipped = false;
    const QString read = readWithPython(file, &skipped);
    if (skipped)
        GTEST_SKIP() << "Python's dbf package is not installed";
    // Copied with True, the date-time arrives as text with its time, and the null as an empty
    // string.
    EXPECT_EQ("cp866 id;name;when\n7|Йод|06.05.2024 7:08:09\n8|Вата|", dbfStr(read));
    // Copied with False, the same field is a real date: the time is dropped and the null reads as
    // None.
    EXPECT_EQ("cp1251 id;name;when\n7|Йод|2024-05-06\n8|Вата|None", dbfStr(readWithPython(file + ".2.dbf", &skipped)));

    // Deleted records go for good with PackTable; Zap leaves none.
    dbf.Open();
    dbf.First();
    dbf.Delete();
    // The body sets r to '' at its end, so an empty answer means that both calls ran.
    EXPECT_EQ("", dbfStr(runDbfScript("dbf.PackTable; dbf.Zap; r := '';", {{"dbf", &dbf}}).toString()));
    EXPECT_EQ(0, dbf.RecordCount());
    // Closed first, so that Python reads the finished file.
    dbf.Close();
    // Emptying removes records only: the fields and the language must survive.
    EXPECT_EQ(dbfStr(QStringLiteral("cp866 id;name;when")), dbfStr(readWithPython(file, &skipped)));
}

// Looks for a key entered beforehand, once present and once absent.
TEST(TDBFCallMethodClass, GotoKeyFindsTheKeyEnteredOnTheCurrentIndex)
{
    QTemporaryDir dir;
    TDbf dbf;
    dbf.SetFilePath(dir.path());
    dbf.SetTableName(QStringLiteral("keys.dbf"));
    dbf.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    dbf.FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    dbf.CreateTable();
    dbf.Open();
    // Appended out of order, so that the index order 10, 20, 30 differs from the record order.
    for (int id : {30, 10, 20})
        dbf.AppendRecord({id, QStringLiteral("n%1").arg(id)});
    dbf.SetIndexFieldNames(QStringLiteral("ID"));
    // What a script enters after SetKey is kept in the dataset's key buffer.
    fsKeyBuffer(&dbf, true)->Key.insert(QStringLiteral("ID"), 20);
    EXPECT_EQ("True|n20", dbfStr(runDbfScript("r := BoolToStr(dbf.GotoKey, True) + '|' + dbf.FieldByName('NAME').AsString;",
                                              {{"dbf", &dbf}})
                                     .toString()));
    // 25 is not in the table: GotoKey gives False, and GotoNearest goes on to the next greater
    // key, 30.
    fsKeyBuffer(&dbf, true)->Key.insert(QStringLiteral("ID"), 25);
    EXPECT_EQ("False|n30", dbfStr(runDbfScript("r := BoolToStr(dbf.GotoKey, True); dbf.GotoNearest;\n"
                                               "r := r + '|' + dbf.FieldByName('NAME').AsString;",
                                               {{"dbf", &dbf}})
                                      .toString()));
    dbf.Close();
}

} // namespace
