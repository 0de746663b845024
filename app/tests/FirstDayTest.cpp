// A pharmacy's first day, as a new user meets it: a new database made by the program's own creation
// routine, its books filled, two suppliers' price lists loaded (a CSV file and an .xlsx file), an
// order of two-digit quantities typed into the summary price list and its requests formed, an
// incoming invoice with series and expiry entered, saved, closed, reopened from the register and
// corrected, a sale of two goods with a discount at the cash desk against the stand-in register,
// and the invoice and the check printed to PDF through their standard forms. Every window is
// reached from the main menu or the window's own commands and keys; only the user's answers to
// modal dialogs are given by the test. With OST_SHOTS_DIR set, a picture of each step goes there;
// with OST_FIRST_DAY_DATABASE set, the day's database goes there for the command sweep.
#include "app/tests/PharmacyWalk.h"
#include "cash/CashClose.h"
#include "cash/CashCommands.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPricingDialog.h"
#include "cash/CashPrint.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashScanner.h"
#include "cash/CashUnit.h"
#include "cash/tests/CashDeviceFixture.h"
#include "dbkit/kmDBExport.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "import/ReadTableReaders.h"
#include "import/TableFileForm.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "journals/CashBatchPickers.h"
#include "journals/InInvoicesListUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "prices/EditPricesUnit.h"
#include "prices/MultiPriceOrderTotalUnit.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PricesUnit.h"
#include "prices/r7RefPReqsUnit.h"
#include "reports/FR3ManagerUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/Printers.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

// The cash tests' stand-in register: its script records every entry point the program calls.
FS_REGISTER_RTTI_MODULE(TFunctions_DeviceStandIn)

namespace {

// The goods names serve both as input and as expected text. Lists are compared after sorting, so
// the expected pairs put the aspirin first because "А" sorts before "Б". The summary price list
// step looks for only the first 12 characters, "Аспирин Кард" and "Бинт марлевы", so the two names
// must go on differing within that length.
const QString kAspirin = QStringLiteral("Аспирин Кардио таб. п/о 100мг №28");
const QString kBandage = QStringLiteral("Бинт марлевый стерильный 7м х 14см");
// The barcodes tie the steps together: they are stored with the goods, written into both
// suppliers' files and finally typed at the cash desk to sell the same goods.
const QString kAspirinBarcode = QStringLiteral("4601234567890");
const QString kBandageBarcode = QStringLiteral("4607004410018");

// Each step is a void method because a fatal gtest assertion returns from the function it stands
// in and needs a void return type. Such a failure ends only that step; the test body goes on to
// the next one. The helpers that return a value, priceRows and currentInvoice, therefore contain
// no assertions and report trouble as an empty list or a null pointer.
class FirstDayTest : public TPharmacyWalk
{
protected:
    // The base class finishes first, so the database is copied only after its teardown, and a
    // failure recorded during that teardown also stops the hand-over.
    void TearDown() override
    {
        TPharmacyWalk::TearDown();
        handOverDatabase();
    }

    // The day's database, once the day went well, for the tests that work on it (the command
    // sweep): copied to OST_FIRST_DAY_DATABASE when that is set; a day that failed leaves none.
    void handOverDatabase() const
    {
        const QString target = qEnvironmentVariable("OST_FIRST_DAY_DATABASE");
        if (target.isEmpty())
            return;
        // The old copy goes before the outcome is looked at, so after a failed day no database
        // from an earlier run is left to be taken for today's. It is also needed on success,
        // because QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        if (HasFailure() || database.isEmpty())
            return;
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(database, target)) << target.toStdString();
    }

    // ---- the steps -------------------------------------------------------------------------

    void fillBooks()
    {
        storage = addOrg(QStringLiteral("Аптека «Первая»"), QStringLiteral("7702000002"), {.Storage = true});
        supplier1 = addOrg(QStringLiteral("ООО «Фармсклад»"), QStringLiteral("7701234567"), {.Supplier = true});
        supplier2 = addOrg(QStringLiteral("АО «Медторг»"), QStringLiteral("7705555555"), {.Supplier = true});
        ASSERT_NE(0, storage);
        ASSERT_NE(0, supplier1);
        ASSERT_NE(0, supplier2);
        aspirin = addGoods(kAspirin, QStringLiteral("1001"), kAspirinBarcode, QStringLiteral("уп"));
        bandage = addGoods(kBandage, QStringLiteral("1002"), kBandageBarcode, QStringLiteral("шт"));
        ASSERT_NE(0, aspirin);
        ASSERT_NE(0, bandage);
        // The pharmacy just added becomes the current storage. The incoming invoice later starts
        // with this storage without anyone choosing it, and enterInvoice checks that it did.
        AppIniFile().SetCurrentStorage(storage);

        // The goods book from the menu shows both goods.
        TForm* book = openFromMenu<TForm>("ActionSpTovar", "tR7RefGoodsForm");
        ASSERT_TRUE(book);
        TkmDBGrid* grid = nullptr;
        // The window may hold several grids, so the goods grid is recognised by an active dataset
        // that has both NAME and BARCODE. The search is repeated on each poll, since a dataset may
        // become active only after the window has appeared, and it ends when both rows are there.
        ASSERT_TRUE(PumpUntil([&] {
            for (TkmDBGrid* g : book->findChildren<TkmDBGrid*>())
                if (g->DataSet() && g->DataSet()->Active() && g->DataSet()->FindField(QStringLiteral("NAME"))
                    && g->DataSet()->FindField(QStringLiteral("BARCODE")))
                    grid = g;
            return grid && grid->DataSet()->RowCount() == 2;
        })) << "goods grids: " << book->findChildren<TkmDBGrid*>().size();
        QStringList names;
        for (int r = 0; r < grid->DataSet()->RowCount(); ++r) {
            grid->DataSet()->GotoRow(r);
            names << shown(grid, QStringLiteral("NAME"));
        }
        // Sorting makes the check independent of the order in which the grid lists the goods; the
        // expected list has to be written in sorted order too.
        names.sort();
        EXPECT_EQ(listText({kAspirin, kBandage}), listText(names));
        shot(book, "01-goods-book.png");
        closeChildren();
    }

    // "Новый " in the price lists window: the header of the supplier's price list.
    void newPriceList(TPricesForm* Prices, qint64 Supplier)
    {
        auto* append = Prices->findChild<QToolButton*>(QStringLiteral("BtnAppendReestr"));
        ASSERT_TRUE(append);
        // The answer is prepared before the click, because the dialog comes up and is finished
        // while the click is being handled. It returns the result that the form's own BitBtn1Click
        // left, not a fixed "accepted", so a header the form refuses is not passed off as entered.
        TModalAnswers answers({As<TEditPricesHeadersForm>([&](TEditPricesHeadersForm* f) {
            f->Orgs->SetIDInt(Supplier);
            RefreshComboEditText(f->EditOrg);
            f->CheckCanUse->setChecked(true);
            f->BitBtn1Click();
            return f->result();
        })});
        append->click();
        EXPECT_EQ(1, answers.Asked);
        PumpEvents();
    }

    // "Импорт" → "Импорт вручную из файла": the table-file window reads the file the user chose,
    // the mapping window takes the columns the user assigns.
    void importFile(TPricesForm* Prices, const QString& File, const QMap<QString, QString>& Mapping)
    {
        auto* import = Prices->findChild<QToolButton*>(QStringLiteral("BtnImport"));
        ASSERT_TRUE(import && import->menu());
        QAction* manual = nullptr;
        // The command is found by its visible caption, so a change of the menu text makes the step
        // stop at the assertion below.
        for (QAction* a : import->menu()->actions())
            if (a->text() == QStringLiteral("Импорт вручную из файла"))
                manual = a;
        ASSERT_TRUE(manual);
        QStringList offered;
        // The two answers stand in the order in which the windows come up: first the file window,
        // then the column mapping. The source column names are gathered in a list outside the
        // lambda, so that they can be compared after both windows are gone.
        TModalAnswers answers({As<TReadTableForm>([&](TReadTableForm* f) {
                                   f->SetFileName(File);
                                   f->show();
                                   f->BtnAccept->click();
                                   return f->result();
                               }),
                               As<TCopyTab2TabForm>([&](TCopyTab2TabForm* map) {
                                   for (int i = 0; i < map->GridSource->rowCount(); ++i)
                                       offered << map->GridSource->item(i, 0)->text();
                                   // Mapping is keyed by the destination field, with the file's
                                   // column as its value. Destination rows without an entry are
                                   // left as the window set them. A key that matches no
                                   // destination row is passed over here without a message, and
                                   // shows only if the rows checked later come out wrong.
                                   for (int row = 0; row < map->DestinationCount(); ++row)
                                       if (Mapping.contains(map->DestinationName(row)))
                                           map->SetAssigned(row, Mapping[map->DestinationName(row)]);
                                   return int(QDialog::Accepted);
                               })});
        manual->trigger();
        EXPECT_EQ(2, answers.Asked) << joined(notices()).toStdString();
        // A range-for over a QMap yields the values, so this goes through the file's column names,
        // such as "Цена" or "CENA", and checks that the reader found each of them in the file.
        for (const QString& column : Mapping)
            EXPECT_TRUE(offered.contains(column)) << column.toStdString() << " among " << joined(offered).toStdString();
        PumpEvents();
    }

    // The rows of the current price list as the rows grid shows them: "name price".
    static QStringList priceRows(TPricesForm* Prices)
    {
        QStringList out;
        TDataSet* ds = Prices->GridDetail1->DataSet();
        if (!ds || !ds->Active())
            return out;
        // The cell text is read for the dataset's current row, so each row has to be made current
        // first. The cursor is left on the last row afterwards.
        for (int r = 0; r < ds->RowCount(); ++r) {
            ds->GotoRow(r);
            out << shown(Prices->GridDetail1, QStringLiteral("NAME_ORIGINAL")) + u' '
                       + shown(Prices->GridDetail1, QStringLiteral("PRICE"));
        }
        out.sort();
        return out;
    }

    // Both files hold the same two goods at different prices, so that the order step can pick each
    // good from a different supplier. The import has to be done separately for each file, right
    // after its own header is created, because the rows go into the price list that is current in
    // the window.
    void loadPriceLists()
    {
        // Supplier 1 sends a CSV in the Windows code page, supplier 2 an .xlsx file.
        const QString csv = path(QStringLiteral("farmsklad.csv"));
        {
            // The inner block ends the life of the QFile, which flushes and closes it before the
            // import window opens the same path.
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QStringEncoder ansi("windows-1251");
            // Fields are separated by semicolons because the prices use a decimal comma: "215,40"
            // has to stay one field. The header line gives the names that the mapping below refers
            // to.
            f.write(ansi(QStringLiteral("Наименование;Производитель;Цена;Остаток;Штрихкод\r\n") + kAspirin
                         + QStringLiteral(";Медисорб;215,40;120;") + kAspirinBarcode + QStringLiteral("\r\n") + kBandage
                         + QStringLiteral(";Навтекс;41,00;500;") + kBandageBarcode + QStringLiteral("\r\n")));
        }
        const QString xlsx = path(QStringLiteral("medtorg.xlsx"));
        {
            // This table has no producer column and its names are in Latin letters, so its mapping
            // differs from that of the CSV and has four entries instead of five. Prices go in as
            // numbers here, 219.90, and are expected in the grid as "219,90".
            TClientDataSet table;
            table.FieldDefs().Add(QStringLiteral("TOVAR"), ftString, 80);
            table.FieldDefs().Add(QStringLiteral("CENA"), ftFloat);
            table.FieldDefs().Add(QStringLiteral("KOL"), ftInteger);
            table.FieldDefs().Add(QStringLiteral("EAN"), ftString, 20);
            table.CreateDataSet();
            table.AppendRecord({kAspirin, 219.90, 40, kAspirinBarcode});
            table.AppendRecord({kBandage, 38.15, 300, kBandageBarcode});
            SaveDatasetToExcel(xlsx, &table);
            ASSERT_TRUE(QFileInfo::exists(xlsx));
        }

        auto* prices = openFromMenu<TPricesForm>("ActionPricesIN", "TPricesForm");
        ASSERT_TRUE(prices);
        newPriceList(prices, supplier1);
        importFile(prices, csv,
                   {{QStringLiteral("name_goods"), QStringLiteral("Наименование")},
                    {QStringLiteral("name_producer"), QStringLiteral("Производитель")},
                    {QStringLiteral("price"), QStringLiteral("Цена")},
                    {QStringLiteral("amount"), QStringLiteral("Остаток")},
                    {QStringLiteral("barcode"), QStringLiteral("Штрихкод")}});
        // Only the list just imported is expected in the rows grid. After the second import the
        // same check must show the second supplier's two prices and none of the first's.
        EXPECT_EQ(listText({kAspirin + QStringLiteral(" 215,40"), kBandage + QStringLiteral(" 41,00")}), listText(priceRows(prices)))
            << joined(notices()).toStdString();
        shot(prices, "02-price-list-csv.png");

        newPriceList(prices, supplier2);
        importFile(prices, xlsx,
                   {{QStringLiteral("name_goods"), QStringLiteral("TOVAR")},
                    {QStringLiteral("price"), QStringLiteral("CENA")},
                    {QStringLiteral("amount"), QStringLiteral("KOL")},
                    {QStringLiteral("barcode"), QStringLiteral("EAN")}});
        EXPECT_EQ(listText({kAspirin + QStringLiteral(" 219,90"), kBandage + QStringLiteral(" 38,15")}), listText(priceRows(prices)))
            << joined(notices()).toStdString();
        shot(prices, "03-price-list-xlsx.png");
        // Two lists of two goods make four rows, so the second import added to the first and did
        // not replace it.
        EXPECT_EQ(4, value(QStringLiteral("select count(*) from prices_rows")).toInt());
        CloseHints();
        closeChildren();
    }

    // The summary price list: "25" typed on the CSV's aspirin, "10" on the .xlsx's bandage.
    void orderInTheSummaryPriceList()
    {
        auto* multi = openFromMenu<TMultiPriceUIForm>("ActionMultiPrice", "TMultiPriceUIForm");
        ASSERT_TRUE(multi);
        // The window goes on opening after it has appeared, so its dataset is not touched until
        // Opening() turns false.
        ASSERT_TRUE(PumpUntil([&] { return !multi->Opening(); }));
        TDataSet* ds = multi->MainDS();
        ASSERT_TRUE(ds->Active());
        // The four supplier rows stay separate: the same good offered by two suppliers is not
        // merged into one row.
        EXPECT_EQ(4, ds->RowCount());
        // Each good is ordered at the lower of its two prices: 215.40 against 219.90 for the
        // aspirin, 38.15 against 41.00 for the bandage. That gives each supplier exactly one
        // ordered row, and hence the two requests expected further down.
        const struct { QString name; double price; QString typed; } orders[] = {
            {kAspirin, 215.40, QStringLiteral("25")}, {kBandage, 38.15, QStringLiteral("10")}};
        for (const auto& o : orders) {
            SCOPED_TRACE(o.typed.toStdString());
            int row = -1;
            // Each name occurs twice, so the price decides which supplier's row is meant. It is
            // compared with a tolerance of 0.001 because it is a floating-point value. The loop
            // stops at the first match, and row stays -1 when there is none.
            for (int r = 0; r < ds->RowCount() && row < 0; ++r) {
                ds->GotoRow(r);
                if (ds->FieldByName(QStringLiteral("NAME"))->AsString().startsWith(o.name.left(12))
                    && qAbs(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat() - o.price) < 0.001)
                    row = r;
            }
            ASSERT_GE(row, 0) << "no row of " << o.name.toStdString() << " at " << o.price;
            ds->GotoRow(row);
            ASSERT_TRUE(selectColumn(multi->GridMain3, QStringLiteral("PREQ_FLD")));
            TTyped seen;
            // The first digit is pressed on the grid and opens the quantity dialog; only the rest
            // is typed there. For "25" the grid gets "2" and the dialog gets "5" and Enter. The
            // text seen before Enter must be the whole "25", which shows that the digit that
            // opened the dialog was neither lost nor overwritten by the next one.
            TModalAnswers answers({TypeIntoDialog(o.typed.mid(1), {Qt::Key_Return}, &seen)});
            QTest::keyClick(multi->GridMain3, o.typed.at(0).toLatin1());
            EXPECT_EQ(1, answers.Asked);
            EXPECT_EQ(o.typed, seen.Before);
            EXPECT_EQ(o.typed.toLongLong(), ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt());
            EXPECT_EQ(o.typed, shown(multi->GridMain3, QStringLiteral("PREQ_FLD")));
        }
        // 25 × 215.40 = 5385.00 and 10 × 38.15 = 381.50, together 5766.50.
        EXPECT_EQ(QStringLiteral("Итого: 5766.50"), multi->LabSumma->text());
        shot(multi, "04-summary-price-typed.png");

        // "Оформить заявки": the totals window lists the two suppliers; "Принять" forms the requests.
        QStringList totals;
        // The timer is set before the command is triggered, so its handler runs once events are
        // processed, while the totals window is up. It waits for a visible window, notes its sum,
        // takes the picture and presses the button. If no window comes, totals stays empty and the
        // size check below reports it.
        QTimer::singleShot(0, multi, [&] {
            PumpUntil([] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<TMultiPriceOrderTotalForm*>(w) && w->isVisible())
                        return true;
                return false;
            });
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<TMultiPriceOrderTotalForm*>(w); t && t->isVisible()) {
                    totals << t->LabSumma->text();
                    shot(t, "05-order-totals.png");
                    t->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                }
        });
        multi->ActionMakePreqs->trigger();
        PumpEvents();
        ASSERT_EQ(1, totals.size()) << "the totals window did not come up";
        EXPECT_TRUE(totals[0].contains(QStringLiteral("5766"))) << totals[0].toStdString();
        // One request for each supplier: the aspirin went to the first, the bandage to the second.
        EXPECT_EQ(2, value(QStringLiteral("select count(*) from out_preq")).toInt()) << joined(notices()).toStdString();

        auto* preqs = openFromMenu<Tr7RefPReqsForm>("ActionPReqOut", "Tr7RefPReqsForm");
        ASSERT_TRUE(preqs);
        // It opens on its settings: «Открыть/обновить» reads the requests in the background.
        EXPECT_TRUE(preqs->ActionOpen->isEnabled());
        preqs->ActionOpen->trigger();
        // The outcome is kept in a variable and asserted only after the picture is taken, so that
        // a run in which the requests never appear still leaves a picture of the window.
        const bool listed = PumpUntil([&] {
            TDataSet* heads = preqs->GridHeaders->DataSet();
            return heads && heads->Active() && heads->RowCount() == 2;
        });
        shot(preqs, "06-requests.png");
        ASSERT_TRUE(listed) << joined(rowTexts(preqs->GridHeaders)).toStdString() << " ds "
                            << (preqs->GridHeaders->DataSet() != nullptr) << joined(notices()).toStdString();
        const QString seen = rowTexts(preqs->GridHeaders).join(u'\n');
        // "385,00" is the tail of the aspirin's 5385,00, cut short so that the check does not
        // depend on how thousands are separated. "381,50" is the bandage's whole sum.
        for (const QString& part : {QStringLiteral("АО «Медторг»"), QStringLiteral("ООО «Фармсклад»"),
                                    QStringLiteral("385,00"), QStringLiteral("381,50")})
            EXPECT_TRUE(seen.contains(part)) << part.toStdString() << "\n" << seen.toStdString();
        CloseHints();
        closeChildren();
    }

    // Gives null when no invoice window is found. The invoice step relies on this both ways: it
    // waits for a window to appear, and after closing one it checks that none is left.
    TInInvoiceForm* currentInvoice() const
    {
        return qobject_cast<TInInvoiceForm*>(FindFormByClassName(QStringLiteral("TInInvoiceForm"), nullptr, true));
    }

    // The incoming invoice: two rows typed with series and expiry, saved, closed, found in the
    // register, a quantity corrected, saved again.
    void enterInvoice()
    {
        QAction* command = mainWindow->Action(QStringLiteral("ActionInInvoice"));
        ASSERT_TRUE(command && command->isEnabled());
        command->trigger();
        ASSERT_TRUE(PumpUntil([&] { return currentInvoice() != nullptr; }));
        TInInvoiceForm* f = currentInvoice();
        // A new window is empty: «Новый» begins the invoice.
        EXPECT_FALSE(f->IsOpened());
        f->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        ASSERT_TRUE(PumpUntil([&] { return f->IsOpened(); })) << joined(notices()).toStdString();
        f->SetIDORG(supplier1);
        EXPECT_EQ(storage, f->GetIDStorage());
        TkmDBGrid* grid = f->findChild<TInInvoiceRowsView*>()->Grid();
        TClientDataSet* ds = f->Data()->TaThis();
        // The codes are those given to the goods in fillBooks, and the quantities and purchase
        // prices repeat the order. The sale prices, 270,00 and 48,00, matter later: the cash
        // desk's totals are worked out from them, so changing them here changes what
        // sellAtTheCashDesk must expect.
        const struct { const char* code; const char* quantity; const char* price; const char* sale; const char* seria; const char* expiry; } lines[] = {
            {"1001", "25", "215,40", "270,00", "A2301", "31.12.2028"},
            {"1002", "10", "38,15", "48,00", "B77", "30.06.2030"}};
        for (const auto& l : lines) {
            SCOPED_TRACE(l.code);
            // The first line is typed straight into the empty grid. For the next one the cursor
            // goes to the last row and Insert begins a new row; without it the second good would
            // be typed over the first.
            if (!ds->IsEmpty()) {
                ds->Last();
                QTest::keyClick(grid, Qt::Key_Insert);
            }
            typeCell(grid, QStringLiteral("CODE_GOODS"), QString::fromLatin1(l.code));
            typeCell(grid, QStringLiteral("QUANTITY_STRING"), QString::fromLatin1(l.quantity));
            typeCell(grid, QStringLiteral("PRICE"), QString::fromUtf8(l.price));
            typeCell(grid, QStringLiteral("PRICE_OUT_DNMR"), QString::fromUtf8(l.sale));
            typeCell(grid, QStringLiteral("SERIA"), QString::fromLatin1(l.seria));
            typeCell(grid, QStringLiteral("SHELF_LIFE"), QString::fromLatin1(l.expiry));
            // The last cell may leave the row still being edited. It is posted only in that case,
            // since a dataset in browse state has nothing to post.
            if (ds->State() != dsBrowse)
                ds->Post();
        }
        ASSERT_EQ(2, ds->RecordCount());
        ds->First();
        EXPECT_EQ(kAspirin, shown(grid, QStringLiteral("NAME")));
        EXPECT_EQ(QStringLiteral("A2301"), shown(grid, QStringLiteral("SERIA")));
        // 25 × 215.40 = 5385.00. QString::number writes a point whatever the locale, unlike the
        // grid's own text with its decimal comma.
        EXPECT_EQ(QStringLiteral("5385.00"), QString::number(ds->FieldByName(QStringLiteral("SUMMARY"))->AsFloat(), 'f', 2));
        shot(f, "07-invoice-typed.png");

        {
            TModalAnswers answers({});
            f->findChild<QAction*>(QStringLiteral("ActionSave"))->trigger();
        }
        // The id exists once the invoice is saved; zero would mean that it was not. It is kept in
        // the fixture because the register, the reopened window and the database checks all find
        // the document by it.
        invoice = f->GetActiveID();
        ASSERT_NE(0, invoice) << joined(notices()).toStdString();
        invoiceNumber = f->State().Text(TInHeaderText::NumberDoc);
        // Series and expiry are read from the card that the row points to, quantity and price from
        // the row itself. Ordering by the row id gives the rows in the order they were typed, so
        // index 0 is the aspirin and index 1 the bandage.
        const QList<QVariantList> stored = rows(QStringLiteral("select c.seria, c.shelf_life, r.quantity, r.price from "
                                                               "in_invoices_rows r join cards c on c.id = r.id_cards "
                                                               "where r.id_in_invoices = %1 order by r.id")
                                                    .arg(invoice));
        ASSERT_EQ(2, stored.size());
        EXPECT_EQ(QStringLiteral("A2301"), stored[0][0].toString());
        EXPECT_EQ(QDate(2028, 12, 31), stored[0][1].toDate()) << stored[0][1].toString().toStdString();
        EXPECT_EQ(25, stored[0][2].toDouble());
        EXPECT_EQ(QDate(2030, 6, 30), stored[1][1].toDate());
        EXPECT_EQ(10, stored[1][2].toDouble());
        shot(f, "08-invoice-saved.png");
        CloseHints();
        {
            TModalAnswers answers({});
            f->close();
            PumpEvents();
        }
        EXPECT_EQ(nullptr, currentInvoice()) << "the invoice window stayed open";

        // Found again in the register of incoming invoices (menu "Документы").
        auto* list = openFromMenu<TInInvoicesListForm>("ActionInInvoicesList", "TInInvoicesListForm");
        ASSERT_TRUE(list);
        // The register may come up without its list loaded, and is refreshed only then.
        if (!list->MainTable() || !list->MainTable()->Active())
            list->SpeedButtonRefresh->trigger();
        ASSERT_TRUE(PumpUntil([&] { return list->MainTable() && list->MainTable()->Active(); }))
            << joined(notices()).toStdString();
        TDataSet* docs = list->MainTable();
        ASSERT_TRUE(docs->Locate(QStringLiteral("ID"), invoice)) << "rows: " << docs->RowCount();
        shot(list, "09-invoice-register.png");
        list->NChange->trigger();
        ASSERT_TRUE(PumpUntil([&] { return currentInvoice() != nullptr; }));
        // The form, grid and dataset pointers are all fetched again, because the earlier ones
        // belonged to the window that was closed.
        f = currentInvoice();
        EXPECT_EQ(invoice, f->GetActiveID());
        grid = f->findChild<TInInvoiceRowsView*>()->Grid();
        ds = f->Data()->TaThis();
        ASSERT_EQ(2, ds->RecordCount());
        // The row is found by its good and not by its position, so the correction does not depend
        // on the order in which the reopened invoice shows its rows.
        ASSERT_TRUE(ds->Locate(QStringLiteral("ID_GOODS"), bandage));
        EXPECT_EQ(QStringLiteral("B77"), shown(grid, QStringLiteral("SERIA")));
        typeCell(grid, QStringLiteral("QUANTITY_STRING"), QStringLiteral("12"));
        if (ds->State() != dsBrowse)
            ds->Post();
        // 12 × 38.15 = 457.80, so the row's sum followed the new quantity.
        EXPECT_EQ(QStringLiteral("457.80"), QString::number(ds->FieldByName(QStringLiteral("SUMMARY"))->AsFloat(), 'f', 2));
        {
            TModalAnswers answers({});
            f->findChild<QAction*>(QStringLiteral("ActionSave"))->trigger();
        }
        EXPECT_EQ(12, value(QStringLiteral("select quantity from in_invoices_rows where id_in_invoices = ? and id_goods = ?"),
                            {invoice, bandage})
                          .toDouble())
            << joined(notices()).toStdString();
        // Still two rows: the correction changed the stored row and did not add another one. The
        // invoice window is left open at the end, because printInvoice works on it.
        EXPECT_EQ(2, value(QStringLiteral("select count(*) from in_invoices_rows where id_in_invoices = ?"), {invoice}).toInt());
        shot(f, "10-invoice-corrected.png");
        CloseHints();
    }

    // «Накладная» of the reopened invoice, printed to PDF.
    void printInvoice()
    {
        TInInvoiceForm* f = currentInvoice();
        ASSERT_TRUE(f);
        const QString text = printToPdf(f->findChild<QAction*>(QStringLiteral("ActionPrintNaklad")), QStringLiteral("11-invoice"));
        // The printed sums are those after the correction: 5385.00 for the aspirin, 457.80 for
        // twelve bandages, 5842.80 in all. The number in the title is the one read from the header
        // after the first save.
        for (const QString& part : {QStringLiteral("ПРИХОДНАЯ НАКЛАДНАЯ № ") + invoiceNumber, QStringLiteral("ООО «Фармсклад»"),
                                    QStringLiteral("Аптека «Первая»"), QStringLiteral("Аспирин Кардио"),
                                    QStringLiteral("Бинт марлевый"), QStringLiteral("5 385,00"), QStringLiteral("457,80"),
                                    QStringLiteral("5 842,80")})
            EXPECT_TRUE(text.contains(part, Qt::CaseInsensitive)) << part.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Unknown"))) << text.toStdString();
        CloseHints();
        closeChildren();
    }

    // The cash desk from the menu: the two goods by their barcodes, a discount of 10 %, the copy of
    // the check printed, "ЧЕК" closes it through the stand-in register.
    void sellAtTheCashDesk()
    {
        const TDeviceScripts cashRegister("cash_device.pas");

        auto* cash = openFromMenu<TCashForm>("ActionCash", "TCashForm");
        ASSERT_TRUE(cash);
        cash->SetCashAutonomous(false);
        // A new cash window holds no check: a code typed says to begin one with «ЧЕК», which does.
        EXPECT_FALSE(cash->Check()->IsOpen());
        auto* client = cash->findChild<TkmComboEdit*>(QStringLiteral("EditAgent"));
        ASSERT_TRUE(client);
        client->setFocus();
        client->setText(kAspirinBarcode);
        QTest::keyClick(client, Qt::Key_Return);
        EXPECT_TRUE(joined(notices()).contains(QStringLiteral("Чек не открыт. Нажмите «ЧЕК» (F3)")))
            << joined(notices()).toStdString();
        EXPECT_FALSE(joined(notices()).contains(QStringLiteral("набором данных"))) << joined(notices()).toStdString();
        CloseHints();
        // The same command has two roles: with no check open it begins one, and with an open
        // check, further down, it closes it through the register.
        cash->ActionNew->trigger();
        ASSERT_TRUE(cash->Check()->IsOpen()) << joined(notices()).toStdString();
        // The bandage is entered twice on purpose: the second time must raise the quantity of its
        // row to 2 and not add a third row. Focus and text are set anew for each code, as a person
        // would do before pressing Enter.
        for (const QString& code : {kAspirinBarcode, kBandageBarcode, kBandageBarcode}) {
            client->setFocus();
            client->setText(code);
            QTest::keyClick(client, Qt::Key_Return);
            PumpEvents();
        }
        TDataSet* ds = cash->MainDS();
        QStringList sold;
        for (int r = 0; r < ds->RowCount(); ++r) {
            ds->GotoRow(r);
            sold << ds->FieldByName(QStringLiteral("NAME"))->AsString() + u' '
                        + ds->FieldByName(QStringLiteral("QUANTITY"))->AsString();
        }
        EXPECT_EQ(listText({kAspirin + QStringLiteral(" 1"), kBandage + QStringLiteral(" 2")}), listText(sold))
            << joined(notices()).toStdString();
        // The sale prices come from the incoming invoice: 270.00 + 2 × 48.00 = 366.00. Neither
        // supplier's price would give this sum.
        EXPECT_TRUE(cash->LabSumma->text().contains(QStringLiteral("366,00"))) << cash->LabSumma->text().toStdString();
        shot(cash, "12-cash-two-goods.png");

        // "СК. %": 10 % off.
        {
            // A plain "10" in this dialog is expected to lower the price, not raise it: 366.00
            // less 36.60 leaves 329.40.
            TModalAnswers answers({As<TNaklNacRosnForm>([](TNaklNacRosnForm* f) {
                f->EditNacen->setText(QStringLiteral("10"));
                return int(QDialog::Accepted);
            })});
            cash->ActionNacenka->trigger();
            EXPECT_EQ(1, answers.Asked);
        }
        PumpEvents();
        EXPECT_TRUE(cash->LabSumma->text().contains(QStringLiteral("329,40"))) << cash->LabSumma->text().toStdString();
        shot(cash, "13-cash-discount.png");

        // The copy is printed while the check is still open, since closing it empties the rows.
        // The total on paper must already carry the discount.
        auto* print = cash->findChild<QAction*>(QStringLiteral("ActionPrint"));
        ASSERT_TRUE(print);
        const QString text = printToPdf(print, QStringLiteral("14-check"));
        for (const QString& part : {QStringLiteral("Аптека «Первая»"), QStringLiteral("ТОВАРНЫЙ ЧЕК (копия чека)"),
                                    QStringLiteral("Аспирин Кардио"), QStringLiteral("Бинт марлевый"),
                                    QStringLiteral("Итого: 329,40")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        CloseHints();

        cash->ActionNew->trigger();
        PumpEvents();
        // Exactly one call is expected although the command was triggered twice: beginning the
        // check must not reach the register's CASH_Execute, only closing it does.
        EXPECT_EQ(1, cashRegister.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size())
            << listText(cashRegister.Recorder().Entries()) << joined(notices()).toStdString();
        // The sale must also be in the database, as a single outgoing document with status 1; this
        // is checked apart from the register call, because either could happen without the other.
        EXPECT_EQ(1, value(QStringLiteral("select count(*) from out_invoices where doc_status = 1")).toInt())
            << joined(notices()).toStdString();
        EXPECT_EQ(0, ds->RowCount()) << "a new check follows";
        shot(cash, "15-cash-closed.png");
        CloseHints();
    }

    // Ids and the number that one step obtains and later steps use. Zero means not yet created,
    // which is why the steps check for non-zero ids before going on.
    qint64 storage = 0, supplier1 = 0, supplier2 = 0, aspirin = 0, bandage = 0, invoice = 0;
    QString invoiceNumber;
};

} // namespace

// The order of the steps matters, since all of them work on one database and one main window. The
// price lists need the suppliers, the order needs the price lists, and the sale needs the goods
// and sale prices brought in by the invoice. Printing comes straight after the invoice, ahead of
// the sale, because it uses the window that enterInvoice leaves open.
TEST_F(FirstDayTest, FromAnEmptyDatabaseToAPrintedInvoiceAndASale)
{
    {
        // Each step has its own block so that its trace ends with it, and a failure message names
        // only the step in which it happened.
        SCOPED_TRACE("1. the database and the books");
        createDatabaseAndLogIn(QStringLiteral("первый день"));
        ASSERT_TRUE(mainWindow);
        fillBooks();
    }
    {
        SCOPED_TRACE("2. two price lists");
        loadPriceLists();
    }
    {
        SCOPED_TRACE("3-4. the order in the summary price list and its requests");
        orderInTheSummaryPriceList();
    }
    {
        SCOPED_TRACE("5. the incoming invoice");
        enterInvoice();
    }
    {
        SCOPED_TRACE("7. the invoice printed");
        printInvoice();
    }
    {
        SCOPED_TRACE("6-7. the sale and its check");
        sellAtTheCashDesk();
    }
}
