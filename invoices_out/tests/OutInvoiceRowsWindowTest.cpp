// The outgoing window's rows on a real database: goods chosen through the window's batch choice,
// priced through its "Расценка" menu, the card file command, the warning colours, the row menu's
// settings, the marks handed back by the marks editor, and a look at the priced and marked rows.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "invoices_in/GetValUnit.h"
#include "invoices_in/InvoiceMarksInterfaces.h"
#include "invoices_out/OutInvoiceMarksCommands.h"
#include "testkit/ScriptedQuestions.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs the outgoing invoice window over a small shop built in the database: a storage, a buyer, a
// supplier and one receipt with three batches. Ids are derived from the goods number, so goods 11
// has batch 211 and card 311. A case opens the form, lets pickers answer the batch choice and
// onModal answer the dialogs, then drives menus, cells and actions and reads the outcome back.
// Rows come from form->Data()->TaThis(), a dataset with one current record, so a case locates its
// row before it reads or edits it.
class OutInvoiceRowsWindowTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterInvoicesOut();
        ConnectDM({"GOODS_DISCOUNTS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES",
                   "DOC_REASONS", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека \"Здоровье\"', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        // The receipt that the batches below belong to. Its date is bound to the current day, so
        // the data does not age with the calendar.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '77', ?, 1001, 1004, 5, 1)",
             {QDate::currentDate()});
        const struct { int goods; const char* name; double price, priceOut; } batches[] = {
            {11, "Аспирин 500 мг №10", 80, 100}, {12, "Бинт стерильный 7х14", 20, 31.5}, {13, "Валидол 60 мг №10", 40, 55},
        };
        // Card and batch refer to each other by computed ids: goods 11 gives card 311, which names
        // batch 211 before that batch is inserted two statements later.
        for (const auto& b : batches) {
            exec("insert into goods (id, name, code, nds) values (?, ?, ?, 10)", {b.goods, QString::fromUtf8(b.name), 1000 + b.goods});
            exec("insert into cards (id, id_goods, price, nds, seria, id_in_invoices_rows) values (?, ?, ?, 10, 'AB1', ?)",
                 {300 + b.goods, b.goods, b.price, 200 + b.goods});
            // The full 50 units are still in balance, so the quantities chosen in the tests, 10 at
            // the most, are covered by the stock.
            exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, balance, "
                 "balance_dnmr, price, price_out, nds_out) values (?, 101, ?, ?, 50, 1, 50, 1, ?, ?, 10)",
                 {200 + b.goods, b.goods, 300 + b.goods, b.price, b.priceOut});
        }
        // The discount is bound to goods 11 and to basis 8, the one the tests give the invoice. It
        // turns 100 into 90 and leaves goods 12 and 13 at their batch prices.
        exec("insert into goods_discounts (id_goods, discount, id_doc_reasons_out) values (11, -10, 8)");
    }
    void TearDown() override
    {
        // The window goes first, while the database and the settings file it works with still
        // exist.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        // Runs while appFolder still exists, because the members of a fixture are destroyed only
        // after TearDown.
        FreeAppIniFile();
    }
    // Finds the command by its object name, so an item renamed in the menu has to be renamed in
    // the tests as well.
    QAction* pricesItem(const char* Name) const { return form->findChild<QMenu*>(QStringLiteral("PMPrices"))->findChild<QAction*>(QLatin1String(Name)); }
    // Returns -1 when no row ships from the batch, which cannot be mistaken for one of the prices
    // expected here. The search moves the current record, so a caller that needs another row must
    // locate it again.
    Currency priceOf(qint64 Batch) const
    {
        TClientDataSet* rows = form->Data()->TaThis();
        return rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), Batch) ? rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency()
                                                                           : Currency::fromDouble(-1);
    }

    // Declared ahead of exeName, whose initializer reads the path. Members are destroyed in
    // reverse order, so the folder outlives that setting.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // Must precede registration, which keeps a pointer to it, and form, so that the window is
    // destroyed before the pickers.
    TTestBatchPickers pickers;
    const TRegistration<IOutBatchPickers> registration{&pickers};
    std::unique_ptr<TOutInvoiceForm> form;
    // The dialogs over the cells, answered by the test (rejected when none is set).
    std::function<int(QDialog*)> onModal;
    // Class names of the modal dialogs in the order they were opened. The name is noted before the
    // dialog is answered, so a rejected dialog counts too.
    QStringList dialogs;
    // The lambda looks at onModal at the moment a dialog opens, so a test can change the answer
    // between two edits.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   dialogs << QString::fromLatin1(d->metaObject()->className());
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};

    // A new invoice of the storage with the batches of goods 11 and 12 (3 and 1 chosen).
    void OpenWithRows()
    {
        // The registry creates the form by class name, which works because SetUp has called
        // RegisterInvoicesOut. The cast relies on that name belonging to this very class.
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        form->SetNoDialog(true);
        form->SetIDStorage(1001);
        // Basis 8 is the one the fixed discount in SetUp is stored for; with another basis the
        // discount command would find no entry for goods 11.
        form->SetIDDocReason(8);
        form->SetIDORG(1003);
        ASSERT_TRUE(form->NewOpen());
        // The choice is laid out by batch id before the goods are set, because setting the goods
        // is what asks for it. The result is two rows, 3 units of batch 211 and 1 of batch 212.
        pickers.Chosen = {{211, TRational(3)}, {212, TRational(1)}};
        form->SetIDGoods(11);
        form->SetIDGoods(12);
    }
    void selectCell(qint64 Batch, const char* Field)
    {
        // EditSelectedCell works on the current record and the selected column, so both have to be
        // set: the row here, the column in the loop below.
        ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), Batch));
        // The column is searched by field name, since its index depends on the layout of the grid.
        // Reaching the end without a match fails the test with the field's name.
        for (int i = 0; i < form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns().Count(); ++i)
            if (form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns().Items(i)->FieldName().compare(QLatin1String(Field), Qt::CaseInsensitive) == 0) {
                form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->SetSelectedIndex(i);
                return;
            }
        FAIL() << Field;
    }
};

} // namespace

TEST_F(OutInvoiceRowsWindowTest, GoodsChosenAndPricedThroughTheWindow)
{
    form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    form->SetNoDialog(true);
    form->SetIDStorage(1001);
    form->SetIDDocReason(8);
    form->SetIDORG(1003);
    ASSERT_TRUE(form->NewOpen());
    // Unlike in OpenWithRows, each of the three goods gets a batch, so that the total mixes a
    // discounted price with two untouched ones.
    pickers.Chosen = {{211, TRational(3)}, {212, TRational(10)}, {213, TRational(2)}};
    for (qint64 goods : {11, 12, 13})
        form->SetIDGoods(goods);
    ASSERT_EQ(form->Data()->TaThis()->RecordCount(), 3);
    // The starting price is the batch's sale price of 100, not its purchase price of 80.
    EXPECT_EQ(priceOf(211), Currency::fromDouble(100));
    EXPECT_TRUE(form->DocIsChanged());
    // The fixed discount of the basis, twice: once applied.
    for (int run = 0; run < 2; ++run)
        pricesItem("NNacFromFDSC")->trigger();
    // A price of 81 would mean that the second run took its 10% from the already reduced 90.
    EXPECT_EQ(priceOf(211), Currency::fromDouble(90));
    // Goods 12 has no entry in goods_discounts, so the command leaves its price alone.
    EXPECT_EQ(priceOf(212), Currency::fromDouble(31.5));
    EXPECT_TRUE(form->Data()->NacFromFDSCChecked);
    EXPECT_EQ(form->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text(), QStringLiteral("695,00")); // 3 x 90 + 10 x 31.50 + 2 x 55
    // "Расценка" repeats the command used last.
    form->SetAutoShowSumma(true);
    EXPECT_EQ(form->findChild<QMenu*>(QStringLiteral("PMPrices"))->defaultAction(), pricesItem("NNacFromFDSC"));
    form->ActionKart->trigger();
    // The command has to reach the registered pickers, which count the request instead of opening
    // a real card file.
    EXPECT_EQ(pickers.CardFiles, 1);
    form->resize(1280, 600);
    form->show();
    // Lets Qt handle the pending show and layout events, otherwise the picture could be taken of a
    // window not yet laid out.
    QApplication::processEvents();
    saveShot(form.get(), "o43b-rows.png");
}

// Each step selects a cell, sets the answer for the next dialog and passes a key to
// EditSelectedCell, whose result tells whether the cell accepted the edit.
TEST_F(OutInvoiceRowsWindowTest, CellEditingOfTheOutgoingColumns)
{
    OpenWithRows();
    // A minus in the discount column opens the percent dialog with it; -10 of the batch's 100.
    selectCell(211, "ADVPERCENT");
    QString firstText;
    onModal = [&firstText](QDialog* d) {
        // A dialog of another class is rejected rather than filled in, so a wrong editor shows up
        // as a failed expectation.
        auto* dialog = qobject_cast<TGetVal1Form*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        // Read before the text is replaced, since this is the proof that the typed key was carried
        // into the dialog.
        firstText = dialog->EditValue->text();
        dialog->EditValue->setText(QStringLiteral("-10"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(form->EditSelectedCell(u'-'));
    EXPECT_EQ(firstText, QStringLiteral("-"));
    EXPECT_EQ(priceOf(211), Currency::fromDouble(90));
    // The rounding rule chosen there is this window's, not the incoming one's.
    onModal = [](QDialog* d) {
        auto* dialog = qobject_cast<TGetValForm*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->EditValue->setText(QStringLiteral("5"));
        // An index other than the default 0, so that the stored value can be told from a missing
        // one.
        dialog->EditRovn->setCurrentIndex(3);
        return int(QDialog::Accepted);
    };
    // Without a typed character the same column opens TGetValForm, the dialog with the rounding
    // choice, instead of TGetVal1Form.
    EXPECT_TRUE(form->EditSelectedCell(QChar(0)));
    // The key ends with the field name and the section is the window's class name, so each column
    // and each window keeps its own rule. The incoming section must still give the default 0.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TOutInvoiceForm"), QStringLiteral("GetValEditRovnADVPERCENT"), 0), 3);
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("GetValEditRovnADVPERCENT"), 0), 0);
    // The supplier's percent is not edited here.
    dialogs.clear();
    selectCell(211, "PERCENT_IN");
    EXPECT_FALSE(form->EditSelectedCell(u'5'));
    // The list was emptied just before, because the two edits above had put their dialogs into it.
    // Empty now means that the cell refused the key without opening one.
    EXPECT_TRUE(dialogs.isEmpty());
    // A card number typed into "№ Карточки" adds a unit of that batch.
    selectCell(212, "ID_CARDS");
    onModal = [](QDialog* d) {
        auto* dialog = qobject_cast<TGetVal1Form*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        // 312 is the card of goods 12, so it leads to batch 212. It replaces the 3 with which the
        // editor was opened.
        dialog->EditValue->setText(QStringLiteral("312"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(form->EditSelectedCell(u'3'));
    ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 212));
    // The row started with 1 unit and the card adds one more, in the same row.
    EXPECT_EQ(form->Data()->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 2);
}

TEST_F(OutInvoiceRowsWindowTest, WarningColoursPickListAndMenuSettings)
{
    // The rates are replaced by a known list, which the pick list check further down expects split
    // at the commas.
    exec("delete from enums where name = 'nds'");
    exec("insert into enums (name, fvalues) values ('nds', '0,10,20')");
    // Set before the window opens, to a value of the test's own that the MAXCENA case then
    // compares with.
    AppIniFile().SetColorMaxCena(0x00C000);
    OpenWithRows();
    const TShowColumnProperties& rules = form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->ShowColumnProperties();
    TClientDataSet* rows = form->Data()->TaThis();
    // The outgoing window's own rules; the reconciliation rules of the incoming one are not there.
    const struct { const char* tag; const char* field; TColor font; } colours[] = {
        {"NOTCARD", "PRICE", AppIniFile().GetColorNotKart()},
        {"NOTCARD", "NAME", clWindowText},
        {"MINUSFREEBALANCE", "NAME", AppIniFile().GetColorFreeMinusOstat()},
        {"MAXCENA", "PRICE", AppIniFile().GetColorMaxCena()},
        {"MAXCENA", "PRICE_OUT", clWindowText},
        {"CHECKQNT", "NAME", clWindowText},
    };
    // A colour from the settings means that the tag has a rule for that field, clWindowText that
    // it has none. NOTCARD, for example, colours PRICE but leaves NAME as it was.
    for (const auto& c : colours) {
        // Fresh for each case: a tag without a rule leaves the font as it is, so a shared one
        // would carry over the colour of the case before.
        TGridFont font;
        TColor background = clNone;
        rules.GetValue(QLatin1String(c.tag), rows->FieldByName(QLatin1String(c.field)), font, background);
        EXPECT_EQ(font.Color, c.font) << c.tag << " " << c.field;
    }
    // A row's tags: from its batch, then "0%/10%/18%" paints the rows of that rate.
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 211));
    // Batch 211 has its card 311, so the tag for a missing card must be absent.
    EXPECT_FALSE(form->CellTags(QStringLiteral("PRICE")).contains(QStringLiteral("NOTCARD")));
    // The goods and batches of SetUp carry a rate of 10, which is why this item marks the current
    // row.
    form->findChild<QMenu*>(QStringLiteral("NNDSControl"))->findChild<QAction*>(QStringLiteral("NNDSControl10"))->trigger();
    EXPECT_TRUE(form->CellTags(QStringLiteral("PRICE")).contains(QStringLiteral("#NDSCONTROL")));
    // Only the VAT column offers the enumeration's rates.
    for (int i = 0; i < form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns().Count(); ++i) {
        const TkmColumn* column = form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns().Items(i);
        EXPECT_EQ(column->PickList, column->FieldName().toUpper() == u"NDS" ? QStringList({"0", "10", "20"}) : QStringList())
            << column->FieldName().toStdString();
    }
    // The refresh timer runs once the invoice is open; its period matches the 5000 that the end of
    // this test writes to AutoRefreshGoodsInterval.
    EXPECT_TRUE(form->TimerBalances->isActive());
    EXPECT_EQ(form->TimerBalances->interval(), 5000);

    // The menu's automatic field search and sort order live on in the local settings.
    form->NAutoFields->trigger();
    // The position in the menu is also the number of the sort order: entry 3, counted from 0,
    // sorts by NAME and is stored as 3.
    form->findChild<QMenu*>(QStringLiteral("NSort"))->actions().at(3)->trigger();
    EXPECT_EQ(form->SortedIndex(), 3);
    EXPECT_EQ(rows->IndexFieldNames(), QStringLiteral("NAME"));
    form->CloseInvoice(true);
    form.reset();
    // Read after the window has been destroyed, so the values can only come from the settings and
    // not from the form.
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TOutInvoiceForm"), QStringLiteral("AutoFields"), false));
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TOutInvoiceForm"), QStringLiteral("SORTEDINDEX"), 0), 3);
    // Written between the two windows, so that the second one is created with an interval of 0 and
    // must not have its timer running.
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("AutoRefreshGoodsInterval"), QStringLiteral("0"));
    form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    EXPECT_TRUE(form->NAutoFields->isChecked());
    EXPECT_EQ(form->SortedIndex(), 3);
    EXPECT_TRUE(form->findChild<QMenu*>(QStringLiteral("NSort"))->actions().at(3)->isChecked());
    EXPECT_FALSE(form->TimerBalances->isActive());
    // The changed settings are put back at the end, so that the values chosen here do not stay
    // behind.
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("AutoRefreshGoodsInterval"), QStringLiteral("5000"));
    AppIniFile().WriteBool(QStringLiteral("TOutInvoiceForm"), QStringLiteral("AutoFields"), false);
    AppIniFile().WriteInteger(QStringLiteral("TOutInvoiceForm"), QStringLiteral("SORTEDINDEX"), 0);
}

// The marks editor itself is tested with the real editor in the marking library's tests.
TEST_F(OutInvoiceRowsWindowTest, AllMarksDeleted)
{
    OpenWithRows();
    TClientDataSet* rows = form->Data()->TaThis();
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 211));
    // Marks are tied to the row's own key and not to its batch, because several rows may ship from
    // the same batch.
    const int row = rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    // The window takes two marks of the row back, as the editor hands them.
    auto* back = qobject_cast<IInterfaceInvoiceMarks*>(form->MarksCommands);
    // qobject_cast finds an interface only if the class declares it to Qt's meta-object system;
    // otherwise the result is null and the calls below would crash.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->InvoiceMarks(), form->Data()->CDSMarks());
    EXPECT_TRUE(back->IsOutgoingInvoice());
    EXPECT_EQ(back->RowBatch(row), 211);
    TEditedMark first, second;
    first.Barcode = QStringLiteral("0104601234567893215AAAAAAAAAAAA");
    second.Barcode = QStringLiteral("0104601234567893215BBBBBBBBBBBB");
    // The two barcodes differ only in their tails, which is enough to make them two marks.
    ASSERT_TRUE(back->SaveEditedMarks(row, {first, second}));
    // No row has this key, so the marks are refused, and the count checked next must still be 2.
    EXPECT_FALSE(back->SaveEditedMarks(row + 100, {first}));
    EXPECT_EQ(form->Data()->CDSMarks()->RecordCount(), 2);
    ASSERT_TRUE(rows->Locate(QStringLiteral("IDPRIMARY"), row));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(), 2);
    // Marks do not set the quantity: the row keeps its 3 units with two marks on it.
    EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 3);
    QAction* clear = form->findChild<QMenu*>(QStringLiteral("PopupMenuNaklForm"))->findChild<QAction*>(QStringLiteral("NClearMarks"));
    ASSERT_NE(clear, nullptr);
    {
        // Answer 2 declines the question and 1, in the next block, confirms it. Each block limits
        // its scripted answers to a single trigger.
        TScriptedQuestions no({2});
        clear->trigger();
    }
    EXPECT_EQ(form->Data()->CDSMarks()->RecordCount(), 2);
    {
        TScriptedQuestions yes({1});
        clear->trigger();
        EXPECT_EQ(yes.Asked(), QStringList{QStringLiteral("Удалить все марки в накладной?")});
    }
    EXPECT_EQ(form->Data()->CDSMarks()->RecordCount(), 0);
    // The count kept in the row has to follow the emptied marks table, so the row is looked up
    // again and read.
    ASSERT_TRUE(rows->Locate(QStringLiteral("IDPRIMARY"), row));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(), 0);
    EXPECT_TRUE(form->DocIsChanged());
}

// "Продублировать строку" copies the row to ship from the same batch; "Редактировать выделенный
// товарный код" opens the goods book's editor; "Товары" opens the goods list for this invoice.
TEST_F(OutInvoiceRowsWindowTest, RowCommandsOfTheGridMenuAndTheGoodsList)
{
    OpenWithRows();
    TClientDataSet* rows = form->Data()->TaThis();
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 211));
    const int original = rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    const Currency price = rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency();
    // Makes the row look already stored, with an id and an earlier quantity. The id is beyond 32
    // bits, so it also needs a large integer field.
    rows->Edit();
    rows->FieldByName(QStringLiteral("ID"))->SetValue(5000000001LL);
    rows->FieldByName(QStringLiteral("QUANTITY_OLD"))->SetValue(3);
    rows->Post();
    EXPECT_EQ(form->NDoubleStr->text(), QStringLiteral("Продублировать строку"));
    EXPECT_EQ(form->NDoubleStr->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    // Qt serves the shortcut of an action only through a widget the action was added to, here the
    // grid.
    EXPECT_TRUE(form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->actions().contains(form->NDoubleStr));
    form->NDoubleStr->trigger();
    // Two rows plus the copy. The copy is now the current record, so the checks below read it
    // without locating it.
    ASSERT_EQ(rows->RecordCount(), 3);
    EXPECT_NE(rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), original);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt(), 211);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt(), 311);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 11);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 3);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), price);
    // With the id of the original the copy would stand for the same stored row, so both values
    // must start empty.
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("QUANTITY_OLD"))->IsNull());
    EXPECT_TRUE(form->DocIsChanged());

    dialogs.clear();
    form->NEditNN->trigger();
    // No answer is set in this test, so the editor is recorded and rejected at once.
    EXPECT_EQ(dialogs.size(), 1) << "the goods book's editor of the row's goods";

    form->show();
    form->ActionSpTovar->trigger();
    // The test takes the list window over. As a local it is destroyed before the fixture's form,
    // to which its Destination points.
    std::unique_ptr<tR7RefGoodsForm> list(FindFormByClass<tR7RefGoodsForm>());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Destination, form.get());
    EXPECT_EQ(list->StorageID(), 1001);
    // The cast is needed for the comparison: the interface part of the form may lie at another
    // address than the form itself.
    EXPECT_EQ(list->GoodsDestination(), static_cast<IInterfaceRefGoodsDestination*>(form.get()));
}

TEST_F(OutInvoiceRowsWindowTest, PricedAndMarkedInvoiceInColour)
{
    OpenWithRows();
    pricesItem("NNacFromFDSC")->trigger();
    TClientDataSet* rows = form->Data()->TaThis();
    // One marked row with a mark short, one marked row, and the goods without a batch.
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 211));
    rows->Edit();
    // Set by hand, because SetUp's goods are not described as marked. Edit works on the current
    // record, hence the Locate before it.
    rows->FieldByName(QStringLiteral("ISMARKING"))->SetValue(1);
    rows->Post();
    auto* marks = form->MarksCommands;
    TEditedMark mark;
    mark.Barcode = QStringLiteral("0104601234567893215AAAAAAAAAAAA");
    // One mark for 3 units leaves the row two short, the state the picture is meant to show.
    ASSERT_TRUE(marks->SaveEditedMarks(rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), {mark}));
    EXPECT_TRUE(form->CellTags(QStringLiteral("MARKS_COUNT")).contains(QStringLiteral("ISMARKING")));
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 212));
    // The selection acts on the current record, so batch 212 had to be located first.
    form->RowsUnits().Rows->ToggleSelect();
    EXPECT_TRUE(form->CellTags(QStringLiteral("NAME")).contains(QStringLiteral("SELECTED")));
    form->resize(1280, 600);
    form->show();
    QApplication::processEvents();
    saveShot(form.get(), "o43e-window.png");
}

