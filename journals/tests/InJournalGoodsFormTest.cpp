// The window of the journal of incoming goods offscreen: a load under its controls, the totals,
// the quarantine block switched twice, and the temporary table gone after a reload and on close.
#include "journals/tests/InJournalFixture.h"

#include "dbkit/kmDBDbf.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/InJournalGoodsForm.h"
#include "platform/tables/DbfOnDemandStorage.h"
#include "gui/kmComboEdit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QStringEncoder>
#include <QTemporaryDir>

// Drives the journal window as a user would: sets its controls, starts a load, waits for it in the
// event loop, then checks the table, the labels, the notices and the database. Most tests load
// through openAndWait and read the row ids with ids, which moves the table's cursor, so a test
// that needs a certain row has to locate it again. The tests share the fixture's stored rows, and
// those that link cards to rejected series delete the links at their end. Notices pile up within a
// test until CloseHints is called.
class InJournalGoodsFormTest : public InJournalTest
{
protected:
    static void openAndWait(TInJournalGoodsForm* form)
    {
        // Open only starts the load; it ends while events are being pumped, so waiting without
        // them would not work.
        form->Open();
        // A failed ASSERT leaves only this helper and the caller goes on, so a test must check the
        // table itself before using it.
        ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 60000));
    }
    static QList<qint64> ids(TDbf* table)
    {
        QList<qint64> list;
        // The walk leaves the cursor at the end of the table.
        for (table->First(); !table->Eof(); table->Next())
            list << table->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // Sorting makes the comparison independent of the order chosen for the load.
        std::sort(list.begin(), list.end());
        return list;
    }
};

TEST_F(InJournalGoodsFormTest, LoadsTotalsQuarantineAndTemporaryFiles)
{
    // The form is on the heap because its deletion, checked at the end, is part of the test.
    auto* form = new TInJournalGoodsForm;
    form->EditMinDate->setDate(QDate(2026, 3, 1));
    form->EditMaxDate->setDate(QDate(2026, 3, 31));
    form->EditOrder->setCurrentIndex(0);
    openAndWait(form);
    // The pointer is tested before Active, and on failure the notices on screen are printed with
    // the message.
    ASSERT_TRUE(form->Table() && form->Table()->Active()) << notices().join(u'\n').toStdString();
    ASSERT_NE(nullptr, dynamic_cast<const TDbfOnDemandStorage*>(form->Table()->Storage()));
    EXPECT_EQ(ids(form->Table()), (QList<qint64>{2001, 2002, 2003, 2004, 2005}));
    EXPECT_EQ(form->Pager->currentWidget(), form->PageData);
    // The row sums 100 + 100 + 60 + 30 + 40 make 330. The text is built with QLocale, so the
    // separators follow the locale of the machine.
    EXPECT_EQ(form->LabInpLastSumma->text(), QLocale().toString(330.0, 'f', 2));
    // The sale sums 120 + 125 + 72 + 36 + 50 make 403.
    EXPECT_EQ(form->LabSumma->text(), QLocale().toString(403.0, 'f', 2));
    // Calculated: the mark-up of the row's own sale price over the batch's purchase price.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 2001));
    // Row 2001 sells at 12 and its card 3001 costs 9: 12 / 9 = 1.3333, a mark-up of 33.33 percent.
    EXPECT_NEAR(form->Table()->FieldByName(QStringLiteral("PERCENT"))->AsFloat(), 33.33, 0.01);
    EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("PERCENT_IN"))->AsFloat(), 100) << "no producer's price";
    // The incremental search only on the name column.
    EXPECT_FALSE(form->FormKeyPress(QStringLiteral("б")));
    // Column 6 holds the names. The same key was refused just before, with another column
    // selected.
    form->Grid->SetSelectedIndex(6);
    EXPECT_TRUE(form->FormKeyPress(QStringLiteral("б")));
    EXPECT_TRUE(form->FormKeyPress(QStringLiteral("и")));
    // The keys add up in the buffer and the cursor follows them: "би" finds "Бинт стерильный" of
    // row 2002, so case does not matter.
    EXPECT_EQ(form->ThSearchBuffer(), QStringLiteral("би"));
    EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 2002);
    // Tab is not taken as search text and also empties the buffer.
    EXPECT_FALSE(form->FormKeyPress(QStringLiteral("\t")));
    EXPECT_EQ(form->ThSearchBuffer(), QString());
    // This puts a letter back into the buffer, so that the key release below has something to
    // clear.
    form->FormKeyPress(QStringLiteral("в"));
    form->FormKeyUp(Qt::Key_Shift);
    EXPECT_EQ(form->ThSearchBuffer(), QString()) << "a key that types nothing clears the search";
    form->Grid->SetSelectedIndex(0);
    form->resize(1200, 600);
    form->show();
    // The window needs a turn of the event loop to lay itself out and paint before the picture is
    // taken.
    PumpEvents(50);
    saveShot(form, "j42c-in-journal.png");
    form->Pager->setCurrentWidget(form->PageCommon);
    PumpEvents(50);
    saveShot(form, "j42c-in-journal-filters.png");
    form->Pager->setCurrentWidget(form->PageData);

    // The code-set page narrows the next load.
    TClientDataSet* codes = TNNVariantsFrame::GetNNVarsDataset(form);
    // The pattern is in lower case while the stored codes are XY1 and XY2, so the match ignores
    // case. Goods 104 and 105 leave rows 2002 and 2005.
    codes->Append();
    codes->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("xy%"));
    codes->Post();
    // The name is taken before the reload, which replaces the table; afterwards the form can no
    // longer tell it.
    const QString firstFile = GetDBFFileName(form->Table());
    ASSERT_TRUE(QFile::exists(firstFile));
    openAndWait(form);
    EXPECT_FALSE(QFile::exists(firstFile)) << "a reload deletes the previous table";
    EXPECT_EQ(ids(form->Table()), (QList<qint64>{2002, 2005}));

    // Quarantine: set, then lifted; the cell follows without a reload.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 2002));
    {
        // One answer is scripted for each of the two questions, first to block and then to lift.
        // Answer 1 goes ahead, while answer 2, used further down, leaves the row alone.
        TScriptedQuestions yes({1, 1});
        form->ActionInInvoicesRowsBlockExecute();
        // The open table and the database are checked separately: the action has to write the
        // block and also change the cell of the loaded row.
        EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger(), 1);
        EXPECT_EQ(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 2002")).toInt(), 1);
        form->ActionInInvoicesRowsBlockExecute();
        EXPECT_EQ(yes.Asked(), (QStringList{QStringLiteral("Установить блокировку для указанного товара?"),
                                            QStringLiteral("Снять с блокировки?")}));
    }
    EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger(), 0);
    EXPECT_EQ(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 2002")).toInt(), 0);
    {
        // The row is unblocked again here, so this is the question to set a block, and declining
        // it must leave the cell at 0.
        TScriptedQuestions no({2});
        form->ActionInInvoicesRowsBlockExecute();
        EXPECT_EQ(form->Table()->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger(), 0);
    }

    // The reload made a new file, so the name is read again, and before the form is deleted.
    const QString secondFile = GetDBFFileName(form->Table());
    ASSERT_TRUE(QFile::exists(secondFile));
    delete form;
    EXPECT_FALSE(QFile::exists(secondFile)) << "closing deletes the table";
}

// Regression: the journal rounded the supplier's mark-up and the producer's mark-up to hundreds and
// the mark-up over the registry price to tens; they keep two decimals and one, as in the card file.
TEST_F(InJournalGoodsFormTest, MarkUpsKeepTheirDecimals)
{
    // Rows 2001 and 2004 share card 3001, so this one update sets the purchase, producer and
    // registry prices for all the cases below.
    exec(QStringLiteral("update cards set price = 100, nds = 10, price_first = 80, price_registry = 110 where id = 3001"));
    exec(QStringLiteral("update in_invoices_rows set price_out = 132, nds_out = 10 where id = 2001"));
    exec(QStringLiteral("update in_invoices_rows set price_out = 135, nds_out = 10 where id = 2004"));
    auto* form = new TInJournalGoodsForm;
    form->EditMinDate->setDate(QDate(2026, 3, 1));
    form->EditMaxDate->setDate(QDate(2026, 3, 31));
    openAndWait(form);
    ASSERT_TRUE(form->Table() && form->Table()->Active());
    // 100 over 80 + 10% VAT; 132 (120 without VAT) over the producer's 80; 135 over the registry's 110.
    const struct
    {
        qint64 row;
        const char* field;
        // Worked through: 100 / 88 = 1.13636 gives 13.64; 132 / 1.1 = 120 and 120 / 80 = 1.5 give
        // 50; 135 / 110 = 1.22727 gives 22.7.
        double percent;
    } cases[] = {{2001, "PERCENT_IN", 13.64}, {2001, "PERCENT_FIRST", 50}, {2004, "PERCENT_REGISTRY", 22.7}};
    for (const auto& c : cases) {
        ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), c.row));
        // The comparison is exact up to floating-point noise, so an unrounded 13.636 fails just as
        // a 14 would.
        EXPECT_DOUBLE_EQ(c.percent, form->Table()->FieldByName(QLatin1String(c.field))->AsFloat()) << c.row << c.field;
    }
    delete form;
}

TEST_F(InJournalGoodsFormTest, QuarantineOnAClosedOrEmptyTable)
{
    TInJournalGoodsForm form;
    // Nothing has been loaded yet, so the action must stop with a notice before it touches a row.
    form.ActionInInvoicesRowsBlockExecute();
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Таблица не открыта")));
    // The date is later than all the fixture's documents, the last being of 3 March 2026. The load
    // succeeds and gives an open table without rows, a case apart from no table at all.
    form.EditMinDate->setDate(QDate(2030, 1, 1));
    openAndWait(&form);
    ASSERT_TRUE(form.Table() && form.Table()->Active());
    EXPECT_TRUE(form.Table()->IsEmpty());
    form.ActionInInvoicesRowsBlockExecute();
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Таблица пуста")));
}

TEST_F(InJournalGoodsFormTest, RowsIntoTheBadSeriesReport)
{
    // The three inserts form a chain: letter 1 holds series 1, and cards_bs ties that series to
    // card 3001, the card of rows 2001 and 2004.
    exec(QStringLiteral("insert into bad_s_letters (id, name, date_doc, date_reg) values (1, 'Письмо 12', '2026-02-10', '2026-02-11')"));
    exec(QStringLiteral("insert into bad_series (id, id_bad_s_letters, seria) values (1, 1, 'S-01')"));
    exec(QStringLiteral("insert into cards_bs (id, id_cards, id_bad_series, bs_type, bs_typename) values (1, 3001, 1, 1, 'Серия')"));
    // The report is emptied first, because the checks below read it without a condition and count
    // all its rows.
    exec(QStringLiteral("delete from bad_series_report"));
    TInJournalGoodsForm form;
    // From 3 March on only document 1003 is left, with rows 2004 and 2005.
    form.EditMinDate->setDate(QDate(2026, 3, 3));
    openAndWait(&form);
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 2004));
    // A batch moved between storages: the supplier is that of its first incoming document.
    form.RowsToBadSeriesReport(1, QStringLiteral("проверка"));
    // Document 1003 names storage 21 as its organisation, yet the supplier comes out as that of
    // card 3001. The quantity is the 3 of the transfer row, not the 10 first received. The
    // letter's text carries its date_reg, 11 February, while date_doc is 10 February.
    EXPECT_EQ(FIBQueryValues(QStringLiteral("select letter, name_supplier, name_storage, seria, quantity_in, comments, "
                                            "date_doc from bad_series_report"), {}, &db()),
              (QVariantList{QStringLiteral("Письмо 12 от 11.02.26"), QStringLiteral("Поставщик Протек"),
                            QStringLiteral("Склад Север"), QStringLiteral("S-01"), 3, QStringLiteral("проверка"),
                            QDateTime(QDate(2026, 2, 10), QTime())}));
    // The current row, 2004, is selected; the filter action then works as a switch, on at its
    // first trigger and off at the next.
    form.NSelectOne->trigger();
    form.NFilterSelected->trigger();
    EXPECT_EQ(form.Table()->RecordCount(), 1) << "only the selected row passes the filter";
    form.NFilterSelected->trigger();
    EXPECT_EQ(form.Table()->RecordCount(), 2);
    // The filter may have moved the cursor, so the row is located again to give the check of the
    // current row a known start.
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 2004));
    form.RowsToBadSeriesReport(2, QString());
    form.RowsToBadSeriesReport(3, QString());
    // One row comes from the first call. The calls with 2 and 3 add three between them, with one
    // row selected and two in the table.
    EXPECT_EQ(value(QStringLiteral("select count(*) from bad_series_report")).toInt(), 1 + 1 + 2);
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 2004) << "the current row stays";
    // Links left here would be found by other tests on the same database.
    exec(QStringLiteral("delete from cards_bs"));
}

TEST_F(InJournalGoodsFormTest, EditsAndTreesFollowEachOther)
{
    TInJournalGoodsForm form;
    TTreeViewHelper* orgs = TTreeViewHelper::GetHelper(form.ListOrgs);
    // No load has been started: the tree is already filled once the form is constructed.
    ASSERT_TRUE(orgs->FindNode(31, false)) << "the supplier is in the tree";
    // Setting the id in the edit checks that node in the tree, and no other.
    GetElement(form.EditOrg, true)->SetID(QStringLiteral("31"));
    EXPECT_EQ(orgs->GetCheckedIDsArr(), (QList<qint64>{31}));
    orgs->SetChecked(32, Qt::Checked);
    // The handler is called by hand after the node is checked in code, standing in for a user's
    // click.
    form.ListOrgs->OnChecked(form.ListOrgs, nullptr);
    EXPECT_EQ(GetElement(form.EditOrg, true)->ID(), QString()) << "two checked nodes clear the edit";
    orgs->SetChecked(31, Qt::Unchecked);
    form.ListOrgs->OnChecked(form.ListOrgs, nullptr);
    // With one checked node left, the edit can name it again.
    EXPECT_EQ(GetElement(form.EditOrg, true)->ID(), QStringLiteral("32"));
    // Some but not all nodes checked: the tree filters the organisations of the documents.
    EXPECT_EQ(form.CurrentFilter(nullptr).Orgs, (QList<qint64>{32}));
}

TEST_F(InJournalGoodsFormTest, ClosedWhileLoadingLeavesNoTable)
{
    QTemporaryDir folder;
    // Temporary tables go to a folder of this test's own, so files of other programs cannot
    // disturb the comparison. The folder is declared first and so outlives the setting.
    const TScopedSetting<QString> localTemp{SetLocalTempDirValue, folder.path()};
    const QDir temp(GetLocalTempDir());
    const QStringList before = temp.entryList({QStringLiteral("*.DBF"), QStringLiteral("*.dbf")}, QDir::Files);
    auto* form = new TInJournalGoodsForm;
    form->EditMinDate->setDate(QDate(2026, 3, 1));
    form->Open();
    // The load must still be running at this point, or the test would only repeat an ordinary
    // close.
    ASSERT_TRUE(form->Loading());
    delete form;
    // The condition is never true, so events are pumped for the whole time, which lets the
    // abandoned load finish and clean up after the form is gone.
    PumpUntil([&] { return false; }, 1500);
    EXPECT_EQ(temp.entryList({QStringLiteral("*.DBF"), QStringLiteral("*.dbf")}, QDir::Files), before);
}

TEST_F(InJournalGoodsFormTest, RejectedSeriesScanQueriesEachCardOnce)
{
    // Matches already stored would count as unchanged, and the scan is expected to add one.
    exec(QStringLiteral("delete from cards_bs"));
    exec(QStringLiteral("update or insert into bad_s_letters (id, name, date_doc, date_reg) values "
                        "(2, 'Письмо 13', '2026-02-20', '2026-02-21') matching (id)"));
    // Goods, producer and series all equal those of card 3001, so this series matches that card
    // alone.
    exec(QStringLiteral("insert into bad_series (id, id_bad_s_letters, id_goods, id_producers, seria) values (2, 2, 101, 11, 'S-01')"));
    TInJournalGoodsForm form;
    // Without loaded data the scan only gives a notice.
    form.NCheckBadSEriesClick();
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Необходимо сначала открыть данные")));
    form.EditMinDate->setDate(QDate(2026, 3, 1));
    openAndWait(&form);
    {
        QString shown;
        TModalAnswers answers({[&shown](QDialog* d) {
            shown = d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) ? d->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text() : QString();
            return int(QDialog::Accepted);
        }});
        form.NCheckBadSEriesClick();
        // The scan shows exactly one dialog, its summary, and the scripted answer closes it;
        // without an answer the modal dialog would wait for a user.
        EXPECT_EQ(answers.Asked, 1);
    }
    const TBadSeriesScanResult& r = form.LastBadSeriesScan;
    // The five loaded rows use cards 3001 to 3004, and a card is queried once however many rows
    // show it.
    EXPECT_EQ(r.CardsQueried, 4) << "rows 2001 and 2004 share their card";
    EXPECT_EQ(r.ByType, (QMap<int, int>{{1, 1}}));
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(value(QStringLiteral("select id_bad_series from cards_bs where id_cards = 3001")).toLongLong(), 2);
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID_CARDS"), 3001)); // the card's first row, refreshed
    // The name of the letter is read from the open table, so the scan has to refresh its rows
    // without a reload.
    EXPECT_EQ(form.Table()->FieldByName(QStringLiteral("NAME_BSL"))->AsString(), QStringLiteral("Письмо 13"));
    EXPECT_TRUE(r.SummaryText(&db()).endsWith(QStringLiteral("Добавлено: 1, Изменено: 0 Удалено: 0")));
    // A second scan finds the match stored and changes nothing.
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        form.NCheckBadSEriesClick();
    }
    // The counters are summed, so one check covers additions, changes and deletions.
    EXPECT_EQ(form.LastBadSeriesScan.Added + form.LastBadSeriesScan.Changed + form.LastBadSeriesScan.Deleted, 0);
    // The link goes before the series it points at.
    exec(QStringLiteral("delete from cards_bs"));
    exec(QStringLiteral("delete from bad_series where id = 2"));
}

TEST_F(InJournalGoodsFormTest, ExportScriptSeesTheTableAndTheFilters)
{
    QTemporaryDir folder;
    const QString ok = folder.filePath(QStringLiteral("ok.pas"));
    const QString bad = folder.filePath(QStringLiteral("bad.pas"));
    // The file object is local, so the text is flushed and the file closed before a script is run.
    // A failed ASSERT here leaves only the lambda.
    auto write = [](const QString& name, const QString& text) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251"); // script files are in the ANSI code page
        f.write(cp1251.encode(text));
    };
    // The script raises an error at the first value that differs, so a run without notices means
    // that it saw all five rows, the status text and the name of the menu item.
    write(ok, QStringLiteral("begin\n"
                             "  if Dataset.RecordCount <> 5 then raise Exception.Create('rows');\n"
                             "  if VarStatus <> 'Все накладные' then raise Exception.Create('status');\n"
                             "  if VariantName <> 'Выгрузка' then raise Exception.Create('name');\n"
                             "end."));
    write(bad, QStringLiteral("begin\n  raise Exception.Create('из скрипта');\nend."));
    TInJournalGoodsForm form;
    QAction item(QStringLiteral("Выгрузка"));
    // The menu item carries the path of its script in the status tip, and its text becomes
    // VariantName.
    item.setStatusTip(ok);
    form.PMExportNClick(&item);
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Таблица не открыта, исполнение скрипта невозможно")));
    // The first notice has to go, since the good run below is checked against an empty list.
    CloseHints();
    form.EditMinDate->setDate(QDate(2026, 3, 1));
    openAndWait(&form);
    form.PMExportNClick(&item);
    EXPECT_EQ(notices(), QStringList());
    item.setStatusTip(bad);
    form.PMExportNClick(&item);
    // The bar is the separator that notices() puts after the header, so this matches the header in
    // full and leaves the message open.
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Ошибка при выполнении скрипта|"))) << notices().join(u'\n').toStdString();
}

TEST_F(InJournalGoodsFormTest, PrintingOffersTheGroupsReports)
{
    TInJournalGoodsForm form;
    form.SpButtonPrintClick();
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Данные не открыты")));
    CloseHints();
    form.EditMinDate->setDate(QDate(2026, 3, 1));
    openAndWait(&form);
    // The dialog is declined, so no report is built; the test needs only the offer.
    TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); }});
    form.SpButtonPrintClick();
    EXPECT_EQ(answers.Asked, 1) << "the report choice is offered";
    // Declining the choice is no error and must leave no notice.
    EXPECT_EQ(notices(), QStringList());
}
