// The internal defectura loader on a real database: the three merge modes, constants in place of
// columns, rows per user, ids above 2^31, and a failure that keeps the previous rows.
#include "gui/kmFormRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/DefectLoaderUnit.h"
#include "platform/script/fsScript.h"
#include "prices/PricesRegistration.h"
#include "prices/r7RefElementExtDefecturaUnit.h"
#include "refbooks/tests/RefDMTest.h"

#include <gtest/gtest.h>

namespace {

// Shared ground for the loader tests. The session acts as user 7, the same id most loaders are
// built with; a test that loads for someone else must call asUser first, because the trigger marks
// rows by the session and not by the loader.
class DefectLoaderTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Registration comes first, since later tests look up a window class and a script class by
        // name.
        RegisterPrices();
        ConnectDM({"ext_defectura"});
        asUser(7);
    }
    // The session's user, as the log-in sets it; the row trigger takes ID_DB_USERS from it.
    void asUser(qint64 id)
    {
        // rdb$database has exactly one row, so the function runs once. The value belongs to the
        // connection and holds until the next call.
        FIBQueryValue(QStringLiteral("select rdb$set_context('USER_SESSION', 'ID_DB_USERS', :u) from rdb$database"), {id},
                      dm->FibDB());
    }
    // code, name, producer, demand, balance of a source dataset.
    static std::unique_ptr<TClientDataSet> source(const QList<QVariantList>& rows)
    {
        // The caller owns the dataset. Passing source(...).get() straight to a load works because
        // the temporary lives until the whole statement ends.
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("code"), ftString, 30);
        ds->FieldDefs().Add(QStringLiteral("name"), ftString, 100);
        ds->FieldDefs().Add(QStringLiteral("maker"), ftString, 100);
        // Demand is text, so the loader has to convert it, while the balance below arrives as a
        // number.
        ds->FieldDefs().Add(QStringLiteral("need"), ftString, 20);
        ds->FieldDefs().Add(QStringLiteral("rest"), ftFloat);
        ds->CreateDataSet();
        for (const QVariantList& r : rows)
            ds->AppendRecord(r);
        return ds;
    }
    static void configure(TDefectLoader& l)
    {
        l.ShowWait = false;
        // These settings hold names of source columns, not values. ClearBeforeLoad and WithDelete
        // are left at their defaults, and tests that depend on them set them or rely on the
        // default.
        l.Field_CODE_Goods = QStringLiteral("code");
        l.Field_Name_Goods = QStringLiteral("name");
        l.Field_Name_producer = QStringLiteral("maker");
        l.Field_Demand = QStringLiteral("need");
        l.Field_Balance = QStringLiteral("rest");
    }
    // "name:demand" of the user's rows by name.
    static QStringList rowsOf(qint64 user)
    {
        QStringList out;
        // The goods name comes from the joined book, so a row is listed only if the loader tied it
        // to goods.
        for (const QVariantList& r : SelectRows(db(), QStringLiteral("select g.name, e.demand from ext_defectura e join goods g "
                                                                   "on g.id = e.id_goods where e.id_db_users = %1 "
                                                                   "order by g.name, e.demand")
                                                          .arg(user)))
            out << r[0].toString() + QLatin1Char(':') + QString::number(r[1].toDouble());
        return out;
    }
};

TEST_F(DefectLoaderTest, MergeModesCountWhatTheyDo)
{
    const auto first = source({{"A1", "Эналаприл", "Фарм", "5", 1.0}, {"B1", "Лоратадин", "", "2", 0.0}, {"C1", "Фурацилин", "", "3", 0.0}});
    // A1 keeps its numbers (not written), B1 changes, C1 is gone, D1 is new.
    const auto second = source({{"A1", "Эналаприl", "Фарм", "5", 1.0}, {"B1", "Лоратадин", "", "4", 0.0}, {"D1", "Йодинол", "", "1", 0.0}});
    struct Case
    {
        const char* name;
        bool clear, withDelete;
        QList<int> counters; // inserted, updated, deleted of the second load
        int rows;
    };
    // Replacing deletes all three old rows and inserts three. Merging with deletion inserts D1,
    // updates B1 and deletes C1, which leaves three; without deletion C1 stays and makes four.
    for (const Case& c : {Case{"replace", true, true, {3, 0, 3}, 3}, Case{"merge and delete", false, true, {1, 1, 1}, 3},
                          Case{"merge", false, false, {1, 1, 0}, 4}}) {
        SCOPED_TRACE(c.name);
        // Only the loaded rows are removed between the cases; the goods made by earlier cases
        // remain.
        exec(QStringLiteral("delete from ext_defectura"));
        TDefectLoader l(dm->FibDB(), 7);
        configure(l);
        l.ClearBeforeLoad = c.clear;
        l.WithDelete = c.withDelete;
        l.LoadFromDataset(first.get());
        // Marks every row so that the next load can be seen to reset preq.
        exec(QStringLiteral("update ext_defectura set preq = 9"));
        l.LoadFromDataset(second.get());
        // The counters cover the last load alone: the first one inserted three rows, and they are
        // not added here.
        EXPECT_EQ((QList<int>{l.RecordsInserted(), l.RecordsUpdated(), l.RecordsDeleted()}), c.counters);
        EXPECT_EQ(value(QStringLiteral("select count(*) from ext_defectura")).toInt(), c.rows);
        // Even A1, which is not counted as updated, and C1, which plain merging keeps, must have
        // lost the 9.
        EXPECT_EQ(value(QStringLiteral("select count(*) from ext_defectura where preq <> 0")).toInt(), 0);
    }
    // The code found under another name renames the goods.
    EXPECT_EQ(value(QStringLiteral("select name from goods where code = 'A1'")).toString(), QStringLiteral("Эналаприl"));
}

TEST_F(DefectLoaderTest, UnchangedRowIsNeitherWrittenNorCounted)
{
    // The seventh decimal must not make the row look changed when the same source is compared with
    // what the table holds.
    const auto s = source({{"A1", "Эналаприл", "", "5.0000001", 1.0}});
    TDefectLoader l(dm->FibDB(), 7);
    configure(l);
    l.ClearBeforeLoad = false;
    l.LoadFromDataset(s.get());
    l.LoadFromDataset(s.get());
    // These are the counters of the second load, where nothing differs.
    EXPECT_EQ((QList<int>{l.RecordsInserted(), l.RecordsUpdated(), l.RecordsDeleted()}), (QList<int>{0, 0, 0}));
}

TEST_F(DefectLoaderTest, SettingThatIsNoColumnIsAConstantAndCodeWithoutNameIsSkipped)
{
    const auto s = source({{"A1", "Эналаприл", "", "5", 1.0}, {"Z9", "", "", "5", 1.0}});
    TDefectLoader l(dm->FibDB(), 7);
    configure(l);
    // The source has no column called "1", so every row gets a demand of 1 in place of the 5 in
    // its need column.
    l.Field_Demand = QStringLiteral("1");
    // A country the starter books do not hold, so that the loader makes it.
    l.Field_name_country = QStringLiteral("Атлантида");
    l.LoadFromDataset(s.get());
    EXPECT_EQ(rowsOf(7), QStringList{QStringLiteral("Эналаприл:1")});
    // No country code was configured, so the new country has a null code.
    EXPECT_EQ(value(QStringLiteral("select count(*) from countries where name = 'Атлантида' and code is null")).toInt(), 1);
    // The row without a name is skipped before any goods are made for it.
    EXPECT_EQ(value(QStringLiteral("select count(*) from goods where code = 'Z9'")).toInt(), 0);
}

TEST_F(DefectLoaderTest, EachUserSeesOnlyTheirRows)
{
    TDefectLoader a(dm->FibDB(), 7), b(dm->FibDB(), 8);
    configure(a);
    configure(b);
    a.LoadFromDataset(source({{"A1", "Эналаприл", "", "5", 1.0}}).get());
    // The session has to change before the second loader writes, or its rows would be marked as
    // user 7's.
    asUser(8);
    b.LoadFromDataset(source({{"B1", "Лоратадин", "", "2", 1.0}}).get());
    b.LoadFromDataset(source({{"B1", "Лоратадин", "", "3", 1.0}}).get());
    // The second load replaces only the one row of user 8. Had it cleared the whole table, the
    // count would be 2 and the check of user 7 below would fail.
    EXPECT_EQ(b.RecordsDeleted(), 1);
    EXPECT_EQ(rowsOf(7), QStringList{QStringLiteral("Эналаприл:5")});
    EXPECT_EQ(rowsOf(8), QStringList{QStringLiteral("Лоратадин:3")});
}

TEST_F(DefectLoaderTest, MergeKeepsIdsAbove32Bits)
{
    TDefectLoader l(dm->FibDB(), 7);
    configure(l);
    l.ClearBeforeLoad = false;
    l.LoadFromDataset(source({{"A1", "Эналаприл", "", "5", 1.0}, {"B1", "Лоратадин", "", "2", 1.0}}).get());
    // The ids now exceed 4294967295, the largest unsigned 32-bit number. If the merge cut them, it
    // would miss the rows it has to update and delete.
    exec(QStringLiteral("update ext_defectura set id = id + 5000000000"));
    l.LoadFromDataset(source({{"A1", "Эналаприл", "", "6", 1.0}}).get());
    // A1 changes from 5 to 6, and B1 is missing from the source. It is deleted although WithDelete
    // was not set here, so that is the default.
    EXPECT_EQ((QList<int>{l.RecordsInserted(), l.RecordsUpdated(), l.RecordsDeleted()}), (QList<int>{0, 1, 1}));
    // The row kept its large id, so it was updated in place and not inserted anew.
    EXPECT_GT(value(QStringLiteral("select min(id) from ext_defectura")).toLongLong(), 5000000000LL);
    EXPECT_EQ(rowsOf(7), QStringList{QStringLiteral("Эналаприл:6")});
}

TEST_F(DefectLoaderTest, FailureMidwayKeepsThePreviousRows)
{
    TDefectLoader l(dm->FibDB(), 7);
    configure(l);
    // This load succeeds and leaves the row that must outlive the failure.
    l.LoadFromDataset(source({{"A1", "Эналаприл", "", "5", 1.0}}).get());
    // The second row's country code does not fit its column: the load fails after the delete.
    l.field_code_country = QStringLiteral("maker");
    // A country the starter books do not hold, so that the loader makes it.
    l.Field_name_country = QStringLiteral("Атлантида");
    // The maker column now feeds the country code, so it no longer serves as the producer's name.
    l.Field_Name_producer.clear();
    // The exact error text is left open; it only has to differ from what message returns when
    // nothing is thrown.
    EXPECT_NE(message([&] {
                  l.LoadFromDataset(source({{"F1", "Лоратадин", "IN", "2", 1.0}, {"F2", "Фурацилин", QString(25, QLatin1Char('9')), "3", 1.0}}).get());
              }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(rowsOf(7), QStringList{QStringLiteral("Эналаприл:5")});
    // Goods made for the first, good row are undone as well, so the books and the loaded rows
    // share one transaction.
    EXPECT_EQ(value(QStringLiteral("select count(*) from goods where code = 'F1'")).toInt(), 0);
}

TEST_F(DefectLoaderTest, MissingGoodsNameSettingIsRefused)
{
    TDefectLoader l(dm->FibDB(), 7);
    // configure is left out on purpose, because it would fill in the missing setting. The empty
    // source shows that the refusal does not depend on any row.
    l.ShowWait = false;
    EXPECT_EQ(message([&] { l.LoadFromDataset(source({}).get()); }),
              QStringLiteral("Не указано имя поля, которое обозначает наименования товаров."));
}

} // namespace

namespace {

TEST_F(DefectLoaderTest, BookListsEveryUsersRowsAndItsWindowIsFoundByName)
{
    TDefectLoader a(dm->FibDB(), 7), b(dm->FibDB(), 8);
    configure(a);
    configure(b);
    a.LoadFromDataset(source({{"A1", "Эналаприл", "", "5", 1.0}}).get());
    asUser(8);
    b.LoadFromDataset(source({{"B1", "Лоратадин", "", "2", 1.0}}).get());
    tr7RefElementExtDefectura book(&owner);
    // The book's own query is extended with an order, so the expected list does not depend on how
    // the database returns rows.
    const auto rows = dm->ReadQuery(book.SQLText() + QStringLiteral(" order by GOODS.name"));
    QStringList names;
    for (rows->First(); !rows->Eof(); rows->Next())
        names << rows->FieldByName(QStringLiteral("NAME"))->AsString();
    // The session belongs to user 8, yet user 7's row is listed too.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Лоратадин"), QStringLiteral("Эналаприл")}));
    EXPECT_NE(FindFormClass(QStringLiteral("tR7RefExtDefecturaForm")), nullptr);
}

} // namespace

namespace {

// The conversion is given as its number: the scripting layer above registers the enum's names.
TEST_F(DefectLoaderTest, ScriptsLoadThroughTheScriptClass)
{
    TfsScript s;
    s.AddRegisteredModules();
    // The first string names the columns and the second holds the data, both split by tabs (#9).
    // The loader is created without a connection or a user, and the counter is read before the
    // object is freed.
    s.Lines = QStringLiteral("var L: TDefectLoader; S: TStringList; n: integer; d: string;\n"
                             "begin\n"
                             "  S := TStringList.Create;\n"
                             "  S.Add('code'#9'name'#9'need');\n"
                             "  S.Add('A1'#9'Эналаприл'#9'4');\n"
                             "  L := TDefectLoader.Create;\n"
                             "  L.ShowWait := false;\n"
                             "  L.Field_Code_GOODS := 'code';\n"
                             "  L.Field_Name_GOODS := 'name';\n"
                             "  L.Field_Demand := 'need';\n"
                             "  L.Field_Date_doc := 'x';\n"
                             "  d := L.Field_Date_doc;\n"
                             "  L.LoadFromStrings(S, #9, true, '', 1);\n"
                             "  n := L.RecordsInserted;\n"
                             "  L.Free;\n"
                             "  S.Free;\n"
                             "end.")
                  .split(u'\n');
    // Running makes sense only after a successful compile, so the test stops here and prints the
    // script's error.
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString();
    s.Execute();
    EXPECT_EQ(s.ErrorMsg, QString());
    EXPECT_EQ(s.GetVariable(QStringLiteral("n")).toInt(), 1);
    // The script may assign Field_Date_doc, but reading it gives an empty string and not the 'x'
    // put in.
    EXPECT_EQ(s.GetVariable(QStringLiteral("d")).toString(), QString());
    // The row landed under user 7, the session's user, though the script named none.
    EXPECT_EQ(rowsOf(7), QStringList{QStringLiteral("Эналаприл:4")});
}

} // namespace
