// The rows of the incoming invoice window: the totals panel, a value typed into a cell with the
// arrow key moving on, and the warning colours painted into the grid.
#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "invoices_in/GetValUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoicePricingDialogs.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/kmCalendarUnit.h"
#include "invoices_in/BarCodeDialogUnit.h"
#include "invoices_in/GetAdvPricesInUnit.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "services/kmScanerDRV.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QToolButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the real invoice window on invoice 101, which is stored without rows. Tests that need rows
// call openForm, which enters the same three through the window's own data, and then drive the
// grid with key and mouse events.
class InInvoiceRowsViewTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // The window is later created by its registered name, so registration has to come before
        // openForm.
        RegisterInvoicesIn();
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_GROUPS", "GOODS_GROUPS_CAT", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "DOC_REASONS", "GOODS_REGISTRIES", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '7', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate()});
        // arg replaces both %1 marks in one go, so goods 2 is named "Товар 2". The goods have no
        // code, producer or group until a test gives them one.
        for (int i = 1; i <= 3; ++i)
            exec(QStringLiteral("insert into goods (id, name, nds) values (%1, 'Товар %1', 10)").arg(i).toUtf8().constData());
    }
    void TearDown() override
    {
        // The window is destroyed while the base class still has the data module up. The ini
        // object is freed last, so its next use loads the settings anew.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Shows the window and fills the invoice. The row order is fixed, so later tests can rely on
    // record numbers 1 to 3 being goods 1 to 3. The fixture keeps ownership of the returned
    // window.
    TInInvoiceForm* openForm()
    {
        // The factory hands back a base pointer. The cast is right because the name asked for is
        // that of this very class.
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        form->SetActiveID(101);
        form->resize(1200, 500);
        form->show();
        QApplication::processEvents();
        TInInvoiceData* d = form->Data();
        // Row 1 is an ordinary priced row, row 2 sells below its purchase price, and row 3 has no
        // purchase price. The totals, pricing and colour tests all take their numbers from here.
        const struct { qint64 goods; double price, out; qint64 q; } rows[] = {{1, 100, 125, 2}, {2, 50, 40, 1}, {3, 0, 10, 1}};
        for (const auto& r : rows) {
            // Adds a row for the goods and leaves it current, so the quantity and prices below are
            // an edit of that row.
            d->Rows()->GoodsEntry->SetIDGoods(r.goods);
            d->TaThis()->Edit();
            d->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(r.q);
            d->TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(r.price);
            d->TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(r.out);
            d->TaThis()->Post();
        }
        QApplication::processEvents();
        return form.get();
    }
    // Looked up on each call, so it always belongs to the window now open. It is null if the
    // window has no rows view.
    TInInvoiceRowsView* view() const { return form->findChild<TInInvoiceRowsView*>(); }

    // Must stay above exeName, whose initial value is built from this folder's path.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TInInvoiceForm> form;
};

TEST_F(InInvoiceRowsViewTest, TotalsOfThePricedRows)
{
    openForm();
    TInInvoiceRowsView* v = view();
    ASSERT_TRUE(v);
    v->ShowSummary();
    // Worked from the three rows: purchase 2 * 100 + 1 * 50 + 1 * 0 = 250, sale 2 * 125 + 40 + 10
    // = 300, mark-up 300 - 250 = 50, which is 50 / 250 = 20% of the purchase sum. The quantity is
    // 2 + 1 + 1 = 4.
    EXPECT_EQ(v->LabSumma->text(), QStringLiteral("250,00"));
    EXPECT_EQ(v->LabSummaOut->text(), QStringLiteral("300,00"));
    EXPECT_EQ(v->LabSummaNacen->text(), QStringLiteral("50,00"));
    EXPECT_EQ(v->LabSummaNacenPerc->text(), QStringLiteral("20%"));
    EXPECT_EQ(v->LabSummaKol->text(), QStringLiteral("4"));
    EXPECT_EQ(v->LabSentTypeInvoice->text(), QStringLiteral("-"));
    // The rows were entered after the invoice was loaded and have not been saved.
    EXPECT_TRUE(form->DocIsChanged());
}

TEST_F(InInvoiceRowsViewTest, ASumTypedIntoItsCellAndDownMovesOn)
{
    openForm();
    TInInvoiceRowsView* v = view();
    TkmDBGrid* grid = v->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    int summaryColumn = -1;
    // Columns are found by field name, since their positions in the grid are not something the
    // test should depend on.
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns().Items(i)->FieldName() == QStringLiteral("SUMMARY"))
            summaryColumn = i;
    ASSERT_GE(summaryColumn, 0);
    grid->SetSelectedIndex(summaryColumn);
    // The in-place editor answers with the value 300 and the Down key.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog* d) {
                                                   // The answerer is called in place of a dialog's
                                                   // modal loop. Another kind of dialog is rejected, so
                                                   // an unexpected window makes the checks fail instead
                                                   // of hanging the test.
                                                   if (auto* f = qobject_cast<TGetVal1Form*>(d)) {
                                                       f->EditValue->setText(QStringLiteral("300"));
                                                       QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                                                       QApplication::sendEvent(f->EditValue, &down);
                                                       // Returns what the form's own key handling set as
                                                       // its result, so the Down key is tested as a way of
                                                       // accepting the value.
                                                       return f->result();
                                                   }
                                                   return int(QDialog::Rejected);
                                               }};
    QKeyEvent three(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    // sendEvent is synchronous: the editor is opened, answered and closed, and the value is
    // written, before this call returns.
    QApplication::sendEvent(grid, &three);
    // The Down key that closed the editor also moved the grid one row down, in the same column.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(grid->SelectedIndex(), summaryColumn);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), Currency::fromInt(150)); // 300 for 2 packages
}

TEST_F(InInvoiceRowsViewTest, APercentTypedWithItsRoundingRule)
{
    openForm();
    TInInvoiceRowsView* v = view();
    TkmDBGrid* grid = v->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns().Items(i)->FieldName() == QStringLiteral("PERCENT"))
            grid->SetSelectedIndex(i);
    QString shown;
    // An index no combo box can have selected by default here, so a dialog that never opened
    // cannot pass for one that offered a rule.
    int offered = -1;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&shown, &offered](QDialog* d) {
                                                   auto* f = qobject_cast<TGetValForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   // Taken before anything is changed, so it shows what
                                                   // the editor opened with: the digit that was typed
                                                   // into the cell.
                                                   shown = f->EditValue->text();
                                                   offered = f->EditRovn->currentIndex();
                                                   f->EditRovn->setCurrentIndex(4); // "1р"
                                                   f->EditRovnUp->setChecked(true);
                                                   QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                                   QApplication::sendEvent(f->EditValue, &enter);
                                                   // The same answerer serves both keys of this test.
                                                   // The second time it sets the same rule again, after
                                                   // recording the one offered.
                                                   return f->result();
                                               }};
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(grid, &seven);
    EXPECT_EQ(shown, QStringLiteral("7"));
    // Accepting the value may have moved the cursor, and the price to check is in the first row.
    // It also puts the cursor back for the second key below.
    ds->First();
    // 7% on the purchase price 100. The result is already whole, so rounding up does not change
    // it.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency::fromInt(107));
    // The rule is remembered per column: the field name is the end of the ini key.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("GetValEditRovnPERCENT"), 0), 4);
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TInInvoiceForm"), QStringLiteral("GetValEditRovnUpPERCENT"), false));
    // A typed zero is shown as 0, and the remembered rule is offered again.
    QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    QApplication::sendEvent(grid, &zero);
    EXPECT_EQ(shown, QStringLiteral("0"));
    EXPECT_EQ(offered, 4);
    ds->First();
    // A mark-up of 0% brings the sale price down to the purchase price, so zero is taken as a
    // value and not as "nothing typed".
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency::fromInt(100));
}

TEST_F(InInvoiceRowsViewTest, ATypedProducerSearchOpensThePicker)
{
    openForm();
    TkmDBGrid* grid = view()->Grid();
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns().Items(i)->FieldName() == QStringLiteral("NAME_PRODUCERS"))
            grid->SetSelectedIndex(i);
    QStringList opened;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&opened](QDialog* d) {
                                                   opened << QString::fromLatin1(d->metaObject()->className());
                                                   return int(QDialog::Rejected);
                                               }};
    // The event carries the Cyrillic letter as its text, while the key code is a Latin one. The
    // typed search has to start from the text.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("З"));
    QApplication::sendEvent(grid, &key);
    EXPECT_EQ(opened.size(), 1);
    // The view counts its way in and out of key handling. A rejected picker must bring the count
    // back to 0 as well.
    EXPECT_EQ(view()->IsInKeyPress, 0);
    form->Data()->TaThis()->First();
    // The picker was rejected, so the letter typed into the cell must not have changed the row's
    // producer.
    EXPECT_TRUE(form->Data()->TaThis()->FieldByName(QStringLiteral("ID_PRODUCERS"))->IsNull());
}

TEST_F(InInvoiceRowsViewTest, GoodsFromTheGoodsListAndBalancesOnRequest)
{
    openForm();
    // The window is reached through the interfaces that the goods list and the balance refresh
    // use, so the test also proves the window implements them.
    auto* destination = qobject_cast<IInterfaceRefGoodsDestination*>(form.get());
    ASSERT_TRUE(destination);
    const int rows = form->Data()->TaThis()->RecordCount();
    destination->AddFromRefGoods(2);
    // Goods 2 is already in the invoice. Adding it again makes a further row instead of raising
    // the quantity of the old one.
    EXPECT_EQ(form->Data()->TaThis()->RecordCount(), rows + 1);
    EXPECT_EQ(form->Data()->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 2);
    // Written after the window has been filled, so the rows cannot show the 9 until the balances
    // are reread.
    exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (2, null, 9, 1)");
    auto* balances = qobject_cast<IInterfaceRefreshBalancesGoods*>(form.get());
    ASSERT_TRUE(balances);
    balances->RefreshBalancesGoods();
    form->Data()->TaThis()->Last();
    EXPECT_EQ(form->Data()->TaThis()->FieldByName(QStringLiteral("BALANCE"))->AsLargeInt(), 9);
}

TEST_F(InInvoiceRowsViewTest, TheNextMissingFieldIsSelected)
{
    openForm();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    view()->NextField();
    // The goods were created without a code, so this is the first field found missing in the row.
    EXPECT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("CODE_GOODS"));
    // The goods get the same code as the row, so the two agree.
    exec("update goods set code = 11 where id = 1");
    ds->Edit();
    ds->FieldByName(QStringLiteral("CODE_GOODS"))->SetValue(QStringLiteral("11"));
    ds->Post();
    view()->NextField();
    EXPECT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("ID_CARDS")) << "the window's card column follows the code";
}

TEST_F(InInvoiceRowsViewTest, StandardPricingThroughItsDialog)
{
    openForm();
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog* d) {
                                                   auto* f = qobject_cast<TNaklNacForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   EXPECT_EQ(f->windowTitle(), QStringLiteral("Наценка на товар"));
                                                   // The percent, price choice and rounding are all set
                                                   // explicitly, so the result does not depend on what
                                                   // the dialog opened with.
                                                   f->EditNacen->setValue(10);
                                                   f->EditCenaIndex->setCurrentIndex(0);
                                                   f->EditRovn->setCurrentIndex(0);
                                                   return int(QDialog::Accepted);
                                               }};
    // The click runs the dialog through the answerer and prices the rows before it returns.
    InControl<QToolButton>(form.get(), "NacenkaButton")->click();
    TClientDataSet* ds = form->Data()->TaThis();
    // 10% over the purchase prices 100, 50 and 0. The third row's sale price becomes 0: it is
    // computed from the missing purchase price, and the 10 entered earlier is not kept.
    const double expected[] = {110, 55, 0};
    int i = 0;
    for (ds->First(); !ds->Eof(); ds->Next(), ++i)
        EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency::fromDouble(expected[i])) << i;
    // The pricing object keeps the percent that was applied.
    EXPECT_EQ(form->Data()->Rows()->Pricing->ActiveInvoicePercent, 10);
}

} // namespace

namespace {

// The balance timer rereads the balances while the user works in the grid: the current row,
// column and scroll position stay where they were.
TEST_F(InInvoiceRowsViewTest, TheBalanceTimerKeepsTheUsersPlace)
{
    openForm();
    TInInvoiceData* d = form->Data();
    // Adds 40 rows that cycle through goods 1, 2 and 3, so there are 43 in all: enough to scroll,
    // with goods 2 repeated all along the list.
    for (int i = 0; i < 40; ++i)
        d->Rows()->GoodsEntry->SetIDGoods(1 + i % 3);
    QApplication::processEvents();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = d->TaThis();
    ds->SetRecNo(30);
    const int column = ColumnIndexByFieldName(grid, QStringLiteral("PRICE"));
    ASSERT_GE(column, 0);
    grid->SetSelectedIndex(column);
    QApplication::processEvents();
    // The user scrolled away from the current row with the wheel.
    grid->verticalScrollBar()->setValue(2);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    // Read back instead of assuming the values set above, because a scroll bar clamps what it is
    // given to its range.
    const int vertical = grid->verticalScrollBar()->value();
    const int horizontal = grid->horizontalScrollBar()->value();
    const QModelIndex before = grid->currentIndex();
    // The current row has to be out of sight. Otherwise a refresh that scrolled to it would leave
    // the view unchanged and the test would prove nothing.
    ASSERT_GT(grid->rowViewportPosition(before.row()), grid->viewport()->height()) << "the current row is out of sight";
    // Likewise for the columns: with no horizontal scrolling possible, the last check would hold
    // by itself.
    ASSERT_GT(horizontal, 0);

    exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (2, null, 9, 1)");
    // Starts the view's own timer with a 1 ms interval, so the test need not wait for the usual
    // one.
    view()->TimerBalances->start(1);
    QElapsedTimer waited;
    waited.start();
    const auto balanceOfGoods2 = [ds] {
        // The row index counts from 0 here, so 1 is the second row, which holds goods 2. The scope
        // lets the value be read without giving up the user's current row, which is what the test
        // is about.
        TDataSet::TRowScope row(ds, 1);
        return ds->FieldByName(QStringLiteral("BALANCE"))->AsLargeInt();
    };
    // Events have to be processed for the timer to fire. The five-second limit ends the loop if
    // the balance never arrives, and the assert below then reports it.
    while (balanceOfGoods2() != 9 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stopped before the checks, so that no further refresh runs between them.
    view()->TimerBalances->stop();
    ASSERT_EQ(balanceOfGoods2(), 9) << "the timer reread the balances";
    // Lets any update still waiting in the queue take effect, since a late scroll would be a
    // failure too.
    QApplication::processEvents();
    EXPECT_EQ(ds->RecNo(), 30);
    EXPECT_EQ(grid->SelectedIndex(), column);
    EXPECT_EQ(grid->currentIndex().row(), before.row());
    EXPECT_EQ(grid->currentIndex().column(), before.column());
    EXPECT_EQ(grid->verticalScrollBar()->value(), vertical);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), horizontal);
}

} // namespace

namespace {

// A pricing script of the shared settings' list is an item of the window's "Расценка" menu and
// prices the rows when chosen.
TEST_F(InInvoiceRowsViewTest, APricingScriptOfTheSharedListPricesTheRows)
{
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // The key is the menu item's text and the value is the path of the script. It has to be stored
    // before the window opens, because the menu is filled then.
    shared.WriteString(QStringLiteral("pricescripts"), QStringLiteral("Двойная цена"),
                       QStringLiteral(OST_TEST_DATA_DIR "/double_price.pas"));
    openForm();
    // Removed as soon as the window has read it, so the shared list does not keep the entry after
    // the test. The menu item already made goes on working.
    shared.DeleteKey(QStringLiteral("pricescripts"), QStringLiteral("Двойная цена"));
    QAction* item = nullptr;
    // The name is compared without regard to case, so an entry whose name came back in another
    // case is still found.
    for (QAction* a : InControl<QMenu>(form.get(), "PMPrices")->actions())
        if (a->text().compare(QStringLiteral("Двойная цена"), Qt::CaseInsensitive) == 0)
            item = a;
    ASSERT_TRUE(item);
    item->trigger();
    TClientDataSet* ds = form->Data()->TaThis();
    // The script doubles the purchase prices 100, 50 and 0. The sale prices entered earlier play
    // no part.
    const double expected[] = {200, 100, 0};
    int i = 0;
    for (ds->First(); !ds->Eof(); ds->Next(), ++i)
        EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency::fromDouble(expected[i])) << i;
    EXPECT_EQ(InControl<QMenu>(form.get(), "PMPrices")->defaultAction(), item) << "the last pricing chosen is the button's";
}

} // namespace

namespace {

// The warning colours of the settings reach the grid's cells: a row that takes the storage below
// zero, a row without a purchase price. With INV_SHOT_DIR set the priced window is saved there.
TEST_F(InInvoiceRowsViewTest, WarningColoursArePaintedIntoTheGrid)
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("ColorMinusOstat"), 0x0000C0);
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("ColorMinusOstatBG"), 0xD0D0FF);
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("ColorNullCena"), 0xC00000);
    // The colours have to reach the file before the ini object is dropped, as the next line makes
    // the program read them from there again.
    ini.UpdateFile();
    FreeAppIniFile(); // the colours are read when the settings load
    // The row of goods 2 brings in one package, so the balance is below zero whether or not the
    // invoice is counted in it.
    exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (2, null, -5, 1)");
    openForm();
    // Brings the stored balance into the rows. The colours are decided from row values, so this
    // has to come before the handler is asked.
    form->RefreshBalancesGoods();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    // Asks the grid's cell handler directly for its colours instead of reading pixels. The handler
    // judges the dataset's current row, so the cursor is moved there first, and the starting
    // background is neither of the configured colours.
    const auto paint = [&](int recNo, const char* field) {
        ds->SetRecNo(recNo);
        TGridFont font;
        TColor background = 0x1FFFFFFF;
        grid->OnGetCellParams(grid, ds->FieldByName(QLatin1String(field)), font, background, false);
        return std::pair{font.Color, background};
    };
    // Row 2 also sells below its purchase price. The colours of the negative balance are the ones
    // expected here.
    EXPECT_EQ(paint(2, "NAME"), std::pair(TColor(0x0000C0), TColor(0xD0D0FF))) << "below zero";
    EXPECT_EQ(paint(3, "NAME").first, TColor(0xC00000)) << "no purchase price";
    EXPECT_NE(paint(1, "NAME").first, TColor(0x0000C0)) << "a sound row keeps its colours";
    ds->First();
    QApplication::processEvents();
    if (const QString dir = qEnvironmentVariable("INV_SHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + QStringLiteral("/i41m-rows.png"));
}

} // namespace

namespace {

// The window's "Сверка" switches the rows' check mode: the quantity label shows the counted
// quantity beside the invoice's.
TEST_F(InInvoiceRowsViewTest, TheWindowsCheckModeIsTheRows)
{
    openForm();
    const QString plain = view()->LabSummaKol->text();
    // Setting the action's state by code sends the same toggle signal as a user's click, so the
    // window's handler runs.
    InControl<QAction>(form.get(), "ActionCheckQNT")->setChecked(true);
    EXPECT_TRUE(form->Data()->CheckQntMode);
    EXPECT_NE(view()->LabSummaKol->text(), plain);
    // The invoice's own quantity stays at the front and the counted one follows in brackets. The
    // counted number itself is left unchecked.
    EXPECT_TRUE(view()->LabSummaKol->text().startsWith(plain + QStringLiteral(" ("))) << view()->LabSummaKol->text().toStdString();
    InControl<QAction>(form.get(), "ActionCheckQNT")->setChecked(false);
    EXPECT_FALSE(form->Data()->CheckQntMode);
    // Leaving the mode must restore the text exactly, with no trace of the brackets.
    EXPECT_EQ(view()->LabSummaKol->text(), plain);
}

} // namespace

namespace {

// The window makes a column per goods group category; the rows fill it from their goods.
TEST_F(InInvoiceRowsViewTest, GoodsGroupColumnsShowTheGoodsGroups)
{
    // The chain runs from category 3 to group 30 to goods 1. It has to be stored before the window
    // opens, since the columns are made from the categories at that time.
    exec("insert into goods_groups_cat (id, name) values (3, 'Аптечные')");
    exec("insert into goods_groups (id, name, id_goods_groups_cat) values (30, 'Витамины', 3)");
    exec("insert into goods_groups_ref (id, id_goods, id_goods_groups) values (1, 1, 30)");
    openForm();
    // The category's id is the end of the field name, so category 3 gives goods_groups_3.
    EXPECT_GE(ColumnIndexByFieldName(view()->Grid(), QStringLiteral("goods_groups_3")), 0);
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("goods_groups_3"))->AsString(), QStringLiteral("Витамины"));
    // The common groups field shows the name of the group too. With one group, the two fields hold
    // the same text.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("GOODS_GROUPS_CODE"))->AsString(), QStringLiteral("Витамины"));
    ds->Next();
    // Goods 2 belongs to no group of the category. Its cell has to be empty and not keep the value
    // of the row before.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("goods_groups_3"))->AsString(), QString());
}

} // namespace

// A double click on a date column opens the calendar over the row's date; "Очистить" clears it.
TEST_F(InInvoiceRowsViewTest, ADoubleClickOnADateColumnOpensTheCalendar)
{
    openForm();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns().Items(i)->FieldName() == QStringLiteral("SHELF_LIFE"))
            grid->SetSelectedIndex(i);
    // Shared with the answerer by reference: the test names the button to press before each double
    // click.
    QString press;
    QDate shown;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   if (auto* c = qobject_cast<TCalendarForm*>(d)) {
                                                       // Recorded before SetDate, so it is the date the
                                                       // calendar opened with.
                                                       shown = c->Date();
                                                       if (press == QStringLiteral("Принять"))
                                                           c->SetDate(QDate(2031, 3, 4));
                                                   }
                                                   for (QPushButton* b : d->findChildren<QPushButton*>())
                                                       if (b->text() == press) {
                                                           // The button's own click closes the dialog, so the
                                                           // result returned below is the one the form chose
                                                           // for that button.
                                                           b->click();
                                                           break;
                                                       }
                                                   return d->result();
                                               }};
    // The middle of the selected cell in viewport coordinates, which is why the events below go to
    // the viewport and not to the grid.
    const QPoint at = grid->SelectedCoord().center();
    auto doubleClick = [&] {
        // Qt delivers a plain press before a double click, so the grid gets one here as well.
        QMouseEvent press1(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press1);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
    };
    press = QStringLiteral("Принять");
    doubleClick();
    EXPECT_EQ(shown, QDate::currentDate()) << "an empty date starts on today";
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date(), QDate(2031, 3, 4));
    press = QStringLiteral("Отмена");
    doubleClick();
    // The calendar now opens on the date stored by the first round, and cancelling leaves that
    // date alone.
    EXPECT_EQ(shown, QDate(2031, 3, 4));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date(), QDate(2031, 3, 4));
    press = QStringLiteral("Очистить");
    doubleClick();
    // Clearing stores null, which is different from an empty or default date value.
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("SHELF_LIFE"))->IsNull());
    EXPECT_EQ(ds->RecNo(), 1) << "the row stays current";
}

namespace {

// Selects the column of the given field. If the grid has no such column the selection stays as it
// was.
void selectColumn(TkmDBGrid* grid, const QString& Field)
{
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns().Items(i)->FieldName() == Field)
            grid->SetSelectedIndex(i);
    // repaint draws at once, unlike update, so whatever the view does while painting has been done
    // when the helper returns.
    grid->viewport()->repaint();
}

// Clicks the view's ellipsis button as a user would. The asserts inside return from this helper
// and not from the calling test, and they require the helper to return void.
void clickEllipsis(TInInvoiceRowsView* v)
{
    ASSERT_TRUE(v->EllipsisButton);
    ASSERT_TRUE(v->EllipsisButton->isVisible());
    const QPoint at = v->EllipsisButton->rect().center();
    QMouseEvent down(QEvent::MouseButtonPress, at, v->EllipsisButton->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A button counts a click when the release follows the press inside it, so both events are
    // sent to the same point.
    QMouseEvent up(QEvent::MouseButtonRelease, at, v->EllipsisButton->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->EllipsisButton, &down);
    QApplication::sendEvent(v->EllipsisButton, &up);
}

} // namespace

// The ellipsis button stands only on the columns that have one; on AdvPricesIn it opens the
// additional-prices list, whose accepted text goes into the row normalised.
TEST_F(InInvoiceRowsViewTest, TheEllipsisOfAdditionalPricesEditsTheList)
{
    openForm();
    TInInvoiceRowsView* v = view();
    TkmDBGrid* grid = v->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    selectColumn(grid, QStringLiteral("UNITS"));
    ASSERT_TRUE(v->EllipsisButton);
    // The button object exists already but is hidden, because the units column has no editor
    // behind it.
    EXPECT_FALSE(v->EllipsisButton->isVisible());
    ds->Edit();
    ds->FieldByName(QStringLiteral("AdvPricesIn"))->SetValue(QStringLiteral("12.5;7"));
    ds->Post();
    selectColumn(grid, QStringLiteral("AdvPricesIn"));
    QString offered;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* f = qobject_cast<TGetAdvPricesInForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   // Read before the list is changed. It shows how the
                                                   // stored text "12.5;7" is offered: two decimals for
                                                   // each price.
                                                   offered = f->Prices();
                                                   // The list opens on its first price, so this removes
                                                   // 12.50. With 3.25 appended, the accepted text is
                                                   // 7.00;3.25.
                                                   f->DeleteCurrent();
                                                   f->DataSet->Append();
                                                   f->DataSet->FieldByName(QStringLiteral("PRICE"))->SetValue(3.25);
                                                   f->DataSet->Append(); // an empty price is dropped
                                                   f->BitBtnOk->click();
                                                   return f->result();
                                               }};
    clickEllipsis(v);
    EXPECT_EQ(offered, QStringLiteral("12.50;7.00"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("AdvPricesIn"))->AsString(), QStringLiteral("7.00;3.25"));
    EXPECT_EQ(ds->RecNo(), 1);
}

// A scan into the GTIN editor replaces its text; a drug mark leaves its GTIN in the row.
TEST_F(InInvoiceRowsViewTest, AScanIntoTheGtinEditor)
{
    openForm();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    selectColumn(grid, QStringLiteral("GTIN"));
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog* d) {
                                                   auto* f = qobject_cast<TGetValStringForm*>(d);
                                                   // The receiver is a child of the editor. Feeding it
                                                   // the code directly stands in for the scanner's
                                                   // hardware.
                                                   auto* scanner = d->findChild<TkmBarCodeScanerReceiver*>();
                                                   if (!f || !scanner)
                                                       return int(QDialog::Rejected);
                                                   // A GS1 string: identifier 01 is followed by the 14
                                                   // digits of the GTIN, and identifier 21 by the
                                                   // serial number. The row keeps the 14 digits and
                                                   // nothing else.
                                                   scanner->GenerateEventForBarCode(QStringLiteral("0104601234567890215ABCDEFGHIJK"));
                                                   QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                                   QApplication::sendEvent(f->Edit, &enter);
                                                   return f->result();
                                               }};
    // This opens the editor with "4" already in it. The scan has to replace that digit, or the
    // GTIN would begin with it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
    QApplication::sendEvent(grid, &key);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("GTIN"))->AsString(), QStringLiteral("04601234567890"));
}

// The barcode editor behind the BarCode cell's ellipsis writes the edited code into the row.
TEST_F(InInvoiceRowsViewTest, TheBarcodeEditorOfTheEllipsis)
{
    openForm();
    TInInvoiceRowsView* v = view();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    selectColumn(v->Grid(), QStringLiteral("BarCode"));
    const QString before = ds->FieldByName(QStringLiteral("BarCode"))->AsString();
    // A placeholder that cannot equal the row's value, so the check below also proves that the
    // editor was found.
    QString shown = QStringLiteral("-");
    // This editor is reached through its own event loop and not through the modal answerer. The
    // timer is queued before the click, so it fires inside that loop and can fill in and close the
    // editor while the click is still being handled.
    QTimer::singleShot(0, form.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TBarCodeDialogForm*>(w); editor && editor->isVisible()) {
                shown = editor->Code();
                editor->EditBAR->setText(QStringLiteral("4601234567893"));
                editor->SpButtonDo->click();
            }
    });
    clickEllipsis(v);
    EXPECT_EQ(shown, before);
    // Compares the first twelve digits. The thirteenth digit of an EAN-13 code is its check digit
    // and is left out.
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("BarCode"))->AsString().startsWith(QStringLiteral("460123456789")));
}

// The last pricing command of the menu other than the standard dialog is offered again by a new window.
TEST_F(InInvoiceRowsViewTest, ThePricingMenuRemembersItsDefault)
{
    openForm();
    QMenu* prices = InControl<QMenu>(form.get(), "PMPrices");
    // Found by object name, so the test does not depend on the item's text.
    QAction* alt = prices->findChild<QAction*>(QStringLiteral("NNacAltGr1"));
    ASSERT_TRUE(alt);
    alt->trigger();
    // The default is remembered as a position among all the menu's actions, so adding or moving
    // items changes what a stored number points to.
    const int index = int(prices->actions().indexOf(alt));
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("defaultPMPricesIndex"), -1), index);
    // The old window is gone before the new one is made, so the default can only come from the ini
    // file.
    form.reset();
    CloseHints();
    form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
    EXPECT_EQ(InControl<QMenu>(form.get(), "PMPrices")->defaultAction(), InControl<QMenu>(form.get(), "PMPrices")->actions().value(index));
}

// The mark-up dialog's group is chosen from the goods groups book and comes back as its id.
TEST_F(InInvoiceRowsViewTest, TheMarkUpDialogsGroupIsAGoodsGroup)
{
    exec("insert into goods_groups (id, name) values (77, 'Витамины')");
    // The dialog is made by itself, without the invoice window. It needs no more than the goods
    // groups in the database.
    TNaklNacForm dialog;
    // The last argument is the group's id. The dialog looks up its name for the edit box but gives
    // back the id.
    dialog.SetParams(5, false, 0, false, 0, false, 0, 77);
    EXPECT_EQ(dialog.GetParams().NacGroup, 77);
    EXPECT_EQ(dialog.EditGroup->text(), QStringLiteral("Витамины"));
    // Zero means no group, and setting it has to remove the 77 left by the call above.
    dialog.SetParams(5, false, 0, false, 0, false, 0, 0);
    EXPECT_EQ(dialog.GetParams().NacGroup, 0);
}

// Scrolling the rows moves an open batch-card picker to the row's goods; no picker, nothing opens.
TEST_F(InInvoiceRowsViewTest, AnOpenCardPickerFollowsTheRow)
{
    openForm();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    ds->Next();
    // The cursor has already moved through the rows by now, so this shows that moving does not
    // create a picker.
    EXPECT_EQ(ExistingGetNNKartForm(), nullptr);
    // Owned by the test and destroyed at its end, before TearDown takes the window down.
    std::unique_ptr<TGetNNKartForm> picker(GetNNKartForm());
    // The picker starts its search from this timer. The test looks at the parameters alone, so it
    // stops the timer here and again after each move that may have restarted it.
    picker->StartTimer->stop();
    ds->First();
    picker->StartTimer->stop();
    // The picker is given the goods id as text, and below it the storage of the invoice's header.
    EXPECT_EQ(picker->Code(), QStringLiteral("1"));
    EXPECT_EQ(picker->thID_STORAGE, 1001);
    ds->Last();
    picker->StartTimer->stop();
    EXPECT_EQ(picker->Code(), QStringLiteral("3"));
}

// The goods-code finder behind the ID_GOODS ellipsis, without its exclude button, gives the row its goods.
TEST_F(InInvoiceRowsViewTest, TheGoodsCodeFinderOfTheEllipsis)
{
    openForm();
    TInInvoiceRowsView* v = view();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    selectColumn(v->Grid(), QStringLiteral("ID_GOODS"));
    QString name;
    // Starts as true, so the check fails if the finder never opened.
    bool excludeShown = true;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* f = qobject_cast<TFindCodeForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   name = f->GetForeignName();
                                                   // A child of a hidden window never counts as
                                                   // visible, so the finder is shown for a moment
                                                   // before its button is asked.
                                                   f->show();
                                                   excludeShown = f->BtnMiss->isVisible();
                                                   f->hide();
                                                   // The spaces are there to show that the id is
                                                   // trimmed before it is used.
                                                   f->FID = QStringLiteral(" 2 ");
                                                   // The value of QDialog::Accepted.
                                                   return 1;
                                               }};
    clickEllipsis(v);
    EXPECT_EQ(name, QStringLiteral("Товар 1"));
    EXPECT_FALSE(excludeShown);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 2);
    // The chosen goods were posted, so the row is not left in edit state.
    EXPECT_EQ(ds->State(), dsBrowse);
}

// A barcode typed into its cell and a goods id typed into its digits-only cell look up the row's
// registry price; the goods id's one goes by the producer the new row takes from its goods.
TEST_F(InInvoiceRowsViewTest, ATypedBarcodeOrGoodsIdLooksUpTheRegistryPrice)
{
    // The links go before the prices they refer to.
    exec("delete from registry_prices_reg");
    exec("delete from registry_prices");
    exec("update or insert into producers (id, name) values (7, 'Завод') matching (id)");
    exec("update goods set id_producers = 7 where id = 2");
    exec("insert into registry_prices (id, barcode, price) values (1, '4601234567893', 321.5)");
    // Goods 2 has two prices, 150 linked with producer 7 and 200 with producer 8. Only a lookup
    // that also goes by the producer can tell them apart, and the goods name producer 7.
    exec("insert into registry_prices (id, price) values (9, 150)");
    exec("insert into registry_prices (id, price) values (10, 200)");
    exec("insert into registry_prices_reg (id, id_registry_prices, id_goods, id_producers) values (1, 9, 2, 7)");
    exec("insert into registry_prices_reg (id, id_registry_prices, id_goods, id_producers) values (2, 10, 2, 8)");
    // Links of goods and producer, then the barcode.
    exec("update db_vars set registrypricesalgorithm = 3, checkreestronlyforliveneed = 0");
    openForm();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    auto price = [ds] { return ds->FieldByName(QStringLiteral("PRICE_RP"))->AsCurrency(); };
    auto typeKey = [](QWidget* w, Qt::Key key, const QString& text) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    };
    QString shown;
    // One answerer serves three keys and goes by the text the editor opened with. For "4" it puts
    // in the whole barcode, for "a" it types one more letter, and for "2" it just presses Enter.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* f = qobject_cast<TGetValStringForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   shown = f->Edit->text();
                                                   if (shown == u"4")
                                                       f->Edit->setText(QStringLiteral("4601234567893"));
                                                   else if (shown == u"a")
                                                       typeKey(f->Edit, Qt::Key_X, QStringLiteral("x"));
                                                   typeKey(f->Edit, Qt::Key_Return, QString());
                                                   return f->result();
                                               }};
    ds->First();
    selectColumn(grid, QStringLiteral("BarCode"));
    typeKey(grid, Qt::Key_4, QStringLiteral("4"));
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("BarCode"))->AsString(), QStringLiteral("4601234567893"));
    // Goods 1 has no registry links, so the price is found by the barcode.
    EXPECT_EQ(price(), Currency::fromDouble(321.5));

    // A letter stays in the goods-id editor and is refused there with a word; the typed id makes a row.
    selectColumn(grid, QStringLiteral("ID_GOODS"));
    typeKey(grid, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(shown, QStringLiteral("a"));
    // Enter on a text that is not a number added no row, so the three rows of openForm are still
    // all there.
    EXPECT_EQ(ds->RecordCount(), 3);
    typeKey(grid, Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(shown, QStringLiteral("2"));
    // An id typed into this cell makes a new row. It does not change the goods of the row the
    // cursor was on.
    ASSERT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 2);
    // The producer has to be in the row before the price is looked up, otherwise the linked price
    // of 150 could not be chosen.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt(), 7);
    EXPECT_EQ(price(), Currency::fromInt(150));
    EXPECT_EQ(ds->State(), dsBrowse);
}

// Backspace in the goods-code cell opens its editor empty; the typed code fills a new row.
TEST_F(InInvoiceRowsViewTest, BackspaceOpensTheGoodsCodeEditor)
{
    exec("update goods set code = 'A-3' where id = 3");
    openForm();
    TkmDBGrid* grid = view()->Grid();
    TClientDataSet* ds = form->Data()->TaThis();
    ds->First();
    selectColumn(grid, QStringLiteral("CODE_GOODS"));
    // A placeholder, so that an editor that never opened is not mistaken for one that opened
    // empty.
    QString shown = QStringLiteral("-");
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* f = qobject_cast<TGetValStringForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   shown = f->Edit->text();
                                                   f->Edit->setText(QStringLiteral("A-3"));
                                                   QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                                   QApplication::sendEvent(f->Edit, &enter);
                                                   return f->result();
                                               }};
    // Backspace carries a control character as its text. It has to open the editor like a typed
    // character but must not end up in its text.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(grid, &back);
    EXPECT_EQ(shown, QString());
    ASSERT_EQ(ds->RecordCount(), 4);
    // The row was found by the goods' code A-3, which belongs to goods 3, and not by its id.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 3);
}
