// The sales journal window offscreen: the load into a temporary dBASE table, its totals, its files
// on reload and close, the rejected-series scan, rows into the report and the hand-over of a sold
// row to a waiting window.
#include "journals/tests/OutJournalGoodsFixture.h"

#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "core/kmRationalUnit.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "journals/OutJournalGoodsBadSeries.h"
#include "journals/OutJournalGoodsForm.h"
#include "platform/tables/DbfOnDemandStorage.h"
#include "journals/OutJournalGoodsReturn.h"
#include "journals/QueryBadSRepUnit.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// A return window waiting for a sold row.
class TTestReturnForm : public TForm, public IInterfaceOutJournalGoodsRowDestination
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOutJournalGoodsRowDestination)
public:
    // Says opened even before the window is shown, so a search that passes this window over must
    // be going by its visibility.
    bool IsOpened() override { return true; }
    void ShowForm() override { ++shown; }
    // Quantity comes as a changeable reference but is only copied here, so the caller's value
    // stays as it was.
    void SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity) override
    {
        rowId = ID;
        quantity = Quantity;
    }
    // Zero means that nothing was handed over; tests set it back to 0 before a step that must hand
    // over nothing.
    qint64 rowId = 0;
    TRational quantity;
    int shown = 0;
};

// Answers the quantity dialog with a fixed quantity and records what it was offered.
class TTestQuantity : public IOutJournalQuantityDialog
{
public:
    // The answer is returned as it is, even above Max, so any capping a test sees was done by the
    // journal.
    TRational GetQuantityRational(const TRational& Initial, const TRational& Max, bool AllowZero) override
    {
        initial = Initial;
        max = Max;
        allowZero = AllowZero;
        return answer;
    }
    TRational answer, initial, max;
    // Starts as true so that a later false can only have come from a call.
    bool allowZero = true;
};

// Stands in for the report and gathers the rows of successive calls; a test that compares one
// call's rows clears the list first.
class TTestReportWriter : public IBadSeriesReportWriter
{
public:
    void AddBadSeriesReportRows(const QList<TBadSeriesReportRow>& Rows) override { rows << Rows; }
    QList<TBadSeriesReportRow> rows;
};

// Walks the rows the table's filter lets through, in table order. The cursor is left at the end,
// so callers move it with First or Locate before they read a field.
QList<qint64> tableIds(TDataSet* t)
{
    QList<qint64> ids;
    for (t->First(); !t->Eof(); t->Next())
        ids << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    return ids;
}

// Loads all of March 2024 in chronological order and waits for the result. The ASSERT macros need
// a void function and leave only this one: on a failure the calling test is marked as failed but
// goes on.
void openAll(TOutJournalGoodsForm& form)
{
    form.EditMinDate->setDate(QDate(2024, 3, 1));
    form.EditMaxDate->setDate(QDate(2024, 3, 31));
    form.EditOrder->setCurrentIndex(7);
    form.Open();
    // Open returns while the load is still running, and its end is noticed only when events are
    // processed, hence the pumping with a time limit.
    ASSERT_TRUE(PumpUntil([&form] { return !form.Loading(); }, 30000));
    ASSERT_TRUE(form.Table() && form.Table()->Active());
    // The result is read from its file as it is needed, not held whole.
    ASSERT_NE(nullptr, dynamic_cast<const TDbfOnDemandStorage*>(form.Table()->Storage()));
}

} // namespace

// Follows one window through a load, a reload in reverse order and its deletion, and checks at
// each stage which table file is on disk.
TEST_F(OutJournalGoodsTest, LoadShowsRowsAndTotalsAndItsFilesGoOnReloadAndClose)
{
    // On the heap, so that the test can delete the window and then look for its file.
    auto* form = new TOutJournalGoodsForm;
    form->resize(1200, 700);
    form->show();
    openAll(*form);
    EXPECT_EQ(tableIds(form->Table()), (QList<qint64>{301, 302, 303, 304}));
    // openAll never touches the pager, so the change of page comes from the load itself.
    EXPECT_EQ(form->Pager->currentIndex(), 1);
    // 30 + 12.5 + 120 + 75 sold; 7 × 10 + 0.5 × 20 + 3 × 30 supplier's; 7 × 12 + 0.5 × 22 + 3 × 33 incoming.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabSumma"))->text(), FormatFloat(QStringLiteral(",0.00"), 237.5));
    // Rows 301 and 304 share card 101, which gives 2 + 5 = 7 packs at its price; row 302 is the
    // half pack. So 70 + 10 + 90 = 170 here, and 84 + 11 + 99 = 194 for the incoming prices.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabInpSumma"))->text(), FormatFloat(QStringLiteral(",0.00"), 170));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("LabInpLastSumma"))->text(), FormatFloat(QStringLiteral(",0.00"), 194));
    // tableIds left the cursor past the last row, so it has to go back to row 301 before its
    // fields are read.
    form->Table()->First();
    EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString(), QStringLiteral("2"));
    EXPECT_NE(form->Table()->FindField(QStringLiteral("MAXPRICE_OUT_REG")), nullptr);
    // A picture is saved only when the environment names a folder; otherwise this step is skipped,
    // and a failed save does not fail the test.
    const QString shots = qEnvironmentVariable("OST_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        form->resize(1200, 700);
        PumpEvents(200);
        form->grab().save(shots + QStringLiteral("/j42b-sales-journal.png"));
    }

    // The name is copied now because the reload replaces the table; afterwards the old file can
    // only be found by this copy.
    const QString first = form->Table()->FullFileName();
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(first.startsWith(appFolder.path())) << first.toStdString();
    // Index 8 is the same chronology backwards, so the reversed ids prove that the data was really
    // loaded again.
    form->EditOrder->setCurrentIndex(8);
    form->Open();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(tableIds(form->Table()), (QList<qint64>{304, 303, 302, 301}));
    const QString second = form->Table()->FullFileName();
    ASSERT_TRUE(QFileInfo::exists(second));
    EXPECT_NE(first, second);
    delete form;
    EXPECT_FALSE(QFileInfo::exists(second));
}

// The load outlives its window here, so the file it was writing has to be removed without the
// window's help.
TEST_F(OutJournalGoodsTest, AWindowClosedWhileLoadingLeavesNoTableBehind)
{
    const auto tables = [] {
        return QDir(GetLocalTempDir()).entryList({QStringLiteral("OSTTEMP*")}, QDir::Files);
    };
    // Comparing with the list taken beforehand, not with an empty one, keeps the check independent
    // of files that were there already.
    const QStringList before = tables();
    auto* form = new TOutJournalGoodsForm;
    form->EditOrder->setCurrentIndex(7);
    form->Open();
    // No events have been processed since Open, so the load must still be running; were it
    // finished, the deletion below would test nothing.
    ASSERT_TRUE(form->Loading());
    delete form;
    // The file may go only some time after the window does, so the folder is polled until it looks
    // as it did before.
    ASSERT_TRUE(PumpUntil([&] { return tables() == before; }, 30000)) << tables().join(u' ').toStdString();
    // Gives late events of the ended load a chance to arrive while the test still runs, so that
    // one reaching for the deleted window would show up here.
    PumpEvents(100);
}

// A good load comes first, so the test also shows that a refused reload drops the old table and
// its file instead of leaving stale rows on screen.
TEST_F(OutJournalGoodsTest, AnInvalidTimeLeavesTheGridEmptyAndTheControlsUsable)
{
    TOutJournalGoodsForm form;
    openAll(form);
    const QString before = form.Table()->FullFileName();
    form.CheckMinTime->setChecked(true);
    form.EditMinTime->setText(QStringLiteral("29:99"));
    form.Open();
    // Checked without pumping: the time is refused while the query is being built, before any load
    // starts.
    EXPECT_FALSE(form.Loading());
    EXPECT_EQ(form.Table(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(before));
    EXPECT_TRUE(form.EditOrder->isEnabled());
    // Compares a whole notice, header and message together, so a change of either text fails here.
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка при генерации запроса по журналу продаж|"
                                                  "Указано уточняющее минимальное время в недопустимом формате")));
}

TEST_F(OutJournalGoodsTest, HandOverOffersWhatEarlierReturnsLeft)
{
    // Row 304 sold 5; an earlier return took 3 back.
    exec("insert into in_invoices (id, date_doc, id_storage) values (82, '2024-03-04', 11)");
    // Goods 71 come back as 3 whole packs, so of the 5 sold 5 - 3 = 2 are left to return.
    exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr) values (94, 82, 71, 3, 1)");
    // This link alone makes the incoming row a return of sold row 304.
    exec("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (94, 304)");
    TOutJournalGoodsForm form;
    openAll(form);
    TTestQuantity quantity;
    // Puts the fake dialog in place of the real one for the length of the test; it is declared
    // after quantity, so it is gone before the object it points to.
    const TRegistration<IOutJournalQuantityDialog> dialog(&quantity);

    // No destination window has been created yet, so the action can only report that it found
    // none.
    form.ActionEnterExecute();
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("|Не найдена форма, в которую можно поместить данные из журнала продаж")))
        << notices().join(u'\n').toStdString();

    // A window not shown (one the user closed) takes nothing; the one shown takes the rows.
    TTestReturnForm destination;
    EXPECT_EQ(FindOutJournalRowDestination(), nullptr);
    // IsOpened was true before this call as well; being shown is what makes the window a
    // destination.
    destination.show();
    ASSERT_EQ(FindOutJournalRowDestination(), &destination);
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 304));
    quantity.answer = TRational(9, 1);  // more than is left: capped
    form.ActionEnterExecute();
    // The amount left is both the suggestion and the limit, and the answer of 9 is cut down to it
    // before the hand-over.
    EXPECT_EQ(quantity.initial, TRational(2, 1));
    EXPECT_EQ(quantity.max, TRational(2, 1));
    EXPECT_FALSE(quantity.allowZero);
    EXPECT_EQ(destination.rowId, 304);
    EXPECT_EQ(destination.quantity, TRational(2, 1));

    // Clears the mark of the previous hand-over, so a 0 after the action means that nothing was
    // passed on.
    destination.rowId = 0;
    quantity.answer = TRational(0, 1);  // cancelled
    form.ActionEnterExecute();
    EXPECT_EQ(destination.rowId, 0);

    // A row returned in full is not offered.
    exec("update in_invoices_rows set quantity = 5 where id = 94");
    // A zero that survives the action shows that no amount was offered, and the answer of 1 would
    // be handed over if the dialog were asked. The table is not reloaded after the update, so
    // returns are counted at the moment of the hand-over.
    quantity.initial = TRational(0, 1);
    quantity.answer = TRational(1, 1);
    form.ActionEnterExecute();
    EXPECT_EQ(destination.rowId, 0);
    EXPECT_EQ(quantity.initial, TRational(0, 1));

    // Half of a divisible row, untouched by returns, is offered whole.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 302));
    // The row holds quantity 1 over 2, that is half a pack, and stays an exact fraction all the
    // way to the destination.
    quantity.answer = TRational(1, 2);
    form.ActionEnterExecute();
    EXPECT_EQ(quantity.max, TRational(1, 2));
    EXPECT_EQ(destination.rowId, 302);
    form.ActionReturnExecute();
    // Exactly one call: the hand-overs above did not bring the window forward, only the return
    // action did.
    EXPECT_EQ(destination.shown, 1);
}

// The rejected series matches card 101 in goods, producer and series. That card stands behind rows
// 301 and 304, so the counts show that the scan works by card and not by row.
TEST_F(OutJournalGoodsTest, ScanQueriesEachCardOnceAndCountsItsChanges)
{
    exec("insert into bad_s_letters (id, name, date_doc, date_reg) values (601, 'Письмо 1', '2024-01-10', '2024-01-12')");
    exec("insert into bad_series (id, id_bad_s_letters, name, seria, id_goods, id_producers) values "
         "(611, 601, 'Аспирин', 'AB-12', 71, 61)");
    TOutJournalGoodsForm form;
    openAll(form);
    const TOutJournalScanResult r = ScanOutJournalBadSeries(&db(), form.Table());
    EXPECT_EQ(r.CardsQueried, 3);  // four rows, three cards
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Changed, 0);
    EXPECT_EQ(r.Deleted, 0);
    ASSERT_EQ(r.ByType.size(), 1);
    EXPECT_EQ(r.ByType.first(), 1);
    // Read from the database, since the scan stores its finding there as well as in the loaded
    // table.
    EXPECT_EQ(value(QStringLiteral("select id_bad_series from cards_bs where id_cards = 101")).toLongLong(), 611);
    // The row is looked at without a reload: the scan writes the rejection into the open table
    // itself.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 301));
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt(), 611);
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("NAME_BSL"))->AsString(), QStringLiteral("Письмо 1"));
    const QStringList summary = r.Summary(OutJournalBadSeriesTypes(&db())).split(QStringLiteral("\r\n"));
    // One line for the single type found and one with the totals of changes.
    ASSERT_EQ(summary.size(), 2);
    // Only the end is compared, because the line begins with the type's name, which comes from the
    // database.
    EXPECT_TRUE(summary[0].endsWith(QStringLiteral(", Всего : 1 позиций.")));
    EXPECT_EQ(summary[1], QStringLiteral("Добавлено: 1, Изменено: 0 Удалено: 0"));

    // The series repealed: the next scan deletes the card's entry.
    exec("delete from bad_series");
    const TOutJournalScanResult again = ScanOutJournalBadSeries(&db(), form.Table());
    // All three cards are queried again; a card scanned before is not skipped, otherwise its
    // repeal would go unnoticed.
    EXPECT_EQ(again.CardsQueried, 3);
    EXPECT_EQ(again.Deleted, 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from cards_bs")).toInt(), 0);
}

// Goes through the two filters in turn, by rejection type and then by selected rows, with the
// first switched off before the second is tried.
TEST_F(OutJournalGoodsTest, TheTableFiltersByRejectionTypeAndBySelection)
{
    exec("insert into bad_s_letters (id, name, date_doc) values (601, 'Письмо 1', '2024-01-10')");
    exec("insert into bad_series (id, id_bad_s_letters, name, seria, id_goods, id_producers) values "
         "(611, 601, 'Аспирин', 'AB-12', 71, 61)");
    // The finding is written directly, without a scan, so the load has to pick it up from here.
    exec("insert into cards_bs (id_cards, id_bad_series, bs_type, bs_typename) values (101, 611, 1, 'тип 1')");
    TOutJournalGoodsForm form;
    openAll(form);
    ASSERT_FALSE(form.BadSeriaItems.isEmpty());
    // Triggering a checkable action flips it first: set on here, off after the first trigger, on
    // again after the second, and that last one checks the type items.
    form.NFilterAll->setChecked(true);
    form.NFilterAll->trigger();  // an auto-check item: the trigger unchecks it
    form.NFilterAll->trigger();
    EXPECT_TRUE(form.BadSeriaItems.first()->isChecked());
    // Both rows of card 101 stay. Rows without a rejection are hidden even with all the types
    // checked.
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{301, 304}));
    // Unchecking one type also unchecks the item for all of them.
    form.BadSeriaItems.first()->trigger();
    EXPECT_FALSE(form.NFilterAll->isChecked());
    form.NFilterAll->setChecked(false);
    for (QAction* item : form.BadSeriaItems)
        item->setChecked(false);
    // setChecked does not emit triggered, so the filter is applied by an explicit call after the
    // items are changed from code.
    form.ApplyTableFilter();
    // The selection is keyed by the row's id as text, not by its place in the grid.
    form.Selection()->SetIsSelected(QStringLiteral("303"), true);
    form.NFilterSelected->setChecked(true);
    form.ApplyTableFilter();
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{303}));
    // Selects the rows the filter hides too: only 303 was visible, yet all four are shown
    // afterwards with the filter still on.
    form.NSelAllPosClick(TSelectionType::stAll);
    EXPECT_TRUE(form.NFilterSelected->isChecked());
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{301, 302, 303, 304}));
}

// Choice 1 takes the current row, 2 the rows whose ids are passed in and 3 the whole table.
TEST_F(OutJournalGoodsTest, ReportRowsFollowTheChoice)
{
    // Gives card 101 a supplier before the load, so that IdOrgs in the report has a value to be
    // checked.
    exec("update cards set id_orgs = 23 where id = 101");
    TOutJournalGoodsForm form;
    openAll(form);
    TTestReportWriter writer;
    form.Selection()->SetIsSelected(QStringLiteral("302"), true);
    form.Selection()->SetIsSelected(QStringLiteral("303"), true);
    const QSet<qint64> selected{302, 303};
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 301));
    // Expected goods in table order; goods 71 come twice under choice 3 because rows 301 and 304
    // both sold them.
    const struct
    {
        int choice;
        QList<qint64> goods;
    } cases[] = {{1, {71}}, {2, {72, 73}}, {3, {71, 72, 73, 71}}};
    for (const auto& c : cases) {
        // The writer adds to its list, so without this the rows of the previous choice would be
        // counted again.
        writer.rows.clear();
        OutJournalRowsToBadSeriesReport(form.Table(), c.choice, selected, QStringLiteral("проверка"), &writer);
        QList<qint64> goods;
        for (const TBadSeriesReportRow& r : writer.rows)
            goods << r.IdGoods;
        EXPECT_EQ(goods, c.goods) << c.choice;
    }
    // Choice 3 ran last, so the first row is sale 301 with 2 packs of card 101.
    const TBadSeriesReportRow& first = writer.rows.first();
    EXPECT_EQ(first.QuantityOut, TRational(2, 1));
    EXPECT_EQ(first.Seria, QStringLiteral("AB-12"));
    EXPECT_EQ(first.IdOrgs, 23);
    EXPECT_EQ(first.IdProducers, 61);
    EXPECT_EQ(first.Comment, QStringLiteral("проверка"));
    // The walk over the table puts the cursor back on the row the user was on.
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 301);
}

// Three dialogs in a row: refused, accepted with a choice and a comment, then only looked at.
TEST_F(OutJournalGoodsTest, ReportDialogAnswersAreKeptForTheNextTime)
{
    TOutJournalGoodsForm form;
    openAll(form);
    TTestReportWriter writer;
    const TRegistration<IBadSeriesReportWriter> registration(&writer);
    bool offeredAgain = false;
    // One answer for each dialog, used in order; the casts below are unchecked, so the order must
    // match the dialogs that open.
    TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); },
                           [](QDialog* d) {
                               auto* f = static_cast<TQueryBadSRepForm*>(d);
                               f->RadioAll->setChecked(true);
                               f->EditComments->setText(QStringLiteral("партия"));
                               return int(QDialog::Accepted);
                           },
                           [&offeredAgain](QDialog* d) {
                               auto* f = static_cast<TQueryBadSRepForm*>(d);
                               offeredAgain = f->RadioAll->isChecked() && f->EditComments->text() == QStringLiteral("партия");
                               return int(QDialog::Rejected);
                           }});
    form.N9Click();
    EXPECT_TRUE(writer.rows.isEmpty());
    // A refused dialog must leave the remembered choice as it was.
    EXPECT_EQ(form.bsCheckRec, 0);
    form.N9Click();
    EXPECT_EQ(writer.rows.size(), 4);
    // 3 is the same number that means all rows in OutJournalRowsToBadSeriesReport.
    EXPECT_EQ(form.bsCheckRec, 3);
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("|Операция завершена")));
    form.N9Click();
    EXPECT_TRUE(offeredAgain);
    // Still the four rows of the accepted dialog: the last one was refused and added nothing.
    EXPECT_EQ(writer.rows.size(), 4);
}

TEST_F(OutJournalGoodsTest, TypingSearchesByGoodsNameOnlyInItsColumn)
{
    TOutJournalGoodsForm form;
    openAll(form);
    TDataSet* t = form.Table();
    t->First();
    // In another column the key is not taken, as the false result tells, and the cursor stays on
    // row 301.
    form.Grid->SetSelectedIndex(0);  // the code column
    EXPECT_FALSE(form.SearchKey(QStringLiteral("Й")));
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 301);
    form.Grid->SetSelectedIndex(5);  // NAME_GOODS
    // Case does not matter: the small letter finds the goods whose name starts with the capital
    // one.
    EXPECT_TRUE(form.SearchKey(QStringLiteral("й")));
    EXPECT_TRUE(form.SearchKey(QStringLiteral("о")));
    EXPECT_EQ(form.ThSearchBuffer(), QStringLiteral("йо"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 303);
    // This key is refused and also empties the buffer. Otherwise the next letter would be added to
    // the two already typed and find nothing.
    EXPECT_FALSE(form.SearchKey(QStringLiteral("*")));
    EXPECT_TRUE(form.ThSearchBuffer().isEmpty());
    EXPECT_TRUE(form.SearchKey(QStringLiteral("Б")));
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 302);
}

TEST_F(OutJournalGoodsTest, AUserWithoutTheRightSeesOnlyHisOwnSales)
{
    // Identity and refused right are set before the window is created, because its constructor
    // already decides whether the user edit is enabled.
    user->ID = 42;
    user->Refused << QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS");
    TOutJournalGoodsForm form;
    EXPECT_FALSE(form.EditUser->isEnabled());
    openAll(form);
    // User 42 is on invoice 202 only, and its single row is 303.
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{303}));
}

TEST_F(OutJournalGoodsTest, ThePeriodDialogSetsBothDatesAndLoads)
{
    TOutJournalGoodsForm form;
    openAll(form);
    TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); },
                           [](QDialog* d) {
                               auto* f = static_cast<TQueryDateIntervalForm*>(d);
                               f->StartEdit->setDate(QDate(2024, 3, 2));
                               f->EndEdit->setDate(QDate(2024, 3, 2));
                               return int(QDialog::Accepted);
                           }});
    form.N3Click();
    // After a refusal no load is started and the dates stay as openAll set them.
    EXPECT_FALSE(form.Loading());
    EXPECT_EQ(form.EditMinDate->date(), QDate(2024, 3, 1));
    form.N3Click();
    ASSERT_TRUE(PumpUntil([&form] { return !form.Loading(); }, 30000));
    EXPECT_EQ(form.EditMaxDate->date(), QDate(2024, 3, 2));
    // Only invoice 202 falls on 2 March, so both ends of the period count as inside it.
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{303}));
}

TEST_F(OutJournalGoodsTest, TheStorageEditAndItsTreeFollowEachOther)
{
    // Marks the organisations as storages before the window is created, since its tree is used
    // straight after.
    exec("update orgs set is_storage = 1 where id in (11, 12)");
    TOutJournalGoodsForm form;
    ASSERT_NE(form.StoragesHelper, nullptr);
    GetElement(form.EditStorage)->SetID(QStringLiteral("12"));
    EXPECT_EQ(form.StoragesHelper->GetCheckedIDsArr(), (QList<qint64>{12}));
    form.StoragesHelper->SetChecked(11, Qt::Checked);
    // The check was set from code, so the tree's handler is called by hand, as a click would do.
    form.ListStorages->OnChecked(form.ListStorages, nullptr);
    // With two storages checked no single id fits the edit, so it is emptied; once one is left,
    // the edit shows it again.
    EXPECT_TRUE(GetElement(form.EditStorage)->ID().isEmpty());
    form.StoragesHelper->SetChecked(12, Qt::Unchecked);
    form.ListStorages->OnChecked(form.ListStorages, nullptr);
    EXPECT_EQ(GetElement(form.EditStorage)->ID(), QStringLiteral("11"));
}

TEST_F(OutJournalGoodsTest, EachGoodsGroupCategoryHasItsColumn)
{
    // The fixture does not clear these tables; links go before groups, and groups before
    // categories.
    exec("delete from goods_groups_ref");
    exec("delete from goods_groups");
    exec("delete from goods_groups_cat");
    exec("insert into goods_groups_cat (id, name) values (1, 'Формы')");
    exec("insert into goods_groups (id, id_goods_groups_cat, name) values (501, 1, 'Таблетки')");
    exec("insert into goods_groups_ref (id_goods_groups, id_goods) values (501, 72)");
    TOutJournalGoodsForm form;
    int at = -1;
    for (int i = 0; i < form.Grid->Columns().Count(); ++i)
        if (form.Grid->Columns()[i]->FieldName() == QStringLiteral("GOODS_GROUPS_CODE"))
            at = i;
    // Must hold before the next line, which uses the index to look at the column just after it.
    ASSERT_GE(at, 0);
    // The category's id forms the end of the field name, here 1, and the column is there before
    // anything is loaded.
    EXPECT_EQ(form.Grid->Columns()[at + 1]->FieldName(), QStringLiteral("GOODS_GROUPS_1"));
    openAll(form);
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 302));
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("GOODS_GROUPS_1"))->AsString(), QStringLiteral("Таблетки"));
}

TEST_F(OutJournalGoodsTest, OnlyTheWorkstationsStorageWhenSoSet)
{
    // Set before the window is created, as its constructor locks the storage controls. TearDown
    // frees these settings again.
    AppIniFile().SetUseOnlyCurrentStorage(true);
    AppIniFile().SetCurrentStorage(12);
    TOutJournalGoodsForm form;
    EXPECT_FALSE(form.EditStorage->isEnabled());
    EXPECT_FALSE(form.ListStorages->isEnabled());
    openAll(form);
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{303}));
}

TEST_F(OutJournalGoodsTest, AnEmptyMinimumDateMovesToTheEarliestVisibleDate)
{
    // The text is day first: it is read as 2 March, as the date checked below shows.
    TUIBDBIniFile(&db(), QStringLiteral("INI"))
        .WriteString(QStringLiteral("common"), QStringLiteral("mindateseedoc"), QStringLiteral("02.03.2024"));
    TOutJournalGoodsForm form;
    // 30 December 1899 is the zero date and stands for an empty edit. openAll is not used here,
    // since it would fill in both dates.
    form.EditMinDate->setDate(QDate(1899, 12, 30));
    form.EditMaxDate->setDate(QDate(1899, 12, 30));
    form.EditOrder->setCurrentIndex(7);
    form.Open();
    ASSERT_TRUE(PumpUntil([&form] { return !form.Loading(); }, 30000));
    EXPECT_EQ(form.EditMinDate->date(), QDate(2024, 3, 2));
    // Row 304 of 3 March is there as well, so the empty maximum date sets no upper limit.
    EXPECT_EQ(tableIds(form.Table()), (QList<qint64>{303, 304}));
}

// The text is compared at its start and end only; the date between them is left out, so its format
// does not matter here. Id 0 means no contract and empties the edit.
TEST_F(OutJournalGoodsTest, TheChosenContractIsShownWithItsComment)
{
    exec("insert into out_orgs_contracts (id, id_orgs, number_doc, date_doc, comments) values "
         "(701, 21, 'Д-7', '2024-01-15', 'годовой')");
    TOutJournalGoodsForm form;
    form.SetID_Contracts(701);
    EXPECT_TRUE(form.EditOutContract->text().startsWith(QStringLiteral("Дата: ")));
    EXPECT_TRUE(form.EditOutContract->text().endsWith(QStringLiteral(", Номер: Д-7 (годовой)")))
        << form.EditOutContract->text().toStdString();
    form.SetID_Contracts(0);
    EXPECT_TRUE(form.EditOutContract->text().isEmpty());
}

#include "OutJournalGoodsFormTest.moc"
