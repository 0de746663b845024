// The dataset module called from scripts: the table reader behind its seam, exports, arrays and
// DBF tables written for an independent reader.
#include "scripting/modules/FsFuncUnitDB.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/dialogs/tests/AnswerModal.h"
#include "scripting/modules/tests/ScriptCorpus.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Script text is wrapped into a whole program by runDB, run with datasets or tables registered by
// name, and judged by what it leaves in r or by the error text returned in its place. The data
// comes from dbGoods, which builds a small dataset in memory, with or without rows. The table
// reader is one shared setting, so the test that installs one does it through ReaderScope, which
// takes it out again. DBF output is checked by a second table object on the same file, and the
// mapping dialog by an answer registered before the script starts.
std::string dbStr(const QString& text) { return text.toStdString(); }

// The caller owns the dataset and scripts see only a raw pointer to it, so it has to outlive the
// run. Without records it still has its fields, which gives an open but empty dataset.
std::unique_ptr<TClientDataSet> dbGoods(bool withRecords = true)
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 30);
    cds->FieldDefs().Add(QStringLiteral("QTY"), ftFloat);
    // The fields are built from the definitions added above, so the definitions have to be
    // complete here, and rows can be appended only afterwards.
    cds->CreateDataSet();
    if (withRecords) {
        cds->AppendRecord({1, QStringLiteral("Аспирин"), 2.5});
        cds->AppendRecord({2, QStringLiteral("Бинт"), 10});
    }
    cds->First();
    return cds;
}

// Runs the PascalScript body with the objects given by name; r, or the error text.
QVariant runDB(const QString& body, const QList<std::pair<QString, QObject*>>& objects = {},
               const char* syntax = "PascalScript")
{
    // A new script for every call, so no variable survives from one run to the next. The
    // registered objects belong to the test and do keep their changes.
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(syntax);
    for (const auto& [name, obj] : objects)
        script.AddObject(name, obj);
    // The Pascal wrapper already declares r, v, s and l and supplies begin and end, so a body
    // holds statements only. Any other syntax gets just a line of variables in front.
    if (QLatin1String(syntax) == QLatin1String("PascalScript"))
        script.Lines = (QStringLiteral("var r, v: Variant; s: string; l: TStringList;\nbegin\n") + body + QStringLiteral("\nend.")).split(u'\n');
    else
        script.Lines = (QStringLiteral("var r, v, s;\n") + body).split(u'\n');
    // A failure comes back through the same result as a value, so a comparison that expected a
    // value prints the script's message.
    if (const QString failure = ScriptRunFailure(script); !failure.isEmpty())
        return failure;
    return script.GetVariable(QStringLiteral("r"));
}

// Ties the installed reader to a block, so it is removed even when a fatal assertion leaves the
// test early. The destructor installs an empty reader and does not restore an earlier one, so
// scopes must not be nested.
struct ReaderScope
{
    ReaderScope(const TScriptTableReader& reader) { SetScriptTableReader(reader); }
    ~ReaderScope() { SetScriptTableReader({}); }
};

TEST(TcallmethodclassDB, TableReadingNeedsTheImportReaderAndPassesEveryArgumentInItsPlace)
{
    auto cds = dbGoods(false);
    // Has to run before the scope below is opened: the expected message appears only while no
    // reader is installed.
    const QString missing = runDB("r := ReadTable(cds, 'a.xls');", {{"cds", cds.get()}}).toString();
    EXPECT_EQ("error: Чтение таблиц недоступно: не подключен модуль приема накладных", dbStr(missing));

    QStringList calls;
    TReadTableOptions seen;
    TScriptTableReader reader;
    reader.ReadTable = [&](TClientDataSet* c, const QString& file, const QString& id, const QString& dop,
                           const QString& session, QString& variant) {
        // The variant is logged before it is overwritten, so the log shows what came in and the
        // script shows what went out.
        calls << QStringList{file, id, dop, session, variant}.join(u'|');
        variant = QStringLiteral("выбранный");
        return c != nullptr;
    };
    reader.ReadTableFromParams = [&](TClientDataSet*, const TReadTableOptions& o) {
        seen = o;
        return true;
    };
    // Declared after calls, seen and the reader, so it is destroyed first and the installed
    // functions never outlive the locals they refer to.
    ReaderScope scope(reader);
    // ReadTable starts without a variant and writes nothing back; ReadTable1 starts on the
    // caller's and gives back the one chosen.
    EXPECT_EQ("True|было|True|выбранный",
              dbStr(runDB("s := 'было';\n"
                          "r := BoolToStr(ReadTable(cds, 'a.xls', 'ID', 'DOP', 'SV', s), True) + '|' + s;\n"
                          "r := r + '|' + BoolToStr(ReadTable1(cds, 'b.xls', 'ID1', 'DOP1', 'SV1', s), True) + '|' + s;",
                          {{"cds", cds.get()}})
                        .toString()));
    // The first entry ends in a bare separator because ReadTable passed an empty variant although
    // s held 'было'. The second ends in 'было', which also shows that the first call left s alone.
    EXPECT_EQ("a.xls|ID|DOP|SV|;b.xls|ID1|DOP1|SV1|было", dbStr(calls.join(u';')));

    // The numbers 3, 4, 5, 6 and 7 and the texts all differ, so two of them changing places would
    // show in the joined string below.
    EXPECT_EQ("True", dbStr(runDB("r := BoolToStr(ReadTableFromParams(cds, 'f.txt', 'вар', 'ID', 'DOP', 3, 4, 5, True, 6, "
                                  "'пропуск', True, ';', True, True, 7, 'нет', 'СТОП', xfcFormat), True);",
                                  {{"cds", cds.get()}})
                                .toString()));
    // Flags print as 1 when set, and the constant xfcFormat arrives as 2, the last item of the
    // expected text.
    const QString got = QStringList{seen.FileName, seen.StoredVariantName, seen.IDFieldName, seen.DopFieldName,
                                    QString::number(seen.Driver), QString::number(seen.Decode),
                                    QString::number(seen.DecodeDBF), QString::number(seen.NoHeader),
                                    QString::number(seen.MissRows), seen.MissRowsToString,
                                    QString::number(seen.CheckTab), seen.Delimiter, QString::number(seen.NoCSVAlgoritm),
                                    QString::number(seen.NullF), QString::number(seen.NullFNum), seen.NoString,
                                    seen.StopField, QString::number(seen.UseFormatCells)}
                            .join(u'|');
    EXPECT_EQ("f.txt|вар|ID|DOP|3|4|5|1|6|пропуск|1|;|1|1|7|нет|СТОП|2", dbStr(got));
    // The defaults reach the reader too.
    runDB("ReadTableFromParams(cds, 'g.txt', '');", {{"cds", cds.get()}});
    // seen still held the values of the previous call until this one replaced it whole, so Driver
    // 0 instead of 3 shows that the defaults were really passed.
    EXPECT_EQ("g.txt|0|0|0", dbStr(QStringList{seen.FileName, QString::number(seen.Driver), QString::number(seen.NoHeader),
                                               QString::number(seen.UseFormatCells)}
                                       .join(u'|')));
}

TEST(TcallmethodclassDB, ExportsTakeFieldListsAndArraysOfEmptyDatasetsAreNull)
{
    auto cds = dbGoods();
    auto empty = dbGoods(false);
    const QList<std::pair<QString, QObject*>> objects{{"cds", cds.get()}, {"empty", empty.get()}};
    const QString semicolon = runDB("r := SaveDatasetToString1(cds, 'NAME;ID');", objects).toString();
    const QString comma = runDB("r := SaveDatasetToString1(cds, 'NAME,ID');", objects).toString();
    const QString all = runDB("r := SaveDatasetToString1(cds, '');", objects).toString();
    EXPECT_EQ(dbStr(semicolon), dbStr(comma));
    EXPECT_TRUE(semicolon.contains(QStringLiteral("Аспирин"))) << dbStr(semicolon);
    // Both decimal separators are tried, so QTY of the first row would be noticed whichever way
    // the number is written.
    EXPECT_FALSE(semicolon.contains(QStringLiteral("2,5")) || semicolon.contains(QStringLiteral("2.5"))) << dbStr(semicolon);
    // An empty field list means every field, so the column left out above is present here.
    EXPECT_TRUE(all.contains(QStringLiteral("QTY"))) << dbStr(all);

    // An empty dataset gives Null and not an array of length 0, so scripts must test for it before
    // calling Length. Otherwise the array is indexed by row, then by field, both from 0: v[1][1]
    // is NAME of the second row, 'Бинт'.
    EXPECT_EQ("null|2|Бинт", dbStr(runDB("v := ReadDataSetToArray(empty); if VarType(v) = varNull then r := 'null' else r := 'not null';\n"
                                         "v := ReadDataSetToArray(cds, True, 'ID;NAME');\n"
                                         "r := r + '|' + IntToStr(Length(v)) + '|' + v[1][1];",
                                         objects)
                                       .toString()));
    // A nil dataset ends the script with an error that names the function and the position of the
    // parameter.
    EXPECT_EQ("error: SAVEDATASETTOSTRING: не указан набор данных (параметр 1)",
              dbStr(runDB("r := SaveDatasetToString(nil);", objects).toString()));
}

TEST(TcallmethodclassDB, DatasetsGoIntoDbfTablesAndDeleteDBFSaysWhetherFilesWent)
{
    // ReadDataSetToDBF writes level 7, which Python's dbf package does not read; the table is read
    // back by a table object of its own (the level-4 tables of CopyFrom go to Python, FsDBFUnitTest).
    QTemporaryDir dir;
    auto cds = dbGoods();
    TDbf dbf;
    dbf.SetFilePath(dir.path());
    dbf.SetTableName(QStringLiteral("goods.dbf"));
    TDbf none;
    none.SetFilePath(dir.path());
    none.SetTableName(QStringLiteral("none.dbf"));
    EXPECT_EQ("", dbStr(runDB("ReadDataSetToDBF(dbf, cds); r := '';", {{"dbf", &dbf}, {"cds", cds.get()}}).toString()));
    // Closed before the second object opens the file, so that the check reads what reached the
    // disk.
    dbf.Close();
    {
        // The block destroys the checking table before the files are deleted below.
        TDbf check;
        check.SetFilePath(dir.path());
        check.SetTableName(QStringLiteral("goods.dbf"));
        check.Open();
        // Fatal, because the field checks after it rely on a last record being there.
        ASSERT_EQ(2, check.RecordCount());
        check.Last();
        EXPECT_EQ("Бинт", dbStr(check.FieldByName(QStringLiteral("NAME"))->AsString()));
        EXPECT_EQ(10.0, check.FieldByName(QStringLiteral("QTY"))->AsFloat());
    }
    // The order of the calls matters: the first removes the files, the second names a table that
    // was never written, and the third repeats the first and finds nothing left.
    EXPECT_EQ("True|False|False", dbStr(runDB("r := BoolToStr(DeleteDBF(dbf), True) + '|' + BoolToStr(DeleteDBF(none), True) + '|'"
                                              " + BoolToStr(DeleteDBF(dbf), True);",
                                              {{"dbf", &dbf}, {"none", &none}})
                                            .toString()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("goods.dbf"))));
}

TEST(TcallmethodclassDB, CopyTab2TabCopiesByTheMappingAndGivesBackTheVariant)
{
    auto source = dbGoods();
    TClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("TITLE"), ftWideString, 30);
    target.FieldDefs().Add(QStringLiteral("SKIPPED"), ftInteger);
    target.CreateDataSet();
    // This old row is here to be removed: had it stayed, the count at the end would be 3.
    target.AppendRecord({QStringLiteral("старая"), 1});
    answer<TCopyTab2TabForm>([](TCopyTab2TabForm* f) {
        // The script passes two mappings, but only 'TITLE=Наименование' has a caption after the
        // equals sign, so one destination is offered.
        ASSERT_EQ(1, f->DestinationCount()) << "a bare name in the mappings is not offered";
        EXPECT_EQ("Наименование", dbStr(f->DestinationLabel(0)));
        f->SetAssigned(0, QStringLiteral("NAME"));
        // The script came in with 'нет такого'. Clearing the text makes the returned s empty,
        // hence nothing after the separator in 'True|'.
        f->EditVarName->setEditText(QString());
        f->BtnOk->click();
    });
    const QString result = runDB("l := TStringList.Create; l.Add('TITLE=Наименование'); l.Add('SKIPPED');\n"
                                 "s := 'нет такого';\n"
                                 "r := BoolToStr(CopyTab2Tab(src, dst, l, True, s), True) + '|' + s; l.Free;",
                                 {{"src", source.get()}, {"dst", &target}})
                               .toString();
    EXPECT_EQ("True|", dbStr(result)) << "the variant chosen (none) is written back";
    ASSERT_EQ(2, target.RecordCount()) << "emptied first, then the two rows";
    target.First();
    EXPECT_EQ("Аспирин", dbStr(target.FieldByName(QStringLiteral("TITLE"))->AsString()));
    // The unmapped field stays Null in the copied row. The old row held 1 there, so this also
    // tells the two apart.
    EXPECT_TRUE(target.FieldByName(QStringLiteral("SKIPPED"))->IsNull());
}

} // namespace
