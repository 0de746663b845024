// The BDE module called from scripts over table files in a temporary folder: local SQL with
// parameter arrays, result arrays, table copies and levels, and the Session variable.
#include "scripting/modules/FsFuncUnitBDE.h"

#include "dbkit/kmBDE.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "platform/tables/Session.h"
#include "platform/tables/Table.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string bdeStr(const QString& text) { return text.toStdString(); }

// Runs the PascalScript body with the folder in the constant Dir and the objects given by name.
QVariant runBDE(const QString& dir, const QString& body, const QList<std::pair<QString, QObject*>>& objects = {},
                const char* syntax = "PascalScript")
{
    // A new script for each call, so calls share nothing but the files in the folder and the
    // objects passed in.
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(syntax);
    for (const auto& [name, obj] : objects)
        script.AddObject(name, obj);
    // Each dialect gets its own frame around the body, and both declare Dir, r and v. A body
    // therefore holds statements only and leaves its answer in r.
    if (QLatin1String(syntax) == QLatin1String("PascalScript"))
        script.Lines = (QStringLiteral("const Dir = '%1';\nvar r, v: Variant;\nbegin\n").arg(dir) + body + QStringLiteral("\nend."))
                           .split(u'\n');
    else
        script.Lines = (QStringLiteral("var Dir = '%1'; var r, v;\n").arg(dir) + body).split(u'\n');
    // A failure comes back in place of r, so a test can compare the text after "error:" like any
    // other result.
    if (const QString failure = ScriptRunFailure(script); !failure.isEmpty())
        return failure;
    return script.GetVariable(QStringLiteral("r"));
}

// Gives each test its own folder with a three-row table named goods, so a test may delete or
// convert tables without affecting the others.
class BDEFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto cds = std::make_unique<TClientDataSet>();
        cds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        cds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        cds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        cds->CreateDataSet();
        // The rows serve particular queries: ID 2 occurs twice, for results of several rows, and
        // the row with PRICE 3 has a null NAME, for a null first field.
        cds->AppendRecord({1, QStringLiteral("Аспирин"), 12.5});
        cds->AppendRecord({2, QVariant(), 3.0});
        cds->AppendRecord({2, QStringLiteral("Бинт"), 7.0});
        // The table is made through the module's own TableCopyD, from a dataset known to the
        // script as cds.
        const QVariant made = runBDE(dir.path(), "TableCopyD(Dir + '/goods', cds, False, '', False);\nr := 'ok';",
                                     {{"cds", cds.get()}});
        // Fatal, because gtest skips the test body when SetUp fails this way, and without goods no
        // later check would mean anything.
        ASSERT_EQ("ok", bdeStr(made.toString()));
    }
    QTemporaryDir dir;
};

TEST_F(BDEFolder, QueriesTakeParameterArraysAndGiveArraysInBothDialects)
{
    // In 2x1 the numbers are the highest indexes of a result addressed by column, then row: three
    // columns and the two rows with ID 2. So v[1][1] is NAME in the second of them. A query for
    // one row that finds none gives an array of length 0. BDEQueryValuesRows gets 0 where others
    // pass a list or Null and still returns every row, v[2] being the third.
    const struct { const char* syntax; const char* body; const char* expected; } cases[] = {
        // No row and a null first field are both Null; Null as the list means no parameters.
        {"PascalScript",
         "v := BDEQueryValue('select NAME from goods where ID = :id', [42], Dir);\n"
         "if VarType(v) = varNull then r := 'null' else r := v;\n"
         "v := BDEQueryValue('select NAME from goods where PRICE = :p', [3], Dir);\n"
         "if VarType(v) = varNull then r := r + '|null' else r := r + '|' + v;\n"
         "v := BDEQueryValue('select NAME from goods', Null, Dir); r := r + '|' + v;\n"
         // extra elements are ignored; a missing one leaves the parameter null
         "r := r + '|' + BDEQueryValue('select NAME from goods where ID = :id', [1, 99, 100], Dir);\n"
         "v := BDEQueryValue('select NAME from goods where ID = :id and PRICE = :p', [2], Dir);\n"
         "if VarType(v) = varNull then r := r + '|null' else r := r + '|' + v;\n"
         "v := BDEQueryValues2D('select ID, NAME, PRICE from goods where ID = :id', [2], Dir);\n"
         "r := r + '|' + IntToStr(High(v)) + 'x' + IntToStr(High(v[0])) + '|' + v[1][1];\n"
         "v := BDEQueryValues('select * from goods where ID = :id', [42], Dir);\n"
         "r := r + '|' + IntToStr(Length(v));\n"
         "v := BDEQueryValuesRows('select NAME from goods', 0, Dir); r := r + '|' + v[2];",
         "null|null|Аспирин|Аспирин|null|2x1|Бинт|0|Бинт"},
        {"JScript",
         "v = BDEQueryValues('select ID, NAME from goods where ID = :id', [1], Dir);\n"
         "r = v[0] + '|' + v[1];\n"
         "BDEExecSQL('delete from goods where ID = :id', [2], Dir);\n"
         "v = BDEQueryValuesRows('select ID from goods', null, Dir); r = r + '|' + v.length;",
         "1|Аспирин|1"},
    };
    // The order of the cases matters: both use the same goods table, and the JScript one deletes
    // the two rows with ID 2, after which one row is left.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, bdeStr(runBDE(dir.path(), QString::fromUtf8(c.body), {}, c.syntax).toString())) << c.syntax;
    // BDEExecSQL needs an array even for a statement without parameters.
    EXPECT_EQ("error: Параметры запроса должны быть массивом",
              bdeStr(runBDE(dir.path(), "BDEExecSQL('delete from goods', Null, Dir);").toString()));
    // An empty array is accepted where Null was refused, and the count of 0 shows that the
    // statement really ran.
    EXPECT_EQ("0", bdeStr(runBDE(dir.path(), "BDEExecSQL('delete from goods', [], Dir);\n"
                                             "r := IntToStr(Length(BDEQueryValuesRows('select ID from goods', Null, Dir)));")
                              .toString()));
}

TEST_F(BDEFolder, TablesCopyAndChangeLevelByObjectOrByName)
{
    // The same level by the table object and by its name (dBASE tables made level 7).
    ASSERT_EQ("ok", bdeStr(runBDE(dir.path(), "TableCopy(Dir + '/a.dbf', Dir + '/goods', False, '', False);\n"
                                              "TableCopy(Dir + '/b.dbf', Dir + '/goods', False, '', False); r := 'ok';")
                               .toString()));
    // Opens a table object of its own on each call, so the level comes from the file and not from
    // an object that was open during the change.
    const auto levelOf = [&](const char* name) {
        TTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName(QString::fromLatin1(name));
        t.Open();
        return t.TableLevel();
    };
    // Kept to show later that the level really changed; if a.dbf had started at 7, the check for 7
    // alone would prove nothing.
    const int before = levelOf("a.dbf");
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("a.dbf"));
    table.Open();
    // One script uses both forms: a.dbf through the open table object, b.dbf through its name and
    // folder. A failure text would take the place of the empty r.
    EXPECT_EQ("", bdeStr(runBDE(dir.path(), "ChangeLevel(t, 7); ChangeLevel1('b.dbf', 7, Dir); r := '';", {{"t", &table}})
                             .toString()));
    EXPECT_TRUE(table.Active()) << "an open table stays open";
    // Closed first, so that levelOf below is the only one to have the table open.
    table.Close();
    EXPECT_NE(before, levelOf("a.dbf"));
    EXPECT_EQ(7, levelOf("a.dbf"));
    EXPECT_EQ(levelOf("a.dbf"), levelOf("b.dbf"));
    // The row count shows that the copy carried the records and not just the structure.
    EXPECT_EQ("3", bdeStr(runBDE(dir.path(), "TableCopy(Dir + '/copy', Dir + '/goods', False, '', False);\n"
                                             "r := IntToStr(Length(BDEQueryValuesRows('select ID from copy', Null, Dir)));")
                              .toString()));
    // The name of a temporary copy is new each time.
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({1});
    const QString names = runBDE(dir.path(), "r := BDEBatchMoveToTMP(cds) + '|' + BDEBatchMoveToTMP(cds);", {{"cds", &cds}}).toString();
    const QStringList both = names.split(u'|');
    // Fatal, since both[1] is read next, and a failure text without a bar would give a list of
    // one.
    ASSERT_EQ(2, both.size()) << bdeStr(names);
    EXPECT_NE(both[0], both[1]);
    EXPECT_EQ("error: BDEPACKTABLE: не указана таблица или набор данных (параметр 1)",
              bdeStr(runBDE(dir.path(), "BDEPackTable(nil);").toString()));
    // A script passes the rounding mode as a number, so 1 has to produce the same SQL text as rpUp
    // does from C++.
    EXPECT_EQ(bdeStr(RoundSQLto(QStringLiteral("PRICE"), 2, rpUp)),
              bdeStr(runBDE(dir.path(), "r := RoundSQLto('PRICE', 2, 1);").toString()));
}

TEST(TcallmethodclassBDE, SessionIsTheDefaultSessionAndIsNotDeclaredTwice)
{
    // A bare TfsScript, so that the names present before the module is attached can be counted.
    TfsScript script;
    const auto sessions = [&] {
        int n = 0;
        for (const auto& item : script.Items())
            n += item->UpperName == u"SESSION";
        return n;
    };
    const int before = sessions();
    TcallmethodclassBDE module(&script);
    EXPECT_EQ(1, sessions());
    // With the check above, this means that Session was there once before the module was
    // constructed, and that the constructor added no second one.
    EXPECT_EQ(before, sessions());
    // The counts show only that the name exists; running a script shows that it refers to a live
    // TSession object.
    TMyFastScript running;
    running.Lines = QStringList{QStringLiteral("var r: Variant; begin r := Session.ClassName; end.")};
    ASSERT_TRUE(running.Compile()) << bdeStr(running.GetErrorString());
    running.Execute();
    EXPECT_EQ("TSession", bdeStr(running.GetVariable(QStringLiteral("r")).toString()));
}

} // namespace
