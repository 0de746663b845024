// Both register windows offscreen on a year of invoices: the load and its totals, reload keeping
// the current document, selection totals and the selection filter, a query that does not build,
// delete, the accepted status, the source of financing, the double click and the rights.
#include "journals/tests/InvoicesListFixture.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnitGoods.h"
#include "dbkit/kmIniUnitDB.h"
#include "datamodule/DBMainUnitStock.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "journals/InInvoicesListUnit.h"
#include "journals/InvoicesListThread.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "journals/InInvoicesListFinance.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QToolBar>

namespace {

// Opens a register on one year and returns it to the caller, who owns it. The dates and the order
// are set before Open because the query is built from them. Open(true) comes back when the load is
// over, so the tests can read the table at once, while Open(false) leaves the load running. If the
// load fails MainTable() may be null, which is why the tests assert it first. Tests that change
// documents pass 2025 or 2026, years in which nothing is seeded.
template <class T>
T* ilOpenYear(int Year = 2024)
{
    auto* form = new T();
    form->NotSave = true;
    form->EditMinDate->setDate(QDate(Year, 1, 1));
    form->EditMaxDate->setDate(QDate(Year, 12, 31));
    form->EditOrder->setCurrentIndex(9);
    form->Open(true);
    return form;
}

// Reads row by row through a scope tied to the row number, in the order shown and under the filter
// in force.
QList<qint64> ilTableIds(TDataSet* t)
{
    QList<qint64> ids;
    for (int row = 0; row < t->RowCount(); ++row) {
        TDataSet::TRowScope scope(t, row);
        ids << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    return ids;
}

QString ilShotsDir()
{
    // Empty unless the variable is set, and then no screenshots are taken.
    return qEnvironmentVariable("OST_SHOTS_DIR");
}

} // namespace

using InvoicesListFormTest = InvoicesListTest;

// Runs the same checks on both windows through their common base class and compares the label's
// total with a sum made by the database.
TEST_F(InvoicesListFormTest, BothRegistersLoadTheYearWithTotals)
{
    for (const bool incoming : {false, true}) {
        SCOPED_TRACE(incoming);
        // One branch is cast to the base because the conditional operator needs a common type for
        // the two window pointers.
        std::unique_ptr<TInvoicesListForm> form(incoming ? static_cast<TInvoicesListForm*>(ilOpenYear<TInInvoicesListForm>())
                                                         : ilOpenYear<TOutInvoicesListForm>());
        // A load that fails reports itself in a notice, so the notices are added to the failure
        // message.
        ASSERT_NE(form->MainTable(), nullptr) << notices().join(u'\n').toStdString();
        // Twelve months with two incoming or four outgoing invoices each.
        EXPECT_EQ(form->MainTable()->RowCount(), incoming ? 24 : 48);
        EXPECT_EQ(form->QNTDocs(), incoming ? 24 : 48);
        EXPECT_EQ(form->LabQNTDocs->text(), QString::number(form->QNTDocs()));
        // Outgoing quantities are divided by quantity_dnmr because the fourth invoice of each
        // month counts in halves. The cast to double precision keeps the fractions that a division
        // of exact numbers could cut off. Incoming rows are seeded with a quantity_dnmr of 1, so
        // their sum needs no division.
        const Currency total = incoming
                                   ? money("select sum(price * quantity) from in_invoices_rows r join in_invoices i on "
                                           "i.id = r.id_in_invoices where i.date_doc between '2024-01-01' and '2024-12-31'")
                                   : money("select sum(cast(price as double precision) * quantity / quantity_dnmr) from "
                                           "out_invoices_rows r join out_invoices i on i.id = r.id_out_invoices where "
                                           "i.date_doc between '2024-01-01' and '2024-12-31'");
        EXPECT_EQ(form->LabSummary->text(), FormatFloat(QStringLiteral(",#0.00"), total.toDouble()));
        EXPECT_TRUE(form->NChange->isEnabled());
        EXPECT_EQ(form->Pager->currentWidget(), form->PageData);
        // The rate columns and the additional field's column are in the grid.
        EXPECT_NE(form->MainTable()->FindField(QStringLiteral("SUMMARY_GOODS_WO_NDSX_SUP")), nullptr);
        // The column is named after the additional field's id, which differs between the two kinds
        // of invoice.
        EXPECT_NE(form->MainTable()->FindField(incoming ? QStringLiteral("ADVINFO92") : QStringLiteral("ADVINFO91")), nullptr);
        if (!ilShotsDir().isEmpty()) {
            QDir().mkpath(ilShotsDir());
            form->resize(1300, 700);
            form->show();
            PumpEvents(300);
            form->grab().save(ilShotsDir() + (incoming ? QStringLiteral("/r50a-in-invoices-list.png")
                                                     : QStringLiteral("/r50a-out-invoices-list.png")));
        }
    }
}

// Document 5017 is 5000 + 4*4 + 1, dated 12 May 2024. It is inside the year for the first reload
// and outside the period that starts on 1 June, where 5020 of 5 June comes first.
TEST_F(InvoicesListFormTest, ReloadKeepsTheCurrentDocument)
{
    std::unique_ptr<TOutInvoicesListForm> form(ilOpenYear<TOutInvoicesListForm>());
    ASSERT_NE(form->MainTable(), nullptr);
    ASSERT_TRUE(form->MainTable()->Locate(QStringLiteral("ID"), 5017));
    form->Open(true);
    EXPECT_EQ(form->CurrentID(), 5017);
    // No longer listed: the first row.
    form->EditMinDate->setDate(QDate(2024, 6, 1));
    form->Open(true);
    EXPECT_EQ(form->CurrentID(), 5020);
}

// Chooses three documents of different months and checks that the totals, the list of chosen ids
// and the filter all follow the selection.
TEST_F(InvoicesListFormTest, SelectionTotalsAndFilter)
{
    std::unique_ptr<TOutInvoicesListForm> form(ilOpenYear<TOutInvoicesListForm>());
    ASSERT_NE(form->MainTable(), nullptr);
    for (const char* id : {"5001", "5007", "5043"})
        form->Selection()->SetIsSelected(QString::fromLatin1(id), true);
    form->ShowSummary(true, true);
    EXPECT_EQ(form->QNTDocs(), 3);
    // By hand: 5001 has two units each at 20 and 21, which is 82; 5007 has two each at 21 to 24,
    // which is 180; 5043 has two each at 30 to 33, which is 252. Together that makes 514.
    EXPECT_EQ(form->thSummary()->GetSummaryOut(-1, -1),
              money("select sum(cast(price as double precision) * quantity / quantity_dnmr) from out_invoices_rows "
                    "where id_out_invoices in (5001, 5007, 5043)"));
    EXPECT_EQ(form->ChosenIDs(), (QList<qint64>{5001, 5007, 5043}));
    // The command is a switch: the first trigger narrows the list to the selection and the second
    // brings all 48 documents back.
    form->NSelFilter->trigger();
    EXPECT_EQ(ilTableIds(form->MainTable()), (QList<qint64>{5001, 5007, 5043}));
    form->NSelFilter->trigger();
    EXPECT_EQ(form->MainTable()->RowCount(), 48);
    // A reload drops the selection.
    form->Open(true);
    EXPECT_FALSE(form->HasSelection());
    EXPECT_EQ(form->QNTDocs(), 48);
}

// The panels come back and the previous list stays when the query does not build.
TEST_F(InvoicesListFormTest, AQueryThatDoesNotBuildKeepsTheList)
{
    std::unique_ptr<TOutInvoicesListForm> form(ilOpenYear<TOutInvoicesListForm>());
    ASSERT_NE(form->MainTable(), nullptr);
    form->CheckMaxTime->setChecked(true);
    // Not a time of day, so building the query fails and no new table replaces the loaded one.
    form->EditMaxTime->setText(QStringLiteral("77:77"));
    form->Open(true);
    EXPECT_EQ(form->MainTable()->RowCount(), 48);
    // Open disables these controls for the load, and the failure path has to enable them again or
    // the user could not correct the time and retry.
    EXPECT_TRUE(form->ToolBarButtons->isEnabled());
    EXPECT_TRUE(form->SpeedButtonRefresh->isEnabled());
    EXPECT_TRUE(form->PageGeneral->isEnabled());
    const QStringList shown = notices();
    ASSERT_EQ(shown.size(), 1);
    // Just the beginning is compared: the header and the first words of the message.
    EXPECT_TRUE(shown.first().startsWith(
        QStringLiteral("Ошибка при генерации запроса по расходным накладным|Указано уточняющее макс.время")))
        << shown.first().toStdString();
}

// Works in 2025, so the seeded year that the other tests share stays whole. It deletes first with
// nothing selected, where the question is about the current document, and then with two documents
// selected.
TEST_F(InvoicesListFormTest, DeleteRemovesTheChosenDocuments)
{
    exec("insert into out_invoices (id, date_doc, number_doc, id_storage) values (7001, '2025-02-01', 'Д-1', 11)");
    exec("insert into out_invoices (id, date_doc, number_doc, id_storage) values (7002, '2025-02-02', 'Д-2', 11)");
    exec("insert into out_invoices (id, date_doc, number_doc, id_storage) values (7003, '2025-02-03', 'Д-3', 11)");
    // Each document gets one row taken from the incoming row 10000, so deleting has to deal with
    // rows as well as headers.
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
                            "quantity_dnmr, price, nds) values (%1, %2, 10000, 71, 1, 1, 5, 0)")
                 .arg(70000 + i)
                 .arg(7000 + i));
    std::unique_ptr<TOutInvoicesListForm> form(ilOpenYear<TOutInvoicesListForm>(2025));
    ASSERT_NE(form->MainTable(), nullptr);
    ASSERT_EQ(form->MainTable()->RowCount(), 3);
    {
        // Declined: nothing goes.
        TScriptedQuestions answers({2});
        form->NDelClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_TRUE(answers.Asked().first().startsWith(QStringLiteral("Вы хотите удалить  расходную накладную\r\n от ")));
    }
    EXPECT_EQ(value("select count(*) from out_invoices where id between 7001 and 7003").toInt(), 3);
    form->Selection()->SetIsSelected(QStringLiteral("7001"), true);
    form->Selection()->SetIsSelected(QStringLiteral("7003"), true);
    {
        TScriptedQuestions answers({1});
        form->NDelClick();
        // With several documents chosen the question is in the plural and gives no date, unlike
        // the one for a single document above.
        EXPECT_EQ(answers.Asked(), QStringList{QStringLiteral("Вы хотите удалить  расходные накладные")});
    }
    // 7002 lies between the two chosen documents, so deleting by a range of ids would be caught
    // here.
    EXPECT_EQ(idsOf("select id from out_invoices where id between 7001 and 7003"), QList<qint64>{7002});
    // The condition is never true, so this simply handles pending events until the time is up,
    // while the window still exists and before the last document is removed behind its back.
    PumpUntil([] { return false; }, 300);
    exec("delete from out_invoices_rows where id_out_invoices = 7002");
    exec("delete from out_invoices where id = 7002");
}

// The three invoices start in different states: 8001 is accepted and has source 26, 8002 has
// neither, and 8003 has source 27 and stays out of the selection. The steps build on one another,
// so their order matters.
TEST_F(InvoicesListFormTest, AcceptedStatusAndFinancingOfTheChosen)
{
    exec("insert into in_invoices (id, date_doc, number_doc, id_storage, dt_accepted, id_orgs_source_of_finance) "
         "values (8001, '2026-03-01', 'А-1', 11, '2026-01-15', 26)");
    exec("insert into in_invoices (id, date_doc, number_doc, id_storage) values (8002, '2026-03-02', 'А-2', 11)");
    exec("insert into in_invoices (id, date_doc, number_doc, id_storage, id_orgs_source_of_finance) "
         "values (8003, '2026-03-03', 'А-3', 11, 27)");
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, "
                            "price_out, nds, nds_out) values (%1, %2, 71, 1, 1, 5, 6, 0, 0)")
                 .arg(80000 + i)
                 .arg(8000 + i));
    std::unique_ptr<TInInvoicesListForm> form(ilOpenYear<TInInvoicesListForm>(2026));
    ASSERT_NE(form->MainTable(), nullptr);
    ASSERT_EQ(form->MainTable()->RowCount(), 3);
    EXPECT_TRUE(form->ActionSetDTAccepted->isEnabled());
    form->Selection()->SetIsSelected(QStringLiteral("8001"), true);
    form->Selection()->SetIsSelected(QStringLiteral("8002"), true);
    {
        TScriptedQuestions answers({1});
        form->ActionSetDTAcceptedExecute();
    }
    // The accepted one keeps its date; the other gets the server's today.
    EXPECT_EQ(value("select dt_accepted from in_invoices where id = 8001").toDate(), QDate(2026, 1, 15));
    // Today's date is asked of the database, as its clock and the client's may disagree.
    EXPECT_EQ(value("select dt_accepted from in_invoices where id = 8002").toDate(),
              value("select current_date from rdb$database").toDate());
    // 8003 was not selected, so it must stay unaccepted.
    EXPECT_TRUE(value("select dt_accepted from in_invoices where id = 8003").isNull());

    // Only the chosen invoices whose source differs go to the database.
    EXPECT_EQ(form->ApplySourceOfFinance(std::nullopt), 0);
    // Two invoices are chosen but 8001 already has source 26, so just 8002 is written and the
    // count is 1.
    EXPECT_EQ(form->ApplySourceOfFinance(26), 1);
    EXPECT_EQ(value("select id_orgs_source_of_finance from in_invoices where id = 8002").toLongLong(), 26);
    EXPECT_EQ(value("select id_orgs_source_of_finance from in_invoices where id = 8003").toLongLong(), 27);
    // An empty choice clears the source only after a confirmation; never the id 0.
    {
        TScriptedQuestions answers({2});
        // The question was declined, so the count is 0 and both invoices keep source 26.
        EXPECT_EQ(form->ApplySourceOfFinance(0), 0);
        EXPECT_EQ(answers.Asked().size(), 1);
    }
    EXPECT_EQ(value("select count(*) from in_invoices where id in (8001, 8002) and id_orgs_source_of_finance = 26").toInt(), 2);
    {
        TScriptedQuestions answers({1});
        // Both chosen invoices had source 26, so this time both are changed.
        EXPECT_EQ(form->ApplySourceOfFinance(0), 2);
    }
    EXPECT_EQ(value("select count(*) from in_invoices where id in (8001, 8002) and id_orgs_source_of_finance is null").toInt(), 2);
    EXPECT_EQ(value("select count(*) from in_invoices where id_orgs_source_of_finance = 0").toInt(), 0);

    // The command with its dialog on the current row alone, preset to the row's source.
    form->Selection()->Clear();
    ASSERT_TRUE(form->MainTable()->Locate(QStringLiteral("ID"), 8003));
    {
        TModalAnswers answers({[](QDialog* d) {
            auto* dialog = qobject_cast<TGetFinanceForm*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            // The dialog must open on the source that 8003 has in the database, before the test
            // picks another one.
            EXPECT_EQ(dialog->ChosenID(), 27);
            dialog->SetChosenID(26);
            return int(QDialog::Accepted);
        }});
        form->NFinanceClick();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_EQ(value("select id_orgs_source_of_finance from in_invoices where id = 8003").toLongLong(), 26);
    // The command must leave the user on the same document.
    EXPECT_EQ(form->CurrentID(), 8003);

    // A double click follows the window's choice.
    form->Selection()->Clear();
    // With this choice a double click selects the row instead of opening it; the selection was
    // cleared just before, so it can come from the click alone.
    form->EditDBLClickFunc->setCurrentIndex(1);
    form->GridDblClick();
    EXPECT_TRUE(form->HasSelection());
    // The suite shares its database, so the test removes its invoices, rows first.
    exec("delete from in_invoices_rows where id_in_invoices between 8001 and 8003");
    exec("delete from in_invoices where id between 8001 and 8003");
}

TEST_F(InvoicesListFormTest, WindowsRegisterByNameAndTheOpenerChecksTheRight)
{
    ASSERT_NE(FindFormClass(QStringLiteral("TOutInvoicesListForm")), nullptr);
    ASSERT_NE(FindFormClass(QStringLiteral("TInInvoicesListForm")), nullptr);
    // Each opener has its own right; when it is refused the opener returns null and shows one
    // notice, hence two in all.
    user->Refused = {QStringLiteral("REPORTS:OUTINVOICESLIST"), QStringLiteral("REPORTS:ININVOICESLIST")};
    EXPECT_EQ(OpenOutInvoicesList(), nullptr);
    EXPECT_EQ(OpenInInvoicesList(), nullptr);
    EXPECT_EQ(notices().size(), 2);
    // Replaces the earlier list, so the registers may be opened again and the right to other
    // users' documents alone is refused.
    user->Refused = {QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS")};
    TInvoicesListForm* form = OpenOutInvoicesList();
    ASSERT_NE(form, nullptr);
    // Without the right to others' documents the user sees only the own ones.
    EXPECT_FALSE(form->EditUser->isEnabled());
    // A disabled field is not enough: the filter itself has to hold the user's own id, as the
    // query is built from it.
    EXPECT_EQ(form->Filter().user.id, user->ID);
    // The opener returned a plain pointer, so the test deletes the window itself.
    form->NotSave = true;
    delete form;
}

TEST_F(InvoicesListFormTest, ScannerFindsTheListedDocument)
{
    // Set before the barcodes are made, so that the code and the scanner's check work with the
    // same prefix.
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("PrefixBarcodeOutInvoices"), QStringLiteral("24"));
    std::unique_ptr<TOutInvoicesListForm> form(ilOpenYear<TOutInvoicesListForm>());
    ASSERT_NE(form->MainTable(), nullptr);
    QString code = dm->Goods().GetBarcode(5030, TIDType::idtOutInvoices);
    // ScannerEvent takes the code by reference and empties it once it has dealt with it, so a copy
    // is kept for comparing the notice.
    const QString listed = code;
    form->ScannerEvent(code);
    EXPECT_TRUE(code.isEmpty());
    EXPECT_EQ(form->CurrentID(), 5030);
    EXPECT_EQ(notices(), QStringList{QStringLiteral("|Найден документ с данным штрихкодом: ") + listed});
    // Clears the first notice, or the next comparison would see both.
    CloseHints();
    // An outgoing invoice that the list does not hold.
    code = dm->Goods().GetBarcode(99999, TIDType::idtOutInvoices);
    const QString missing = code;
    form->ScannerEvent(code);
    EXPECT_EQ(form->CurrentID(), 5030);
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Внимание|Нет документов с подходящим штрихкодом: ") + missing});
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("PrefixBarcodeOutInvoices"), QString());
}

// The current document opens in the invoice window found by its class name.
TEST_F(InvoicesListFormTest, OpenShowsTheCurrentDocument)
{
    std::unique_ptr<TInInvoicesListForm> form(ilOpenYear<TInInvoicesListForm>());
    ASSERT_NE(form->MainTable(), nullptr);
    ASSERT_TRUE(form->MainTable()->Locate(QStringLiteral("ID"), 1005));
    form->NChangeClick();
    TForm* opened = nullptr;
    // The window is created by its registered name and not returned to the test, so it is looked
    // up among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QString::fromLatin1(w->metaObject()->className()) == QLatin1String("TInInvoiceForm"))
            opened = qobject_cast<TForm*>(w);
    ASSERT_NE(opened, nullptr);
    IInterfaceID* intf = nullptr;
    // The document's id is read through the interface, which spares the test the invoice window's
    // own header.
    ASSERT_TRUE(GetInterfaceID(opened, intf));
    EXPECT_EQ(intf->GetActiveID(), 1005);
    // Nothing else in the test owns the opened window, so it is deleted here, ahead of the
    // register.
    delete opened;
}

// The script menus come from the shared settings; a chosen item is handed on with its menu.
TEST_F(InvoicesListFormTest, ScriptMenusFromTheSharedSettings)
{
    // Written before the window is created, because the menu is filled on construction: the item
    // is looked for below without any call of Open. The key becomes the item's text and the value
    // its tooltip.
    dm->Ini()->WriteString(QStringLiteral("in_invoices_auto_scripts"), QStringLiteral("Сверка"), QStringLiteral("scripts\\check.pas"));
    std::unique_ptr<TInInvoicesListForm> form(new TInInvoicesListForm());
    form->NotSave = true;
    QAction* item = nullptr;
    for (QAction* a : form->PMAutomationList->actions())
        // The shared settings keep their keys in upper case.
        if (a->text().compare(QStringLiteral("Сверка"), Qt::CaseInsensitive) == 0)
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), QStringLiteral("scripts\\check.pas"));
    QMenu* menu = nullptr;
    QAction* chosen = nullptr;
    QObject::connect(form.get(), &TInvoicesListForm::ScriptItemTriggered, [&](QMenu* m, QAction* a) {
        menu = m;
        chosen = a;
    });
    item->trigger();
    // The window runs no script here; it passes on the menu and the item, and whoever is connected
    // decides what to do.
    EXPECT_EQ(menu, form->PMAutomationList);
    EXPECT_EQ(chosen, item);

    // Loaded, the register offers «Автоматизации» only when it has scripts to run.
    std::unique_ptr<TInInvoicesListForm> with(ilOpenYear<TInInvoicesListForm>());
    EXPECT_TRUE(with->BtnScripts->isEnabled());
    // Removes the section again, so that later tests find no scripts.
    dm->Ini()->EraseSection(QStringLiteral("in_invoices_auto_scripts"));
    std::unique_ptr<TOutInvoicesListForm> without(ilOpenYear<TOutInvoicesListForm>());
    ASSERT_TRUE(without->PMAutomationList->isEmpty());
    EXPECT_FALSE(without->BtnScripts->isEnabled());
}

// Regression: «Автоматизации» clicked before any script was used came back to its own click
// without end and the program fell; «Печать», «Касс.чек» and «Экспорт» did nothing. Each opens
// its menu, and once an item is used the button runs that item.
TEST_F(InvoicesListFormTest, DropDownButtonsOpenTheirMenusUntilAnItemIsUsed)
{
    // Created without Open, since the buttons' menus are needed here but no data is.
    std::unique_ptr<TOutInvoicesListForm> form(new TOutInvoicesListForm());
    form->NotSave = true;
    form->show();
    for (QToolButton* button : {form->BtnScripts, form->SpButtonPrint, form->NPrintCash, form->BtnExport}) {
        SCOPED_TRACE(button->objectName().toStdString());
        QMenu* menu = button->menu();
        ASSERT_TRUE(menu);
        // Puts each menu into the state in which no item has been used yet.
        menu->setDefaultAction(nullptr);
        // Buttons may be disabled while nothing is loaded, and click() does nothing on a disabled
        // button.
        button->setEnabled(true);
        button->click();
        // Reached with the menu still open, so the click must show it without waiting for it to
        // close.
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    }
    auto* item = new QAction(QStringLiteral("Последний"), form->BtnExport->menu());
    int runs = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++runs; });
    form->BtnExport->menu()->addAction(item);
    // The default action is what marks an item as used last; from now on the click triggers it and
    // the menu stays shut.
    form->BtnExport->menu()->setDefaultAction(item);
    form->BtnExport->click();
    // Exactly one run: a click that came back to itself would count more.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(form->BtnExport->menu()->isVisible());
}

// A window closed while its load runs leaves the thread to finish alone; its table goes with it.
TEST_F(InvoicesListFormTest, ClosingWhileLoading)
{
    auto* form = new TOutInvoicesListForm();
    form->NotSave = true;
    form->EditMinDate->setDate(QDate(2024, 1, 1));
    form->EditMaxDate->setDate(QDate(2024, 12, 31));
    form->Open(false);
    // Makes sure that the load is still running, otherwise deleting the window would test nothing.
    ASSERT_TRUE(form->Loading());
    // The thread is a child of the data module, not of the window, so it survives the window's
    // deletion.
    ASSERT_FALSE(dm->findChildren<TDBInvoicesListThread*>().isEmpty());
    delete form;
    // The thread has to finish and disappear by itself; events are pumped because its end is
    // handled in the event loop.
    ASSERT_TRUE(PumpUntil([this] { return dm->findChildren<TDBInvoicesListThread*>().isEmpty(); }, 30000));
    // The fixture points the temporary folder here, so a table file left behind by the abandoned
    // load would be found.
    EXPECT_TRUE(QDir(appFolder.path() + QStringLiteral("/tmp")).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files).isEmpty());
}
