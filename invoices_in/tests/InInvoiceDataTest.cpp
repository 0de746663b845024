/*
 * Saves, reloads, changes and deletes incoming invoices on a temporary database and compares the
 * tables with what the document held. The tests fill a document through BeginNew and AddRow or
 * load a stored one, edit its current row, and call SaveInvoice or Check; a refusal is read from
 * MSGResult. Results are read back on the base's own connection, apart from the one the document
 * writes through, so only committed data counts. A rollback shows as the same Checksum before and
 * after. Rival users are played by a second data module or connection on the same database.
 */
#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "datamodule/DBMainUnitLocks.h"
#include "dbkit/FbSchema.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "gui/kmWaitUnit1.h"
#include "testkit/Printers.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The contents of the invoice tables: count, sum of ids and of change stamps (any insert,
// update or delete moves one of them), and the headers' states.
QString Checksum(TFbDatabase& db)
{
    QStringList out;
    for (const char* t : {"in_invoices", "in_invoices_rows", "cards", "cards_prices_in", "in_invoices_marks",
                          "in_invoices_rows_join", "in_invoices_adv_values", "in_invoices_rows_block"}) {
        // An empty table sums to null, which coalesce turns into 0, so it reads as 0/0/0. A table
        // added to the list above must have both an id and a sid column.
        const auto rows = SelectRows(db, QStringLiteral("select count(*), coalesce(sum(id), 0), coalesce(sum(sid), 0) from ") +
                                             QString::fromLatin1(t));
        out << QString::fromLatin1(t) + u'=' + rows[0][0].toString() + u'/' + rows[0][1].toString() + u'/' + rows[0][2].toString();
    }
    // Ordered by id so that equal contents always give an equal string, whatever order the server
    // would return the rows in.
    for (const auto& r : SelectRows(db, QStringLiteral("select id, doc_status from in_invoices order by id")))
        out << r[0].toString() + u':' + r[1].toString();
    return out.join(u' ');
}

} // namespace

class InInvoiceDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
    }

    // Documents made here share one data module, as several windows of one workstation would; a
    // rival workstation needs a TDM of its own.
    std::unique_ptr<TInInvoiceData> Doc() { return std::make_unique<TInInvoiceData>(&dm); }

    // A stored invoice of Rows rows, each with two marks and two extra prices.
    qint64 Stored(int Rows)
    {
        // The quantities run 1, 2, 3 and so on, so no small stored invoice holds the quantity 13
        // that the failure test refuses.
        auto d = Doc();
        BeginNew(*d, books);
        for (int i = 1; i <= Rows; ++i)
            AddRow(*d, books.Goods, i, QStringLiteral("S%1").arg(i), QStringLiteral("20;30"), 2);
        // A fatal assertion cannot be used in a function that returns a value, so a refused save
        // is only recorded as a failure here and the test goes on.
        EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        return d->ActiveID();
    }

    // Reads one number on the base's connection, where a transaction still open in the document's
    // module is not visible.
    qint64 Value(const QString& sql, const QVariantList& params = {}) { return SqlValue(base.db(), sql, params); }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
};

TEST_F(InInvoiceDataTest, ANewInvoiceIsWrittenWholeAndLoadsBackAsSaved)
{
    auto d = Doc();
    BeginNew(*d, books);
    // The spaces around the text are there on purpose: the reloaded header must hold it trimmed.
    d->Header.InfoPreq = QStringLiteral("  Заявка 5 ");
    d->Header.CashSignDocFN = QStringLiteral("123456");
    AddRow(*d, books.Goods, 3, QStringLiteral("A1"), QStringLiteral("20.5;30"), 2);
    AddRow(*d, books.Goods, 5, QStringLiteral("A2"));
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    const qint64 id = d->ActiveID();
    ASSERT_NE(0, id);
    EXPECT_EQ(1, Value(QStringLiteral("select doc_status from in_invoices where id = ?"), {id}));
    EXPECT_NE(0, Value(QStringLiteral("select id_global from in_invoices where id = ?"), {id}));
    // Each new row made its own card, owned by it; ids reached the rows after the commit.
    EXPECT_EQ(2, Value(QStringLiteral("select count(*) from in_invoices_rows r join cards c on c.id = r.id_cards "
                                      "and c.id_in_invoices_rows = r.id where r.id_in_invoices = ? and r.nds = -100 "
                                      "and r.id_global is not null and c.id_global is not null"), {id}));
    // The document's own rows are checked too: later saves of the same object need these ids to
    // update instead of insert.
    d->TaThis()->First();
    EXPECT_NE(0, d->TaThis()->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt());
    // Marks whose barcode ends in -0 must have no sent_type and the others 1; "is not distinct
    // from" lets null equal null. Only the first row has marks, hence 2.
    EXPECT_EQ(2, Value(QStringLiteral("select count(*) from in_invoices_marks m join in_invoices_rows r on r.id = m.id_in_invoices_rows "
                                      "where r.id_in_invoices = ? and m.sent_type is not distinct from iif(m.barcode like '%-0', null, 1)"), {id}));

    auto again = Doc();
    again->Load(id);
    EXPECT_EQ(QStringLiteral("Заявка 5"), again->Header.InfoPreq);
    EXPECT_EQ(QStringLiteral("123456"), again->Header.CashSignDocFN);
    EXPECT_EQ(QStringLiteral("7"), again->Header.NumberDoc);
    ASSERT_EQ(2, again->TaThis()->RecordCount());
    ASSERT_TRUE(again->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("A1")));
    // The list comes back with two decimals for each price, so 20.5;30 reads as 20.50;30.00.
    EXPECT_EQ(QStringLiteral("20.50;30.00"), again->TaThis()->FieldByName(QStringLiteral("ADVPRICESIN"))->AsString());
    // Loading records the stored quantity beside the editable one, so a later change can be
    // measured against it.
    EXPECT_EQ(3, again->TaThis()->FieldByName(QStringLiteral("QUANTITY_OLD"))->AsLargeInt());
    EXPECT_EQ(2, again->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger());
    EXPECT_EQ(2, again->CDSMarks()->RecordCount());

    auto missing = Doc();
    // A missing id must end in the exception with its text, and the document must stay closed with
    // no active id, not half opened.
    try {
        missing->Load(id + 1000);
        FAIL() << "loaded a missing invoice";
    } catch (const NotPossibleNakladExcept& e) {
        EXPECT_EQ(QStringLiteral("Не найдена накладная с ID=%1").arg(id + 1000), e.message());
    }
    EXPECT_EQ(0, missing->ActiveID());
    EXPECT_FALSE(missing->IsOpened());
}

// A failure on the Nth row rolls everything back, the document keeps its edits and no id it was
// given, and the repeated save writes all of it.
TEST_F(InInvoiceDataTest, AFailureOnTheNthRowLeavesTheDatabaseAsBeforeAndARetryWritesAll)
{
    const qint64 stored = Stored(2);
    // The exception raised in the trigger makes the server refuse the row with quantity 13, the
    // way a real failure would come in the middle of a save.
    RunSqlScript(base.db(), QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE EXCEPTION E_TEST_ROW 'row refused'^\n"
        "CREATE TRIGGER TEST_FAIL_ROW FOR IN_INVOICES_ROWS ACTIVE BEFORE INSERT OR UPDATE POSITION 20 AS\n"
        "BEGIN IF (NEW.QUANTITY = 13) THEN EXCEPTION E_TEST_ROW; END^\n"
        "SET TERM ; ^\n"));
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "stored invoice" : "new invoice");
        auto d = Doc();
        if (existing) {
            d->Load(stored);
            d->NoDialog = true;
            d->TaThis()->First();
            d->TaThis()->Edit();
            // A change to a stored row is part of the failing save, so the rollback has to undo
            // updates as well as inserts.
            d->TaThis()->FieldByName(QStringLiteral("SERIA"))->SetValue(QStringLiteral("changed"));
            d->TaThis()->Post();
        } else {
            BeginNew(*d, books, QStringLiteral("8"));
        }
        AddRow(*d, books.Goods, 4, QStringLiteral("N1"), QStringLiteral("5"), 1);
        // The refused row stands between two good ones, and N1 before it brings a mark and an
        // extra price, so there is other work to undo.
        AddRow(*d, books.Goods, 13, QStringLiteral("N2"), QString(), 1);
        AddRow(*d, books.Goods, 6, QStringLiteral("N3"));
        // Taken after the edits: they live in the document until the save, so this is still the
        // state the failed save has to restore.
        const QString before = Checksum(base.db());
        EXPECT_FALSE(d->SaveInvoice());
        EXPECT_TRUE(d->MSGResult.contains(QStringLiteral("row refused"))) << d->MSGResult.toStdString();
        EXPECT_EQ(before, Checksum(base.db()));
        // A new invoice must go back to 0: an id kept from the failed attempt would make the retry
        // update a header that does not exist.
        EXPECT_EQ(existing ? stored : 0, d->ActiveID());
        int unsaved = 0;
        // Counts rows without an id. The three added rows must show 0 in both passes; the two
        // stored rows keep their ids and are not counted.
        for (d->TaThis()->First(); !d->TaThis()->Eof(); d->TaThis()->Next())
            unsaved += d->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt() == 0 ? 1 : 0;
        EXPECT_EQ(3, unsaved);
        // The added rows bring 1 + 1 + 0 = 2 marks; the stored invoice has 2 rows with 2 marks
        // each, so 4 + 2 = 6.
        EXPECT_EQ(existing ? 6 : 2, d->CDSMarks()->RecordCount());

        // With the trigger off, the same document is saved again without retyping anything, which
        // shows that the failed attempt lost no edits.
        RunSqlScript(base.db(), QStringLiteral("ALTER TRIGGER TEST_FAIL_ROW INACTIVE;"));
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        const qint64 id = d->ActiveID();
        // Three added rows, or 2 + 3 = 5 with the stored ones. The distinct cards below must give
        // the same number, so no two rows share a card.
        EXPECT_EQ(existing ? 5 : 3, Value(QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {id}));
        EXPECT_EQ(existing ? 5 : 3, Value(QStringLiteral("select count(distinct c.id) from in_invoices_rows r join cards c "
                                                         "on c.id = r.id_cards where r.id_in_invoices = ?"), {id}));
        EXPECT_EQ(existing ? 6 : 2, Value(QStringLiteral("select count(*) from in_invoices_marks m join in_invoices_rows r "
                                                         "on r.id = m.id_in_invoices_rows where r.id_in_invoices = ?"), {id}));
        EXPECT_EQ(1, Value(QStringLiteral("select doc_status from in_invoices where id = ?"), {id}));
        // The second pass needs the failure again, so the trigger is switched back on.
        RunSqlScript(base.db(), QStringLiteral("ALTER TRIGGER TEST_FAIL_ROW ACTIVE;"));
    }
}

TEST_F(InInvoiceDataTest, SavingAnUnchangedInvoiceWritesNoBodyRow)
{
    // Each watched body table logs its inserts, updates and deletes as a line in TEST_WRITES. The
    // header table in_invoices is not watched, so a save may still write the header. SET TERM lets
    // the trigger bodies contain semicolons.
    RunSqlScript(base.db(), QStringLiteral(
        "CREATE TABLE TEST_WRITES (T VARCHAR(31));\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER TEST_W_ROWS FOR IN_INVOICES_ROWS AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO TEST_WRITES VALUES ('rows'); END^\n"
        "CREATE TRIGGER TEST_W_CARDS FOR CARDS AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO TEST_WRITES VALUES ('cards'); END^\n"
        "CREATE TRIGGER TEST_W_PRICES FOR CARDS_PRICES_IN AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO TEST_WRITES VALUES ('prices'); END^\n"
        "CREATE TRIGGER TEST_W_MARKS FOR IN_INVOICES_MARKS AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO TEST_WRITES VALUES ('marks'); END^\n"
        "CREATE TRIGGER TEST_W_ADV FOR IN_INVOICES_ADV_VALUES AFTER INSERT OR UPDATE OR DELETE AS BEGIN INSERT INTO TEST_WRITES VALUES ('adv'); END^\n"
        "SET TERM ; ^\n"));
    // The additional value stored under key 1 below needs this name.
    FibExecSQL(QStringLiteral("insert into in_invoices_adv_names (id, name, typeid) values (1, 'Склад', 0)"), {}, &base.db());
    auto d = Doc();
    BeginNew(*d, books);
    d->Header.AdvValues.insert(1, QStringLiteral("Главный"));
    AddRow(*d, books.Goods, 2, QStringLiteral("U1"), QStringLiteral("20;30"), 2);
    AddRow(*d, books.Goods, 3, QStringLiteral("U2"), QString(), 1);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    const qint64 id = d->ActiveID();
    // Shows that the triggers do log; without it the zeros further down would prove nothing.
    EXPECT_GT(Value(QStringLiteral("select count(*) from test_writes")), 0);

    // Reads the log and empties it, so each call reports the writes since the call before.
    auto count = [this] {
        const qint64 n = Value(QStringLiteral("select count(*) from test_writes"));
        FibExecSQL(QStringLiteral("delete from test_writes"), {}, &base.db());
        return n;
    };
    // Drops the lines of the first save. The count is thrown away.
    count();
    // The same document saved again, and a fresh load of it saved.
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    EXPECT_EQ(0, count());
    // A loaded copy takes another path than the document just saved: its notion of "unchanged"
    // comes from the values read, so a value that loads back differently would show up here as a
    // write.
    auto loaded = Doc();
    loaded->Load(id);
    loaded->NoDialog = true;
    ASSERT_TRUE(loaded->SaveInvoice()) << loaded->MSGResult.toStdString();
    EXPECT_EQ(0, count());
    // A box number alone is a change of that one mark.
    loaded->CDSMarks()->First();
    loaded->CDSMarks()->Edit();
    loaded->CDSMarks()->FieldByName(QStringLiteral("BOXNUMBER"))->SetValue(QStringLiteral("SSCC1"));
    loaded->CDSMarks()->Post();
    ASSERT_TRUE(loaded->SaveInvoice()) << loaded->MSGResult.toStdString();
    // One line in the log means that the mark was updated in place and that its row, card and
    // prices were left alone.
    EXPECT_EQ(1, count());
    EXPECT_EQ(1, Value(QStringLiteral("select count(*) from in_invoices_marks where boxnumber = 'SSCC1'")));
    // An emptied additional value is deleted.
    loaded->Header.AdvValues.remove(1);
    ASSERT_TRUE(loaded->SaveInvoice());
    EXPECT_EQ(0, Value(QStringLiteral("select count(*) from in_invoices_adv_values where id_in_invoices = ?"), {id}));
}

TEST_F(InInvoiceDataTest, ExtraPricesFollowTheListOneByOne)
{
    // "kept" counts the price records that have the same id at the same position after the save,
    // which tells an update in place from deleting and inserting again.
    struct Case { const char* stored; const char* list; const char* after; int kept; };
    const Case cases[] = {
        {"20;30;40", "20;35", "20.0000;35.0000", 2},   // two updated or kept, the third deleted
        {"20", "25;30", "25.0000;30.0000", 1},         // one updated, one inserted
        {"20;30", "", "", 0},                          // all deleted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto d = Doc();
        BeginNew(*d, books);
        AddRow(*d, books.Goods, 1, QStringLiteral("P"), QString::fromLatin1(c.stored));
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        d->TaThis()->First();
        const qint64 card = d->TaThis()->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        // Taken before the list is changed. Sorting by id puts the records in the order of the
        // list as long as ids grow with insertion.
        const auto idsBefore = SelectRows(base.db(), QStringLiteral("select id from cards_prices_in where id_cards = %1 order by id").arg(card));
        d->TaThis()->Edit();
        d->TaThis()->FieldByName(QStringLiteral("ADVPRICESIN"))->SetValue(QString::fromLatin1(c.list));
        d->TaThis()->Post();
        ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        const auto rows = SelectRows(base.db(), QStringLiteral("select id, price from cards_prices_in where id_cards = %1 order by id").arg(card));
        QStringList prices;
        int kept = 0;
        for (int i = 0; i < rows.size(); ++i) {
            // Four decimals match the "after" texts and keep the comparison independent of how the
            // driver would print the number.
            prices << QString::number(rows[i][1].toDouble(), 'f', 4);
            // The check of i is needed when the list grows: from "20" to "25;30" there are two
            // records after and one before, so the second has nothing to compare with and kept
            // stays 1.
            kept += (i < idsBefore.size() && idsBefore[i][0] == rows[i][0]) ? 1 : 0;
        }
        EXPECT_EQ(QString::fromLatin1(c.after), prices.join(u';'));
        EXPECT_EQ(c.kept, kept);
    }
}

TEST_F(InInvoiceDataTest, AnEmptiedInvoiceIsDeletedWithItsBodyAndANewEmptyOneIsRefused)
{
    FibExecSQL(QStringLiteral("insert into in_invoices_adv_names (id, name, typeid) values (1, 'Склад', 0)"), {}, &base.db());
    // A second invoice that must survive: its row is counted again after the deletion.
    const qint64 keep = Stored(1);
    auto d = Doc();
    BeginNew(*d, books, QStringLiteral("9"));
    d->Header.AdvValues.insert(1, QStringLiteral("Главный"));
    AddRow(*d, books.Goods, 2, QStringLiteral("D1"), QStringLiteral("20;30"), 2);
    AddRow(*d, books.Goods, 3, QStringLiteral("D2"), QString(), 1);
    d->TaThis()->Last();
    d->TaThis()->Edit();
    // Set on the last row so that the save also writes a quarantine record, and the deletion then
    // has one to remove.
    d->TaThis()->FieldByName(QStringLiteral("BLOCKISENABLED"))->SetValue(1);
    d->TaThis()->Post();
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    const qint64 id = d->ActiveID();
    const qint64 row = Value(QStringLiteral("select min(id) from in_invoices_rows where id_in_invoices = ?"), {id});
    // No document call makes this link to an outgoing row, so it is inserted directly to have
    // something to clean in that table as well.
    FibExecSQL(QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, 5)"), {row}, &base.db());
    EXPECT_EQ(1, Value(QStringLiteral("select count(*) from in_invoices_rows_block b join in_invoices_rows r on r.id = b.id where r.id_in_invoices = ?"), {id}));

    auto loaded = Doc();
    loaded->Load(id);
    loaded->NoDialog = true;
    // Relies on the delete leaving another row current while any remain; the stored rows disappear
    // from the database only with the save that follows.
    while (!loaded->TaThis()->IsEmpty())
        loaded->DeleteCurrentRow();
    ASSERT_TRUE(loaded->SaveInvoice()) << loaded->MSGResult.toStdString();
    // Saving a stored invoice with no rows succeeds as a deletion, and the document then no longer
    // stands for any stored invoice.
    EXPECT_TRUE(loaded->IsInvoiceDeleted);
    EXPECT_EQ(0, loaded->ActiveID());
    // Once the rows are gone their cards, prices, marks, links and quarantine records cannot be
    // reached through them, so those queries look for records without a parent. The id goes in by
    // replace because some of the queries have no %1 to fill.
    for (const char* sql : {"select count(*) from in_invoices where id = %1",
                            "select count(*) from in_invoices_rows where id_in_invoices = %1",
                            "select count(*) from in_invoices_adv_values where id_in_invoices = %1",
                            "select count(*) from cards c where not exists (select 1 from in_invoices_rows r where r.id = c.id_in_invoices_rows)",
                            "select count(*) from cards_prices_in p where not exists (select 1 from cards c where c.id = p.id_cards)",
                            "select count(*) from in_invoices_marks m where not exists (select 1 from in_invoices_rows r where r.id = m.id_in_invoices_rows)",
                            "select count(*) from in_invoices_rows_join j where not exists (select 1 from in_invoices_rows r where r.id = j.id_in_invoices_rows)",
                            "select count(*) from in_invoices_rows_block b where not exists (select 1 from in_invoices_rows r where r.id = b.id)"})
        EXPECT_EQ(0, Value(QString::fromLatin1(sql).replace(QStringLiteral("%1"), QString::number(id)))) << sql;
    EXPECT_EQ(1, Value(QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {keep}));

    // An invoice that was never stored has nothing to delete, so the same emptiness is refused
    // here.
    auto empty = Doc();
    BeginNew(*empty, books);
    EXPECT_FALSE(empty->SaveInvoice());
    EXPECT_EQ(QStringLiteral("Новая накладная пуста, сохранение невозможно!"), empty->MSGResult);
}

TEST_F(InInvoiceDataTest, ChecksRefuseWithTheirTextsWhenNoQuestionMayBeAsked)
{
    using Setup = std::function<void(TInInvoiceData&)>;
    // Builds a setup that changes one field of the first row. Field and value are captured by
    // copy, since the setup runs after this call has returned.
    auto row = [](const char* field, const QVariant& v) {
        return [=](TInInvoiceData& d) {
            d.TaThis()->First();
            d.TaThis()->Edit();
            d.TaThis()->FieldByName(QLatin1String(field))->SetValue(v);
            d.TaThis()->Post();
        };
    };
    struct Case { const char* name; Setup setup; QString refusal; };
    // Each case changes one thing in an otherwise valid invoice of two rows, so the text must come
    // from the check meant. An empty text means the check must pass. Counts of 1 come from
    // changing the first row alone; the minimum mark-up of 17 catches both rows. The lists "02;
    // 01" and "01" must both catch the seeded basis, so the space after the semicolon does not
    // matter.
    const Case cases[] = {
        {"rows closed", [](TInInvoiceData& d) { d.TaThis()->Close(); }, QStringLiteral("Таблица в накладной не открыта")},
        {"check mode", [](TInInvoiceData& d) { d.CheckQntMode = true; },
         QStringLiteral("Вы находитесь в режиме сверки количества и штрихкодов, сохранение невозможно.")},
        {"no storage", [](TInInvoiceData& d) { d.Header.IdStorage = 0; }, QStringLiteral("Необходимо указать склад")},
        {"storage not found", [](TInInvoiceData& d) { d.StorageText = QStringLiteral("( Не найдено! )"); }, QStringLiteral("Неверно выбран склад!")},
        {"no supplier", [](TInInvoiceData& d) { d.Header.IdOrgs = 0; }, QStringLiteral("Необходимо указать поставщика!")},
        {"supplier not found", [](TInInvoiceData& d) { d.OrgText = QStringLiteral("( Не найдено! )"); }, QStringLiteral("Неверно выбран поставщик!")},
        {"no basis", [](TInInvoiceData& d) { d.Header.IdDocReasons = 0; }, QStringLiteral("Необходимо указать основание в накладной!")},
        {"no right", [](TInInvoiceData& d) { d.HasRight = [](const QString& k) { return k != QStringLiteral("OPER:IN_INVOICES:EDIT"); }; },
         QStringLiteral("У данного пользователя нет доступа к данной операции")},
        {"no date", [](TInInvoiceData& d) { d.Header.DateDoc = QDate(); }, QStringLiteral("Пустая дата накладной")},
        {"row without goods", row("ID_GOODS", 0), QStringLiteral("В строке 1 не указан товар или его нет в справочнике, сохранение невозможно!")},
        {"goods gone", row("ID_GOODS", 999999), QStringLiteral("В строке 1 не указан товар или его нет в справочнике, сохранение невозможно!")},
        {"negative balance", row("BALANCE_FUTURE_STORAGE", -1), QStringLiteral("Появятся отрицательные остатки")},
        // A minus typed before a price is refused, the row named.
        {"negative purchase price", row("PRICE", -50),
         QStringLiteral("В строке 1 отрицательная закупочная цена (%1), сохранение невозможно!").arg(FormatFloat(QStringLiteral(",0.00"), -50))},
        {"negative sale price", row("PRICE_OUT", -1),
         QStringLiteral("В строке 1 отрицательная цена продажи (%1), сохранение невозможно!").arg(FormatFloat(QStringLiteral(",0.00"), -1))},
        {"zero price", [&](TInInvoiceData& d) { d.Settings.ConfirmNullPrices = true; row("PRICE_OUT", 0)(d); },
         QStringLiteral("Некоторые товары имеют нулевую отпускную цену")},
        {"registry differs", [&](TInInvoiceData& d) { d.Settings.ConfirmPriceReg = true; row("PRICE_REGISTRY", 5)(d); },
         QStringLiteral("Некоторые товары имеют цену реестра справочиную, отличающуюся от данных по накладной поставщика. Позиций: 1")},
        {"registry higher", [&](TInInvoiceData& d) { d.Settings.ConfirmPriceReg1 = true; row("PRICE_REGISTRY", 5)(d); },
         QStringLiteral("Некоторые товары имеют цену реестра в накладной поставщика выше, чем справочная. Позиций: 1")},
        {"above maximum", [&](TInInvoiceData& d) { d.Settings.ConfirmMaxPrices = true; row("GOODS_MAX_PRICE", 12)(d); },
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной. Позиций: 1")},
        {"above registry maximum", [&](TInInvoiceData& d) { d.Settings.ConfirmMaxPricesReg = true; row("GOODS_MAX_PRICE", 12)(d); },
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной от цены реестра. Позиций: 1")},
        {"small mark-up", [&](TInInvoiceData& d) { d.Settings.SmallPercent = QStringLiteral("17"); },
         QStringLiteral("Некоторые товары имеют наценку меньше или равную минимальной (17). Позиций: 2")},
        {"bad series", [&](TInInvoiceData& d) { d.Settings.ConfirmBadSeria = true; row("ID_BS", 3)(d); },
         QStringLiteral("Некоторые товары имеют замечания по забраковке. Позиций: 1")},
        {"alternative groups", [](TInInvoiceData& d) { d.Settings.NacAltGrControl = 2; d.Settings.NacAltGrControlOsnIn = QStringLiteral("02; 01"); },
         QStringLiteral("Необходимо произвести расценку по альт.группам и фикс.ценам, сохранение невозможно!")},
        {"alternative groups asked", [](TInInvoiceData& d) { d.Settings.NacAltGrControl = 1; d.Settings.NacAltGrControlOsnIn = QStringLiteral("01"); },
         QStringLiteral("Не произведена расценка по альт.группам и фикс.ценам.")},
        // Off by default: the same rows pass.
        {"warnings off", [&](TInInvoiceData& d) { row("PRICE_OUT", 0)(d); row("ID_BS", 3)(d); row("PRICE_REGISTRY", 5)(d); }, QString()},
        {"price warnings disabled", [&](TInInvoiceData& d) { d.DisablePriceWarnings = true; d.Settings.ConfirmPriceReg = true; row("PRICE_REGISTRY", 5)(d); }, QString()},
    };
    // Check is run for every case without a save, so the tables must be the same at the end, after
    // refusals and passes alike.
    const QString before = Checksum(base.db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Doc();
        BeginNew(*d, books);
        AddRow(*d, books.Goods, 1, QStringLiteral("C1"));
        AddRow(*d, books.Goods, 2, QStringLiteral("C2"));
        c.setup(*d);
        // A passed check counts as an empty text, so one comparison serves both kinds of case; an
        // unexpected refusal shows its message.
        EXPECT_EQ(c.refusal, d->Check() ? QString() : d->MSGResult);
    }
    EXPECT_EQ(before, Checksum(base.db()));
    // Questions answered yes let the save through.
    auto d = Doc();
    BeginNew(*d, books);
    // With dialogs allowed, a doubtful invoice is put to Confirm as a question instead of being
    // refused.
    d->NoDialog = false;
    QStringList asked;
    d->Confirm = [&asked](const QString& q) { asked << q; return true; };
    d->Settings.ConfirmNullPrices = true;
    AddRow(*d, books.Goods, 1, QStringLiteral("Y1"));
    row("PRICE_OUT", 0)(*d);
    row("BALANCE_FUTURE", -2)(*d);
    EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The order matters: balances are asked about before prices. The questions are also longer
    // than the refusals: one adds "Вы хотите продолжить?", the other the number of rows.
    EXPECT_EQ((QStringList{QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?"),
                           QStringLiteral("Некоторые товары имеют нулевую отпускную цену. Позиций: 1")}),
              asked);
}

TEST_F(InInvoiceDataTest, TheImportLockKeepsOutASecondAttachmentUntilTheSave)
{
    const QString name = TInInvoiceData::ImportLockName(77);
    EXPECT_EQ(QStringLiteral("LockImportInvoice_77"), name);
    // A separate connection stands for the other attachment; the lock has to be seen from there.
    auto other = base.connect();
    TDMLocks second(other.get());
    auto d = Doc();
    // Locking needs the id of the imported invoice, from which the lock's name is made; with none
    // set it must throw and not lock a name for 0.
    try {
        d->LockImportInvoice();
        FAIL() << "locked without an imported invoice";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не указан ID импортируемой накладной"), e.message());
    }
    BeginNew(*d, books);
    d->Header.IdImportInvoice = 77;
    AddRow(*d, books.Goods, 1, QStringLiteral("I1"));
    // Taken long before the save, so that nobody else imports the same invoice while this one is
    // being edited.
    d->LockImportInvoice();
    EXPECT_FALSE(second.LockParam(name));
    // The rival goes through the document class on a module of its own, so the message the user
    // would get is checked as well as the bare lock.
    TDM dm2{QCoreApplication::instance()};
    OpenModule(dm2, base.path());
    TInInvoiceData rival(&dm2);
    rival.Header.IdImportInvoice = 77;
    try {
        rival.LockImportInvoice();
        FAIL() << "locked twice";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Импортируемая накладная с ID :77 уже заблокирована другой процедурой импорта"), e.message());
    }
    // A refused save keeps the lock; a good one releases it.
    d->Header.IdOrgs = 0;
    EXPECT_FALSE(d->SaveInvoice());
    EXPECT_FALSE(second.LockParam(name));
    d->Header.IdOrgs = books.Org;
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // Getting the lock from the second connection is the proof that the save released it; it is
    // then given back.
    EXPECT_TRUE(second.LockParam(name));
    second.UnLockparam(name, true);
}

// Two workstations on one invoice: a save during another's is refused at once and keeps its
// edits; a save from a copy read before another's commit is refused; no update is lost.
TEST_F(InInvoiceDataTest, TwoWorkstationsNeverLoseAnUpdate)
{
    const qint64 id = Stored(2);
    TDM dm2{QCoreApplication::instance()};
    OpenModule(dm2, base.path());
    // Both documents load the same state before either saves, so whichever commits first makes the
    // other's copy stale.
    TInInvoiceData a(&dm), b(&dm2);
    a.Load(id);
    b.Load(id);
    a.NoDialog = b.NoDialog = true;
    // The two change different header fields, so that the end of the test can show both changes
    // standing side by side.
    a.Header.InfoOrg = QStringLiteral("от A");
    b.Header.InfoStorage = QStringLiteral("от B");
    AddRow(b, books.Goods, 9, QStringLiteral("B1"));

    bool bRefused = false;
    // -1 means B has not tried yet; the handler also uses it to run B's save once only.
    qint64 bElapsed = -1;
    // The handler runs inside A's save, on the same thread, with A's work not yet committed. B
    // must therefore be refused without waiting: A cannot go on until the handler returns, so a B
    // waiting for A would never end.
    QObject::connect(&a, &TInInvoiceData::stage, &a, [&](const QString& s) {
        if (s != QStringLiteral("Товар документа - сбор данных") || bElapsed >= 0)
            return;
        QElapsedTimer clock;
        clock.start();
        bRefused = !b.SaveInvoice();
        bElapsed = clock.elapsed();
    });
    ASSERT_TRUE(a.SaveInvoice()) << a.MSGResult.toStdString();
    // Stays false if the stage never came, so this also shows that B's attempt was really made.
    EXPECT_TRUE(bRefused);
    EXPECT_LT(bElapsed, 2000);
    EXPECT_EQ(3, b.TaThis()->RecordCount());
    EXPECT_EQ(QStringLiteral("от B"), b.Header.InfoStorage);

    // B still holds the copy it read before A's commit.
    EXPECT_FALSE(b.SaveInvoice());
    EXPECT_EQ(QStringLiteral("Документ изменен другим пользователем. Откройте его заново."), b.MSGResult);
    EXPECT_EQ(3, b.TaThis()->RecordCount());
    // B's third row must not have reached the database; it lives on in B's document, which still
    // has 3 rows.
    EXPECT_EQ(2, Value(QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {id}));

    // Reopened, B's edit goes in beside A's; A's own next save is the stale one now.
    b.Load(id);
    b.Header.InfoStorage = QStringLiteral("от B");
    ASSERT_TRUE(b.SaveInvoice()) << b.MSGResult.toStdString();
    // A has not reloaded since its own commit, and B has committed after it, so the roles are now
    // reversed.
    EXPECT_FALSE(a.SaveInvoice());
    const auto h = SelectRows(base.db(), QStringLiteral("select info_org, info_storage from in_invoices where id = %1").arg(id));
    EXPECT_EQ(QStringLiteral("от A"), h[0][0].toString());
    EXPECT_EQ(QStringLiteral("от B"), h[0][1].toString());
    // A save right after one's own is not stale.
    ASSERT_TRUE(b.SaveInvoice()) << b.MSGResult.toStdString();
}

// A stop pressed in the save's wait window rolls the save back; the next save writes it whole.
TEST_F(InInvoiceDataTest, AStopInTheWaitWindowRollsTheSaveBack)
{
    const qint64 stored = Stored(1);
    auto d = Doc();
    d->Load(stored);
    d->NoDialog = true;
    AddRow(*d, books.Goods, 4, QStringLiteral("N1"));
    QStringList stages;
    // Presses stop in the middle of the save: on the stage that writes rows and cards, it marks
    // the open wait windows as stopped. The header stage has already passed by then, so there is a
    // save in progress to roll back.
    QObject::connect(d.get(), &TInInvoiceData::stage, [&](const QString& Text) {
        stages << Text;
        if (Text == QStringLiteral("Товар документа: измененные и добавленные строки и карточки"))
            for (IWaitWindow* w : WaitWindows())
                if (auto* wait = dynamic_cast<TMyWait*>(w))
                    wait->SetStopped(true);
    });
    const QString before = Checksum(base.db());
    EXPECT_FALSE(d->SaveInvoice());
    // A stop ends like any other refusal: false and a text in MSGResult, with no exception for the
    // caller.
    EXPECT_EQ(d->MSGResult, QStringLiteral("Остановлено пользователем"));
    EXPECT_EQ(before, Checksum(base.db()));
    EXPECT_EQ(stages.first(), QStringLiteral("Шапка документа"));
    // Without this the handler would stop the next save at the same stage.
    QObject::disconnect(d.get(), &TInInvoiceData::stage, nullptr, nullptr);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The stored row and the added one, 1 + 1 = 2: the edit outlived the stopped save.
    EXPECT_EQ(2, Value(QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {stored}));
    // Neither the stopped save nor the finished one may leave its wait window registered.
    EXPECT_TRUE(WaitWindows().isEmpty());
}

// With "CheckBarcodesInPBAfterSaveInvoice" a new invoice's barcodes go to the producers' barcode
// book after the commit; a stored invoice, a return and the setting off write none.
TEST_F(InInvoiceDataTest, ProducersBarcodesAfterTheSaveOfANewInvoice)
{
    // A basis of another invoice type, which makes the document a return; the fourth case puts its
    // id in place of the seeded one.
    const qint64 back = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('03', 'Возврат', 2) "
                                                  "returning id"), {}, &base.db()).toLongLong();
    // The first case is the only one that may add a barcode. Each of the others changes one
    // condition, so a wrong count points at the condition that was ignored.
    const struct { const char* name; bool setting; bool stored; bool isReturn; int added; } cases[] = {
        {"new", true, false, false, 1},
        {"setting off", false, false, false, 0},
        {"stored", true, true, false, 0},
        {"return", true, false, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Gives 13 digits with the case number at the end, 4600000000101 for the first. A
        // different barcode for each case keeps a record made by one from being counted in
        // another.
        const QString barcode = QStringLiteral("46000000001%1").arg(++n, 2, 10, QLatin1Char('0'));
        auto d = Doc();
        if (c.stored)
            d->Load(Stored(1));
        else {
            BeginNew(*d, books, QString::number(100 + n));
            if (c.isReturn)
                d->Header.IdDocReasons = back;
            AddRow(*d, books.Goods, 1, QStringLiteral("B%1").arg(n));
        }
        d->Settings.CheckBarcodesInPB = c.setting;
        TClientDataSet* t = d->TaThis();
        // The invoice has one row whether it was loaded or new, so Last reaches the row to change
        // in both.
        t->Last();
        t->Edit();
        t->FieldByName(QStringLiteral("BARCODE"))->SetValue(barcode);
        t->Post();
        ASSERT_TRUE(d->SaveInvoice()) << c.name << ": " << d->MSGResult.toStdString();
        // Goods and barcode are checked together: the barcode must be entered for the goods of the
        // row that carried it.
        EXPECT_EQ(c.added, Value(QStringLiteral("select count(*) from producers_barcodes where barcode = ? and id_goods = ?"),
                                 {barcode, books.Goods})) << c.name;
    }
}
