/*
 * Drives the card file window TCardsForm against a real test database and compares what it lists,
 * colours, marks, prints and passes on with rows known beforehand. The usual path is openCards: it
 * builds a window, lets the test set filters, calls Open and pumps events until the background
 * loader is done; rows, col and hints then read the result. Tests that need a loader still at work
 * build the window themselves and hold the loader on a semaphore. The fixture's window list owns
 * the windows made here, so a form pointer is dead once that list is cleared. Settings, question
 * answers and registered services are shared by the process, so tests set them before the window
 * action that reads them.
 */
#include "journals/CardsUnit.h"
#include "journals/CardsFileThread.h"
#include "refbooks/CennikBufferUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include <QPointer>
#include <QRadioButton>
#include "gui/kmComboEdit.h"
#include "refbooks/TreeViewUtils.h"
#include "journals/SeeKartUnit.h"
#include "core/kmVariants.h"
#include "reports/RepoManagerUnit.h"
#include "journals/tests/CardsFixture.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/JournalsLinks.h"
#include "journals/OutInvoiceBatchPickers.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <memory>

// A stand-in movement window (the program has none): records what the card file sets.
class TDvigNNForm : public TForm, public IInterfaceIDGoods, public IInterfaceIDCards, public IInterfaceIDStorage,
                    public IInterfaceSeria, public IInterfaceOpen
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceIDGoods IInterfaceIDCards IInterfaceIDStorage IInterfaceSeria IInterfaceOpen)
public:
    using TForm::TForm;
    // The setters only store, so a test can read back exactly what was handed over; the starting
    // zero and empty text mean that nothing was set.
    void SetIDGoods(qint64 v) override { goods = v; }
    qint64 GetIDGoods() override { return goods; }
    void SetIDCards(qint64 v) override { card = v; }
    qint64 GetIDCards() override { return card; }
    void SetIDStorage(qint64 v) override { storage = v; }
    qint64 GetIDStorage() override { return storage; }
    void SetSeria(const QString& v) override { seria = v; }
    QString GetSeria() override { return seria; }
    // The two arguments are ignored. Counting the calls lets a test tell a single opening from a
    // repeated one.
    void Open(qint64, qint64) override { ++opened; }
    bool IsOpened() override { return opened > 0; }
    bool IsOpening() override { return false; }
    // Filled by the class factory registered in MovementWindowOfTheRow, since the card file
    // creates the window itself and the test has no other hold on it.
    static inline TDvigNNForm* last = nullptr;
    qint64 goods = 0, card = 0, storage = 0;
    QString seria;
    int opened = 0;
};

namespace {

// Adds to the database fixture an own settings location, a test user and the ownership of the
// windows a test opens.
class CardsUnitTest : public CardsTest
{
protected:
    // The order matters: a card file writes its settings when destroyed, so the windows go first,
    // while the settings object and the base fixture's data still exist. The settings object is
    // released last, so the next test does not inherit values held in memory.
    void TearDown() override
    {
        windows.clear();
        CloseHints();
        CardsTest::TearDown();
        FreeAppIniFile();
    }
    // Opens a card file and returns it after loading. The callback runs after the default order is
    // set and before Open, so it can replace that order, set filters or hook the loader. If the
    // filters are refused, no loading starts, the wait ends at once and the form comes back not
    // opened.
    TCardsForm* openCards(const std::function<void(TCardsForm*)>& set = {})
    {
        auto* form = new TCardsForm(nullptr);
        // The window list holds the form in a unique_ptr; deletion on close as well would free it
        // twice.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.emplace_back(form);
        form->resize(1200, 600);
        // A fixed order keeps the expected row lists independent of the order read from the
        // settings. Index 8 is the one captioned "Хронология оформления" in the print test.
        form->EditOrder->setCurrentIndex(8);
        if (set)
            set(form);
        form->Open(0, 0);
        // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
        // value. A timeout is therefore reported, but the test goes on with the form.
        EXPECT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
        return form;
    }
    // Walks the dataset through its active filter and returns the IDs in displayed order. The walk
    // moves the cursor, so the record number is saved first and put back afterwards; callers may
    // check CurrentID after it.
    static QList<qint64> rows(TDataSet* t)
    {
        QList<qint64> r;
        const int rec = t->RecNo();
        for (t->First(); !t->Eof(); t->Next())
            r << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        t->SetRecNo(rec);
        return r;
    }
    // Texts of the alerts on the stack now, in stack order. Alerts add up within one test, so a
    // comparison with a full list also shows that nothing else was reported.
    static QStringList hints()
    {
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->MessageText();
        return shown;
    }
    // With OST_SHOTS_DIR set, a picture of the window.
    static void shot(QWidget* w, const char* name)
    {
        const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // The window must be shown and its pending events handled before grab, or the picture
        // could miss layout and painting still in the queue.
        w->show();
        QApplication::processEvents();
        w->grab().save(folder + QStringLiteral("/j42d-") + QString::fromLatin1(name));
    }
    // Reads the current record, so the caller has to locate the row first.
    static QVariant col(TDataSet* t, const char* name) { return t->FieldByName(QString::fromLatin1(name))->AsVariant(); }

    // More goods for the orders read by ranges: two goods of one name, one without a name, code or
    // article, so that the ranges meet equal and empty values.
    static void addRangeGoods()
    {
        // Goods 13 and 14 share a name but differ in code and article, so an order by name has a
        // tie while orders by the other two columns do not. Goods 15 gets only an ID and leaves
        // all three columns null.
        exec("insert into goods(id, code, name, article) values (13, '0003', 'Бинт', 'B-2')");
        exec("insert into goods(id, code, name, article) values (14, '0000', 'Бинт', 'B-1')");
        exec("insert into goods(id) values (15)");
        exec("insert into goods(id, code, name, article) values (16, '0009', 'Аскорбинка', 'A-9')");
        // (goods, invoice): no two rows of one name share a date and number.
        const QList<QPair<int, int>> added{{13, 101}, {14, 102}, {15, 101}, {16, 103}, {13, 103}, {15, 102}};
        // The index links the records: for i = 4 the pair {13, 103} gives card 224 and row 324 of
        // goods 13 in invoice 103. The six pairs fill cards 220 to 225 and rows 320 to 325, which
        // addRangeRows relies on by number.
        for (int i = 0; i < added.size(); ++i) {
            exec("insert into cards(id, id_goods, id_in_invoices_rows, price, nds) values (?, ?, ?, 10, 10)",
                 {220 + i, added[i].first, 320 + i});
            // The pair holds goods first and invoice second, while this call takes the invoice
            // first, hence the swapped order.
            row(320 + i, added[i].second, added[i].first, 220 + i, 5, 1 + i % 4);
        }
    }

    // Empty and equal values for the other orders: reasons with and without a code, a fourth
    // invoice of the second's date on a storage without a name, shelf lives, barcodes and producers
    // shared, missing or empty, a row without a card, and distinct change times, two of them within
    // one millisecond.
    static void addRangeRows()
    {
        // Matching on the ID makes this work whether or not the database already holds a reason
        // with that number.
        exec("update or insert into doc_reasons(id, code, name) values (901, 'R1', 'Первое') matching (id)");
        exec("update or insert into doc_reasons(id, code, name) values (902, 'R2', 'Второе') matching (id)");
        exec("update or insert into doc_reasons(id, code, name) values (903, null, 'Без кода') matching (id)");
        // No name is given, so an order by storage name meets a null that comes from an existing
        // storage.
        exec("insert into orgs(id, is_storage) values (1004, 1)");
        exec("insert into producers(id, name) values (502, 'Бета')");
        exec("update in_invoices set id_doc_reasons = 902 where id = 101");
        exec("update in_invoices set id_doc_reasons = 901 where id = 102");
        exec("update in_invoices set id_doc_reasons = 903 where id = 103");
        exec("insert into in_invoices(id, number_doc, date_doc, date_shipping, id_storage, id_orgs, id_doc_reasons) "
             "values (104, '15', '2026-02-10', '2026-02-10', 1004, 1003, 901)");
        // Cards 201, 202 and 221 tie on both dates, and 205, 220 and 224 tie on another pair. Card
        // 223 below gets a shelf life but no certificate date, so the two columns do not have
        // their nulls in the same rows.
        exec("update cards set shelf_life = '2027-01-01', shelf_life_certificate = '2027-06-01' where id in (201, 202, 221)");
        exec("update cards set shelf_life = '2026-12-01', shelf_life_certificate = '2026-11-01' where id in (205, 220, 224)");
        exec("update cards set shelf_life = '2027-03-01' where id = 223");
        // Cards 220 and 222 now tie on the barcode. The numbers come from addRangeGoods, which
        // must have run before, or these updates would match no card.
        exec("update cards set barcode = '4600001999' where id in (220, 222)");
        exec("update cards set barcode = '4600000001' where id = 225");
        exec("update cards set id_producers = 502 where id in (203, 221)");
        exec("update cards set id_producers = 501 where id = 223");
        exec("insert into cards(id, id_goods, id_in_invoices_rows, price, nds) values (226, 16, 326, 10, 10)");
        row(326, 104, 16, 226, 4, 2);
        // Reuses card 201, which rows 301 and 304 also carry. Orders by a card column thus meet
        // several invoice rows with one and the same card value.
        row(327, 104, 13, 201, 4, 1);
        // Written out by hand because this row leaves id_cards unset, whereas the helper used
        // above is given a card number.
        exec("insert into in_invoices_rows(id, id_in_invoices, id_goods, price, price_out, quantity, quantity_dnmr, nds, nds_out) "
             "values (330, 104, 12, 12, 18, 4, 1, 10, 10)");
        // The balance record puts row 330 among the non-zero balances, so it counts both in the
        // list and in the sum the totals are compared with.
        exec("insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
             "values (330, 330, 4, 1, 1)");
        // The change time is the trigger's own: set with the trigger off.
        exec("alter trigger in_invoices_rows_biu0 inactive");
        // Spreads the times one second apart by ID: row 302 gets 10:00:02 and row 320 gets
        // 10:00:20. The three updates that follow replace the values of rows 301, 303 and 330, so
        // they have to come after this one.
        exec("update in_invoices_rows set regdt = dateadd(id - 300 second to timestamp '2026-05-01 10:00:00')");
        // Rows 301 and 303 are 0.4 ms apart, and by time 303 comes before 301, against their ID
        // order. A range edge rounded to whole milliseconds would treat them as equal and could
        // lose or repeat one.
        exec("update in_invoices_rows set regdt = '2026-05-01 09:00:00.1234' where id = 301");
        exec("update in_invoices_rows set regdt = '2026-05-01 09:00:00.1230' where id = 303");
        exec("update in_invoices_rows set regdt = null where id = 330");
        // Switched on again so that rows changed later in the test get their time from the trigger
        // as usual.
        exec("alter trigger in_invoices_rows_biu0 active");
    }

    // Declared before exeName, whose initializer reads its path: members are constructed in
    // declaration order and destroyed in reverse, so the folder also outlives that setting.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // Owns the windows by their base type. Clearing it runs the form destructors at once, which
    // several tests use as their way of closing a window.
    std::vector<std::unique_ptr<QWidget>> windows;
};

// Follows the table file behind the list: a reload loads into a new file and removes the old one,
// and destroying the window removes the last.
TEST_F(CardsUnitTest, LoadsIntoATemporaryTableGoneOnReloadAndClose)
{
    TCardsForm* form = openCards();
    ASSERT_TRUE(form->IsOpened());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{301, 303, 304}));
    // The cast relies on the main dataset being a TDbf; only that type is asked here for the name
    // of its file.
    const QString first = static_cast<TDbf*>(form->MainDS())->FullFileName();
    EXPECT_TRUE(QFileInfo::exists(first));
    // The row stays current over a reload.
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 304));
    form->Open(0, 0);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    // The reload replaced the dataset, so the cursor can only be on 304 because the form found the
    // row again by its ID.
    EXPECT_EQ(form->CurrentID(), 304);
    const QString second = static_cast<TDbf*>(form->MainDS())->FullFileName();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFileInfo::exists(first));
    // Totals of the balances at sale prices: (4 + 3 - 1) x 18.
    EXPECT_DOUBLE_EQ(form->Summary()->GetSummaryOut().toDouble(), 108.0);
    // Destroys the form, so the pointer is dead until openCards assigns a new one below.
    windows.clear();
    EXPECT_FALSE(QFileInfo::exists(second));

    // Filters set by another window: the balance on 20.01 and the internal number 12.
    form = openCards([](TCardsForm* f) {
        f->SetDate(QDate(2026, 1, 20));
        f->SetNomer(12);
    });
    EXPECT_EQ(rows(form->MainDS()), QList<qint64>{301});
    // The balance follows the date filter: 10 on 20.01, while without a date the same row shows 4,
    // as the card panel test reads it.
    EXPECT_EQ(form->MainDS()->FieldByName(QStringLiteral("BALANCE_STRING"))->AsString(), QStringLiteral("10"));

    // A bad internal number stops before the query and leaves the window usable.
    form = openCards([](TCardsForm* f) { f->EditNomerNakl->setText(QStringLiteral("12a")); });
    // The text "12a" is refused before a loader starts, so the form is neither loading nor opened.
    // The refresh button has to stay enabled, or the user could not try again after correcting the
    // number.
    EXPECT_FALSE(form->IsOpened());
    EXPECT_TRUE(form->SpButtonRefresh->isEnabled());
    EXPECT_TRUE(hints().contains(
        QStringLiteral("Номер внутренней накладной в фильтре указан некорректно (некорректное целое число)")));
}

TEST_F(CardsUnitTest, SettingsReadAndWritten)
{
    // Written before any form exists, because the form reads its settings while being constructed.
    AppIniFile().WriteInteger(QStringLiteral("TCardsForm"), QStringLiteral("EditOrder"), -3);
    {
        TCardsForm form;
        EXPECT_EQ(form.EditOrder->currentIndex(), 0);  // a negative index reads as the first order
        EXPECT_EQ(form.EditFiltOstat->currentIndex(), 1);  // "Ненулевые" by default
        // The form is never opened here; leaving the scope destroys it, and that alone writes both
        // indexes to the settings.
        form.EditOrder->setCurrentIndex(5);
        form.EditFiltOstat->setCurrentIndex(3);
    }
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TCardsForm"), QStringLiteral("EditOrder"), 0), 5);
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TCardsForm"), QStringLiteral("EditFiltOstat"), 0), 3);
    {
        TCardsForm form;
        // NoSave makes the destructor skip the writing, so the order stays at the 5 saved by the
        // previous form and does not become 7.
        form.NoSave = true;
        form.EditOrder->setCurrentIndex(7);
    }
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TCardsForm"), QStringLiteral("EditOrder"), 0), 5);
    // A workstation kept to its own storage lists only it.
    AppIniFile().SetUseOnlyCurrentStorage(true);
    AppIniFile().SetCurrentStorage(1002);
    // The balance filter has to be set here because the first form left 3 in the settings. The
    // storage is not chosen in the callback: it comes from the workstation setting, and the picker
    // is locked on it.
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(1); });
    EXPECT_EQ(form->GetIDStorage(), 1002);
    EXPECT_FALSE(form->EditStorage->isEnabled());
    EXPECT_EQ(rows(form->MainDS()), QList<qint64>{304});
}

TEST_F(CardsUnitTest, TreePagesFilter)
{
    TCardsForm* form = openCards([](TCardsForm* f) {
        // A fatal check inside the lambda leaves only the lambda; openCards would still go on to
        // open the window.
        ASSERT_NE(f->Tree(QStringLiteral("ListStorages")), nullptr);
        f->Tree(QStringLiteral("ListStorages"))->SetChecked(1002, Qt::Checked);
    });
    EXPECT_EQ(rows(form->MainDS()), QList<qint64>{304});
    // The picker follows its tree and the tree its picker.
    form->SetIDStorage(1001);
    // Setting another storage replaces the check in the tree and does not add to it: 1001 becomes
    // checked and 1002 loses its mark.
    EXPECT_TRUE(form->Tree(QStringLiteral("ListStorages"))->IsChecked(1001));
    EXPECT_FALSE(form->Tree(QStringLiteral("ListStorages"))->IsChecked(1002));
    // One first supplier checked in its tree.
    form->SetIDStorage(0);
    // A storage of 0 means no filter, so the tree is left without this check too. Otherwise the
    // next load would still be narrowed by storage.
    EXPECT_FALSE(form->Tree(QStringLiteral("ListStorages"))->IsChecked(1001));
    form->Tree(QStringLiteral("ListOrgsFirst"))->SetChecked(1003, Qt::Checked);
    form->Open(0, 0);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    // Row 304 stays listed although its latest supplier is 1001, as the picker test below shows:
    // this filter goes by the first supplier, 1003.
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{301, 303, 304}));
}

TEST_F(CardsUnitTest, ComputedColumns)
{
    // Index 0 lifts the balance filter, so rows with a zero balance or without a balance record
    // are listed as well.
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    TDataSet* t = form->MainDS();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 303));
    // A box type number without a known name is shown as the number and a question mark, so 5
    // gives "5 : ?" and not an empty cell.
    EXPECT_EQ(col(t, "BOX_TYPE_NAME").toString(), QStringLiteral("5 : ?"));
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 301));
    EXPECT_EQ(col(t, "BOX_TYPE_NAME").toString(), QStringLiteral("Открытая"));
    // Sale price 18 over the purchase price 10 at the same rate: 80 %.
    EXPECT_NEAR(col(t, "PERCENT").toDouble(), 80.0, 0.01);
    EXPECT_FALSE(col(t, "MAXPERCENT").isNull());
    EXPECT_EQ(col(t, "QUANTITY_STRING").toString(), QStringLiteral("10"));
    shot(form, "cards.png");
}

TEST_F(CardsUnitTest, CellColoursOfTheRow)
{
    AppIniFile().SetColorInInvoicesRowsBlock(0x00AA00);  // none by default
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    TDataSet* t = form->MainDS();
    TAppIniFile& ini = AppIniFile();
    // Calls the form's cell painting handler for the current row with a plain font and the window
    // background, and returns what the handler made of them. Starting afresh on each call keeps
    // colours of an earlier row from leaking in.
    const auto paint = [&](const char* column) {
        TGridFont font;
        TColor back = clWindow;
        form->GridGetCellParams(t->FieldByName(QString::fromLatin1(column)), font, back);
        return std::pair{font.Color, back};
    };
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 304));  // blocked: the quarantine colours win
    // The colour set at the top of the test has to come back in the font, not in the background.
    EXPECT_EQ(paint("PRICE_OUT").first, 0x00AA00);
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 303));  // negative balance, no certificate
    EXPECT_EQ(paint("PRICE_OUT").first, ini.GetColorMinusOstat());
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 302));  // zero balance
    EXPECT_EQ(paint("PRICE_OUT").first, ini.GetColorNullOstat());
}

// Checks that the marking actions change the database and the open table together: the columns are
// read without a reload in between.
TEST_F(CardsUnitTest, ProcessedMarkAndQuarantine)
{
    TCardsForm* form = openCards();
    TDataSet* t = form->MainDS();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 301));
    // The action is a switch: the first call inserts the mark for card 201, the second one deletes
    // it. The mark belongs to the card, not to the invoice row 301.
    form->ActionCheckedExecute();
    EXPECT_EQ(value(QStringLiteral("select count(*) from cards_checked where id = 201")).toInt(), 1);
    EXPECT_EQ(col(t, "ID_CARDS_CHECKED").toLongLong(), 201);
    EXPECT_FALSE(col(t, "DT_CARDS_CHECKED").isNull());
    form->ActionCheckedExecute();
    EXPECT_EQ(value(QStringLiteral("select count(*) from cards_checked where id = 201")).toInt(), 0);
    EXPECT_TRUE(col(t, "ID_CARDS_CHECKED").isNull());
    EXPECT_EQ(hints(), (QStringList{QStringLiteral("Отметка об обработке установлена"),
                                    QStringLiteral("Отметка об обработке снята")}));

    // Row 301 was never blocked: asked to block, then blocked; declined, nothing changes.
    {
        // The script holds the answers in the order of the questions; 2 declines and 1 agrees, as
        // the checks after each call show.
        TScriptedQuestions answers({2});
        // The registration is declared after the answers, so at the end of the block it is
        // withdrawn before the object it points to is destroyed.
        TRegistration<IQuestions> r(&answers);
        form->ActionInInvoicesRowsBlockExecute();
        EXPECT_EQ(answers.Asked(), QStringList{QStringLiteral("Установить блокировку для указанного товара?")});
        // Null here means that declining left no block stored for the row, which is different from
        // a stored 0.
        EXPECT_TRUE(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 301")).isNull());
    }
    {
        // Two answers for two calls: the first question sets the block, the second lifts it. The
        // action picks its question by the row's present state.
        TScriptedQuestions answers({1, 1});
        TRegistration<IQuestions> r(&answers);
        form->ActionInInvoicesRowsBlockExecute();
        EXPECT_EQ(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 301")).toInt(), 1);
        EXPECT_EQ(col(t, "BLOCKISENABLED").toInt(), 1);
        // The column stores 1 but displays a "V", so the value and the shown text are checked
        // apart.
        EXPECT_EQ(t->FieldByName(QStringLiteral("BLOCKISENABLED"))->DisplayText(), QStringLiteral("V"));
        form->ActionInInvoicesRowsBlockExecute();
        EXPECT_EQ(answers.Asked().last(), QStringLiteral("Снять с блокировки?"));
        EXPECT_EQ(value(QStringLiteral("select isenabled from in_invoices_rows_block where id = 301")).toInt(), 0);
        EXPECT_EQ(col(t, "BLOCKISENABLED").toInt(), 0);
    }
}

TEST_F(CardsUnitTest, ScannerFindsByBarcodeThenGtin)
{
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    struct Case
    {
        QString code;
        qint64 row;
    };
    // The first two codes differ only by a leading zero and must find different rows, so codes
    // have to be compared as text, not as numbers. The third is found by its GTIN.
    for (const Case& c : {Case{QStringLiteral("4600001999"), 301}, Case{QStringLiteral("04600001999"), 302},
                          Case{QStringLiteral("GT77"), 303}}) {
        // A copy, because ScannerEvent empties the string it is given to show that the code was
        // used up.
        QString code = c.code;
        form->ScannerEvent(code);
        EXPECT_TRUE(code.isEmpty());
        EXPECT_EQ(form->CurrentID(), c.row) << c.code.toStdString();
    }
    QString missing = QStringLiteral("999");
    form->ScannerEvent(missing);
    // An unknown code leaves the cursor on 303, the row found by the last successful scan.
    EXPECT_EQ(form->CurrentID(), 303);
    EXPECT_EQ(hints(), QStringList{QStringLiteral("Штрихкод 999 не найден")});
}

TEST_F(CardsUnitTest, BadSeriesScanQueriesEachCardOnce)
{
    // Card 202 becomes rejected by its series; card 201's finding stays as it is.
    exec("insert into bad_series(id, id_bad_s_letters, seria, name, id_goods) values (602, 701, 'O''Brien', 'Аспирин', 11)");
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    TModalAnswers ok({[](QDialog*) { return 1; }});
    form->NCheckBadSeriesClick();
    EXPECT_EQ(value(QStringLiteral("select id_bad_series from cards_bs where id_cards = 202")).toLongLong(), 602);
    // Only the ending with the counters is compared: one finding added for card 202, none changed
    // or removed, which also covers the finding card 201 already had.
    EXPECT_TRUE(form->LastBadSeriesScanText.endsWith(QStringLiteral("Добавлено: 1, Изменено: 0 Удалено: 0")))
        << form->LastBadSeriesScanText.toStdString();
    TDataSet* t = form->MainDS();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 302));
    // The scan also updates the rows already loaded, so the finding shows without another Open.
    EXPECT_EQ(col(t, "ID_BS").toLongLong(), 602);
    EXPECT_EQ(col(t, "SERIA_BS").toString(), QStringLiteral("O'Brien"));
    // A second scan changes nothing and still reports its counters.
    form->NCheckBadSeriesClick();
    EXPECT_TRUE(form->LastBadSeriesScanText.endsWith(QStringLiteral("Добавлено: 0, Изменено: 0 Удалено: 0")));
}

TEST_F(CardsUnitTest, MovementWindowOfTheRow)
{
    // The list of form classes is shared by the process. It is saved and emptied so that the card
    // file can only find the class registered next, and it is put back at the end.
    const QList<TFormClass> saved = FormClasses();
    SetFormClasses({});
    RegisterFormClass(TFormClass{&TDvigNNForm::staticMetaObject, [](QWidget* o) -> TForm* {
                                     return TDvigNNForm::last = new TDvigNNForm(o);
                                 }});
    // With the "like" box checked, the text "B1" matches inside the series "AB1" of card 201,
    // which keeps row 304 in the list.
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditSeria->setText(QStringLiteral("B1")); f->CheckSeriaLike->setChecked(true); });
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 304));
    form->SpButtonDvigClick();
    ASSERT_NE(TDvigNNForm::last, nullptr);
    // Takes ownership of the window the factory made, so it is destroyed at the end of the test.
    std::unique_ptr<QWidget> dvig(TDvigNNForm::last);
    EXPECT_EQ(TDvigNNForm::last->goods, 11);
    EXPECT_EQ(TDvigNNForm::last->card, 201);
    // The storage comes from the filter and not from the row: row 304 is in storage 1002, but no
    // storage was chosen, so 0 is passed.
    EXPECT_EQ(TDvigNNForm::last->storage, 0);
    // The filter's own text is handed over, "B1", and not the full series "AB1" of the row.
    EXPECT_EQ(TDvigNNForm::last->seria, QStringLiteral("B1"));
    EXPECT_EQ(TDvigNNForm::last->opened, 1);
    SetFormClasses(saved);
}

TEST_F(CardsUnitTest, PrintsTheListWithItsFilters)
{
    {
        TCardsForm closed;
        // An empty script: a form that was not opened must stop with a hint before any dialog
        // comes up, so the count stays at 0.
        TModalAnswers none({});
        closed.PrintList();
        EXPECT_EQ(none.Asked, 0);
        EXPECT_EQ(hints(), QStringList{QStringLiteral("Таблица не открыта!")});
    }
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditSeria->setText(QStringLiteral("AB1")); });
    QString group;
    QStringList vars;
    // The report dialog is modal, so its contents can be examined only from inside this handler,
    // while PrintList waits. The handler gathers the values and then rejects the dialog, which
    // ends the call without a report.
    TModalAnswers answers({[&](QDialog*) {
        if (auto* m = form->findChild<TRepoManager*>()) {
            group = m->GroupName;
            EXPECT_EQ(m->DataSet(), form->MainDS());
            // Turns each report variable into "name=value", so that the checks below can look for
            // whole pairs whatever their position.
            for (int i = 0; i < m->VarList().Count(); ++i)
                vars << m->VarList().Names(i) + u'=' + m->VarList().Objects(i).value<TVarListObject>().Value.toString();
        }
        return int(QDialog::Rejected);
    }});
    form->PrintList();
    // If the report manager never came up, the group is still empty, so this also shows that the
    // handler ran.
    EXPECT_EQ(group, QStringLiteral("Картотека"));
    EXPECT_TRUE(vars.contains(QStringLiteral("VARFilterSeria=AB1"))) << vars.join(u' ').toStdString();
    // The report gets the captions of the chosen order and balance filter, not their indexes 8 and
    // 1.
    EXPECT_TRUE(vars.contains(QStringLiteral("VARSort=Хронология оформления")));
    EXPECT_TRUE(vars.contains(QStringLiteral("VArFilterBalances=Ненулевые")));
}

TEST_F(CardsUnitTest, CardPanelFollowsTheRow)
{
    TCardsForm* form = openCards();
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 303));
    // The button is a switch: one press opens the panel for the current row, and another press
    // while it is open closes it.
    form->SpButtonSeeKart->trigger();
    TSeeKartForm* panel = TSeeKartForm::Current();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ValueText(QStringLiteral("SERIA_CARDS")), QStringLiteral("XY9"));
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 301));
    // Only the cursor has moved since the last check; the panel follows the dataset without being
    // told.
    EXPECT_EQ(panel->ValueText(QStringLiteral("SERIA_CARDS")), QStringLiteral("AB1"));
    EXPECT_EQ(panel->ValueText(QStringLiteral("BALANCE_STRING")), QStringLiteral("4"));
    // Closing the panel releases the button; a second press makes a new one.
    panel->close();
    QApplication::processEvents();
    // The panel may go only once its events are handled, so its absence is waited for and not
    // checked straight after close.
    ASSERT_TRUE(PumpUntil([] { return TSeeKartForm::Current() == nullptr; }, 5000));
    EXPECT_FALSE(form->SpButtonSeeKart->isChecked());
    form->SpButtonSeeKart->trigger();
    ASSERT_NE(TSeeKartForm::Current(), nullptr);
    form->SpButtonSeeKart->trigger();
    EXPECT_TRUE(PumpUntil([] { return TSeeKartForm::Current() == nullptr; }, 5000));
}

TEST_F(CardsUnitTest, PriceTagsIntoTheBuffer)
{
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    // Collects the IDs held by the price tag buffer. The buffer is a window of its own that the
    // card file does not hand out, so it is looked for among the application's widgets. Reading
    // moves the buffer's cursor to its end.
    const auto buffered = [] {
        QList<qint64> ids;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<TCennikBufferForm*>(w))
                for (b->TaNN->First(); !b->TaNN->Eof(); b->TaNN->Next())
                    ids << b->TaNN->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        return ids;
    };
    // Makes a dialog answer that checks the radio button of the given name and accepts.
    const auto choose = [](const char* radio) {
        return [radio](QDialog* d) {
            d->findChild<QRadioButton*>(QString::fromLatin1(radio))->setChecked(true);
            return int(QDialog::Accepted);
        };
    };
    {
        // Choice 2 skips rows whose balance is 0 or below.
        TModalAnswers answers({choose("RadioNotNull")});
        form->ActionPrintKartExecute();
    }
    QList<qint64> ids = buffered();
    // Sorted first, because the order in which rows enter the buffer is not part of this check.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{301, 304}));  // 305 has no balance record
    // With the buffer open and no selection, only the current row goes in.
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 302));
    // No dialog answers are in scope now: with the buffer already open the action must not ask
    // again.
    form->ActionPrintKartExecute();
    EXPECT_TRUE(buffered().contains(302));
    // The two earlier rows plus 302; the second call adds to the buffer and neither empties it nor
    // repeats rows.
    EXPECT_EQ(buffered().size(), 3);
    // The buffer is not in the fixture's window list, so it is deleted by hand, or another test
    // would find it among the widgets. If none was found, the pointer is null and the delete does
    // nothing.
    QPointer<QWidget> buffer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TCennikBufferForm*>(w))
            buffer = w;
    delete buffer.data();
}

TEST_F(CardsUnitTest, RowsIntoTheBadSeriesReport)
{
    // Plays the report: it answers the question about parameters and keeps the rows it is given.
    // The parameters are passed by reference, so the comment it writes is what the form remembers
    // and offers next time.
    struct TReport : ICardsBadSeriesReport
    {
        bool QueryParams(QWidget*, TCardsBadSeriesReportParams& P) override
        {
            seenComments << P.Comments;
            P.Choice = choice;
            P.Comments = QStringLiteral("проверено");
            return true;
        }
        void AddRow(const TCardsBadSeriesReportRow& R) override { rows << R; }
        int choice = 1;
        QStringList seenComments;
        QList<TCardsBadSeriesReportRow> rows;
    } report;
    TRegistration<ICardsBadSeriesReport> r(&report);
    TCardsForm* form = openCards();
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), 301));
    form->N9Click();
    ASSERT_EQ(report.rows.size(), 1);
    EXPECT_EQ(report.rows[0].Letter, QStringLiteral("Письмо от 05.04.2026"));
    EXPECT_EQ(report.rows[0].Seria, QStringLiteral("AB1"));
    // The quantity is the 10 received on the invoice row, not the balance of 4 left from it.
    EXPECT_EQ(report.rows[0].Quantity, 10);
    EXPECT_EQ(report.rows[0].IDStorage, 1001);
    EXPECT_EQ(report.rows[0].Comments, QStringLiteral("проверено"));
    // The answers are kept for the next time; every row on choice 3.
    report.choice = 3;
    form->N9Click();
    EXPECT_EQ(report.seenComments.last(), QStringLiteral("проверено"));
    // The list was not emptied between the runs: one row from choice 1 plus the three listed rows
    // from choice 3.
    EXPECT_EQ(report.rows.size(), 4);
}

TEST_F(CardsUnitTest, SelectionFilterAndTypingSearch)
{
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    TDataSet* t = form->MainDS();
    // Rows of a rejected-series type, then the selected ones among all.
    form->SetBadSeriesTypeFilter({2});
    EXPECT_EQ(rows(t), (QList<qint64>{301, 304}));
    // An empty set of types lifts this filter, so the next check starts from the full list.
    form->SetBadSeriesTypeFilter({});
    form->NFilterAllBadSeries->setChecked(true);
    EXPECT_EQ(rows(t), (QList<qint64>{301, 304}));
    form->NFilterAllBadSeries->setChecked(false);
    EXPECT_EQ(rows(t).size(), 5);
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 302));
    // Marks the current row only; the marks survive the move to another row, which is how 302 and
    // 305 come to be selected together.
    form->NSelectOne->trigger();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 305));
    form->NSelectOne->trigger();
    form->NFilterSelected->setChecked(true);
    EXPECT_EQ(rows(t), (QList<qint64>{302, 305}));
    // The cursor was on 305 when the filter was switched on, yet the filtered list starts at its
    // first row.
    EXPECT_EQ(form->CurrentID(), 302);
    // Inverting swaps the marks while the filter is on, so the list has to change at once to the
    // three rows not selected before.
    form->NSelInvertPos->trigger();
    EXPECT_EQ(rows(t), (QList<qint64>{301, 303, 304}));
    form->NFilterSelected->setChecked(false);
    EXPECT_EQ(rows(t).size(), 5);

    // Typed letters find the first row of the column starting with them; another key clears them.
    form->show();
    form->Grid->setFocus();
    QApplication::processEvents();
    t->First();
    form->Grid->SetSelectedIndex(0);  // "Наименование товара"
    for (const QString& k : {QStringLiteral("п"), QStringLiteral("А")})
        form->SearchKey(k);
    // The buffer keeps the letters as typed, in mixed case, and grows with each key.
    EXPECT_EQ(form->ThSearchBuffer(), QStringLiteral("пА"));
    // Rows 303 and 305 are of the same goods, and the search stops at the first of them.
    EXPECT_EQ(form->CurrentID(), 303);
    form->SearchKey(QStringLiteral("*"));
    EXPECT_TRUE(form->ThSearchBuffer().isEmpty());
}

} // namespace

#include "CardsUnitTest.moc"

// Pages in order; each picker under a tree follows it and back; the goods-group tree, the saved code
// sets, the box list ("Без ящиков": goods in no box) and the maximum mark-up list filter the list.
TEST_F(CardsUnitTest, TreePickersGoodsGroupsCodeSetsAndLists)
{
    // Deleted from the references up to the categories and inserted the other way round below, so
    // that a record never points to one that is not there.
    exec("delete from goods_groups_ref");
    exec("delete from goods_groups");
    exec("delete from goods_groups_cat");
    exec("insert into goods_groups_cat (id, name) values (1, 'Формы')");
    exec("insert into goods_groups (id, id_goods_groups_cat, name) values (501, 1, 'Таблетки')");
    exec("insert into goods_groups_ref (id_goods_groups, id_goods) values (501, 12)");
    // Only goods 11 gets a box and only goods 12 a maximum mark-up, so either filter splits the
    // five rows the same known way: 301, 302 and 304 against 303 and 305.
    exec("insert into goods_attributes (id_goods, box) values (11, 'Я-1')");
    exec("update goods set maxpercent = 25 where id = 12");
    TJournalsLinks links;
    // Registered before the window is made, because the window takes its code sets page from this
    // service.
    const TRegistration<IOutJournalCodeSets> sets(&links);

    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    QStringList pages;
    for (int i = 0; i < form->Pages->count(); ++i)
        pages << form->Pages->tabText(i);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Данные"), QStringLiteral("Общие"), QStringLiteral("Фильтры атрибутов карточек"),
                                  QStringLiteral("Склады"), QStringLiteral("Головные предприятия"),
                                  QStringLiteral("Склады прихода (первичные)"), QStringLiteral("Товарные группы"),
                                  QStringLiteral("Фильтры по кодам"), QStringLiteral("Поставщики товара (первичные)"),
                                  QStringLiteral("Поставщики (вторичные)"), QStringLiteral("Основания приходов (первичные)"),
                                  QStringLiteral("Основания приходов (вторичные)"), QStringLiteral("Асс.планы"),
                                  QStringLiteral("Фильтр забракованных")}));
    // The full list before filtering. Each filter below is taken back before the next one is
    // tried, so a wrong list points to a single filter.
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{301, 302, 303, 304, 305}));
    // Returns whether loading ended in time, so that the caller can stop the test with a fatal
    // check, which a value-returning lambda could not do itself.
    const auto reload = [form] {
        form->Open(0, 0);
        return PumpUntil([form] { return !form->Loading(); }, 30000);
    };

    // Picker and tree follow each other.
    TTreeViewHelper* last = form->Tree(QStringLiteral("ListOrgsLast"));
    GetElement(form->EditOrgLast, false)->SetID(QStringLiteral("1003"));
    EXPECT_TRUE(last->IsChecked(1003));
    last->SetChecked(1003, Qt::Unchecked);
    last->SetChecked(1001, Qt::Checked);
    // The checks above are set in code, so the handler is called by hand, as after a user's click,
    // to bring the picker in line with the tree.
    last->TreeView()->OnChecked(last->TreeView(), nullptr);
    EXPECT_EQ(GetElement(form->EditOrgLast, false)->IDInt(), 1001);
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{302, 304}));
    GetElement(form->EditOrgLast, false)->SetID(QString());
    last->SetCheckedAll(TmyCheckType::mctUncheck);

    // The goods group "Таблетки" holds goods 12 only.
    auto* groups = qobject_cast<TTreeViewHelperGoodsGroups*>(form->Tree(QStringLiteral("ListGoodsGroups")));
    ASSERT_TRUE(groups);
    // The node is looked up by category 1 and group 501; checking it below would be pointless if
    // it were missing.
    ASSERT_TRUE(groups->FindNode(1, 501, QString()));
    groups->TreeView()->SetCheckState(groups->FindNode(1, 501, QString()), Qt::Checked);
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{303, 305}));
    groups->SetCheckedAll(TmyCheckType::mctUncheck);

    // A code set of goods code 0001.
    auto* frame = qobject_cast<TNNVariantsFrame*>(form->CodeSetsFrame);
    ASSERT_TRUE(frame);
    // The set works by a name pattern, where the percent sign stands for any ending. It picks the
    // rows of goods 11 whatever their series or storage.
    frame->CDS->Append();
    frame->CDS->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин%"));
    frame->CDS->Post();
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{301, 302, 304}));
    frame->CDS->EmptyDataSet();

    // The two fixed entries and the one box in use: index 1 means goods in no box, and the boxes
    // themselves start at index 2.
    EXPECT_EQ(form->EditNNBox->count(), 3);
    EXPECT_EQ(form->EditNNBox->itemText(2), QStringLiteral("Я-1"));
    form->EditNNBox->setCurrentIndex(1);
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{303, 305}));
    form->EditNNBox->setCurrentIndex(2);
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{301, 302, 304}));
    form->EditNNBox->setCurrentIndex(0);

    // One entry for no filter and one for the single value 25 set above; goods without a maximum
    // mark-up add no entry.
    ASSERT_EQ(form->EditFilterMaxProcent->count(), 2);
    form->EditFilterMaxProcent->setCurrentIndex(1);
    ASSERT_TRUE(reload());
    EXPECT_EQ(rows(form->MainDS()), (QList<qint64>{303, 305}));

    // "Пустые" of the shelf life disables its dates.
    form->CheckNullSrok->setChecked(true);
    EXPECT_FALSE(form->EditSrokFrom->isEnabled());
    EXPECT_FALSE(form->EditSrokTo->isEnabled());
}

// A stop in the wait window ends the rejected-series scan without a summary (what was saved stays)
// and the price-tag walk without bringing the buffer up, keeping the dialog's choice.
TEST_F(CardsUnitTest, StopsOfTheScanAndOfThePriceTagWalk)
{
    exec("insert into bad_series(id, id_bad_s_letters, seria, name, id_goods) values (602, 701, 'O''Brien', 'Аспирин', 11)");
    TCardsForm* form = openCards([](TCardsForm* f) { f->EditFiltOstat->setCurrentIndex(0); });
    // Arms a timer that fires as soon as the running operation handles events, and then stops the
    // newest wait window. It has to be armed before the call, since the call returns only when the
    // work is over. The check for an empty list covers the timer firing with no wait window up.
    const auto stopSoon = [] {
        QTimer::singleShot(0, [] {
            if (!WaitList().isEmpty())
                WaitList().last()->SetStopped(true);
        });
    };
    stopSoon();
    form->NCheckBadSeriesClick();
    EXPECT_TRUE(form->LastBadSeriesScanText.isEmpty());
    // The scan switches off the dataset's controls while it walks, and they have to be on again on
    // the stopped path too, or the grid would stay frozen.
    EXPECT_TRUE(form->MainDS()->ControlsDisabled() == false);

    stopSoon();
    {
        TModalAnswers answers({[](QDialog* d) {
            d->findChild<QRadioButton*>(QStringLiteral("RadioNotNull"))->setChecked(true);
            return int(QDialog::Accepted);
        }});
        form->ActionPrintKartExecute();
    }
    // 2 is the choice behind "RadioNotNull"; it is remembered even though the walk was cut short.
    EXPECT_EQ(form->PrintKartResult, 2);
    // The buffers are gathered first and deleted afterwards. QPointer turns null if deleting one
    // window takes another with it, so no window is deleted twice.
    QList<QPointer<TCennikBufferForm>> buffers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TCennikBufferForm*>(w))
            buffers << b;
    for (const QPointer<TCennikBufferForm>& b : buffers) {
        EXPECT_FALSE(b->isVisible());
        EXPECT_EQ(b->TaNN->RecordCount(), 0);
        delete b.data();
    }
}

TEST_F(CardsUnitTest, CardFileOfAReturnFollowsItsCounterparty)
{
    exec("insert into orgs(id, name, is_in_orgs) values (1005, 'Поставщик 2', 1)");
    // A bare object is enough as the invoice: the pickers only need something to tell one caller
    // from another.
    QObject invoice;
    TOutInvoiceBatchPickers pickers;
    // Finds the card file among the open forms, since the pickers do not return it here. It gives
    // null when none is open and the last one found otherwise.
    auto cardFile = [] {
        TCardsForm* found = nullptr;
        for (TForm* f : AllForms())
            if (auto* c = qobject_cast<TCardsForm*>(f))
                found = c;
        return found;
    };
    auto firstOrg = [](TCardsForm* f) { return GetElement(f->EditOrgFirst, true)->IDInt(); };
    pickers.ShowCardFile(&invoice, 1001, true, 1003);
    TCardsForm* form = cardFile();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    EXPECT_EQ(firstOrg(form), 1003);
    // For a return the supplier is fixed by the invoice, so the picker is locked on it and the
    // user cannot list batches of another one.
    EXPECT_FALSE(form->EditOrgFirst->isEnabled());
    // The same window, reopened for the other counterparty, then free again for a sale.
    pickers.ShowCardFile(&invoice, 1001, true, 1005);
    // The same object is expected: a second call for the same invoice reuses the window and loads
    // it again with supplier 1005.
    EXPECT_EQ(cardFile(), form);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    EXPECT_EQ(firstOrg(form), 1005);
    pickers.ShowCardFile(&invoice, 1001, false, 0);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 30000));
    // A sale passes 0, which has to clear the supplier as well as unlock the picker; a leftover
    // 1005 would hide batches of other suppliers.
    EXPECT_EQ(firstOrg(form), 0);
    EXPECT_TRUE(form->EditOrgFirst->isEnabled());
}


// Read a range of the leading column at a time (one value of its table in the first range), the
// card file lists the rows, columns and totals of the whole statement in its order, for every order
// (those led by a column of an outer join or a subselect read whole): empty values, equal values
// over a range's edge, timestamps a fraction of a millisecond apart.
TEST_F(CardsUnitTest, RangesGiveTheRowsColumnsOrderAndTotalsOfTheWholeStatement)
{
    addRangeGoods();
    addRangeRows();
    // The expected total is taken straight from the balance records, independently of the form,
    // with the zero balances left out as the default filter does.
    const double balances = value(QStringLiteral("select sum(r.balance) from in_invoices_rows_reg r "
                                                 "where r.balance <> 0")).toDouble();
    QStringList wholeColumns;
    // Order 8 first, in a single range: its columns are those of the statement as it always was.
    QList<int> orders{8};
    // Order 8 is added again here, so it runs twice: once as the reference in a single range and
    // once in small ranges like the others.
    for (int order = 0; order < CardsOrderCaptions().size(); ++order)
        orders << order;
    for (int i = 0; i < orders.size(); ++i) {
        const int order = orders[i];
        // Adds the order index to the message of a failed check, as the same checks run for every
        // order.
        SCOPED_TRACE(order);
        TCardsPartColumn part;
        TCardsForm* form = openCards([&](TCardsForm* f) {
            f->NoSave = true;
            f->EditOrder->setCurrentIndex(order);
            // Called when Open makes its loader, which is the moment to read the column the ranges
            // go by and to set their size before the loading.
            f->OnLoaderCreated = [&](TDBCardsThread* t) {
                part = t->PartColumn();
                // The first turn allows 1073741824 values in the first range, far more than the
                // data has, so everything falls into one range. The later turns start with a
                // single value and so meet as many range edges as possible.
                t->SetParts(part, i == 0 ? 1 << 30 : 1);
            };
        });
        // The listed orders have no column to split by, so the part comes back empty and they are
        // read whole; the others must report one.
        EXPECT_EQ(part.isEmpty(), QList<int>({4, 5, 6, 7, 10, 11, 12, 16, 18}).contains(order));
        ASSERT_TRUE(form->IsOpened());
        EXPECT_EQ(rows(form->MainDS()), ids(form->Filter()));
        // Two empty lists would be equal too, so this makes sure that the added rows really take
        // part in the comparison.
        EXPECT_GE(rows(form->MainDS()).size(), 11);
        QStringList columns;
        // This counter hides the one of the outer loop; after the inner loop, i is again the turn
        // number, which the next check depends on.
        for (int i = 0; i < form->MainDS()->FieldCount(); ++i)
            columns << form->MainDS()->Fields(i)->FieldName();
        if (i == 0)
            wholeColumns = columns;
        EXPECT_EQ(columns, wholeColumns);
        // Every listed row sells at 18.
        EXPECT_DOUBLE_EQ(form->Summary()->GetSummaryOut().toDouble(), balances * 18.0);
        // Destroys this turn's window before the next is opened, so just one loader and one table
        // file exist at a time.
        windows.clear();
    }
}

// An order led by the invoice's date shows its first screen while the loader is held before its
// last rows, and the rest of the rows in their order once it goes on.
TEST_F(CardsUnitTest, FirstScreenOfAnOrderLedByTheInvoiceDate)
{
    addRangeGoods();
    addRangeRows();
    // Shared with the loader, which may outlive a failed check.
    struct THold
    {
        // The gate starts without permits, so the first acquire blocks. The flags are atomic
        // because the loader's thread sets them while the test's thread reads them.
        QSemaphore gate;
        std::atomic<bool> told = false, held = false;
    };
    const auto h = std::make_shared<THold>();
    struct TRelease
    {
        std::shared_ptr<THold> h;
        // Runs on every way out of the test, also when a fatal check returns early, so the loader
        // cannot stay blocked while the window is being destroyed. After a normal end it only
        // leaves a spare permit.
        ~TRelease() { h->gate.release(1); }
    } releaseAtEnd{h};
    // Built by hand because openCards waits for the end of loading, which cannot come while the
    // loader is held.
    auto* form = new TCardsForm(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    windows.emplace_back(form);
    form->NoSave = true;
    form->EditOrder->setCurrentIndex(3);
    form->OnLoaderCreated = [h](TDBCardsThread* t) {
        t->SetParts(t->PartColumn(), 1);
        // A direct connection runs the lambda at once in the thread that emits the signal. Queued,
        // it would wait for the receiver's event loop, and the loader could read on past the point
        // where it should be held.
        QObject::connect(t, &TDBCardsThread::rowsWritten, t, [h] { h->told = true; }, Qt::DirectConnection);
        t->OnGetRecord = [h](TDBThread*, TDataSet*, bool&) {
            // Blocks at the first record read after rows were written, and only once: exchange
            // returns true on later records, so they pass without waiting.
            if (h->told && !h->held.exchange(true))
                h->gate.acquire();
        };
    };
    form->Open(0, 0);
    const QList<qint64> all = ids(form->Filter());
    // Both conditions are needed: the form has taken over the first rows, and the loader is
    // certainly standing still, so the list cannot grow during the checks below.
    ASSERT_TRUE(PumpUntil([&] { return form->IsOpened() && h->held; }));
    EXPECT_TRUE(form->Loading());
    const QList<qint64> first = rows(form->MainDS());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), all.size());
    // The first rows must be the very beginning of the final order, so that the later ones are
    // only added after them and nothing shown has to move.
    EXPECT_EQ(first, all.mid(0, first.size()));
    EXPECT_TRUE(form->LabelCount->text().endsWith(QStringLiteral("…"))) << form->LabelCount->text().toStdString();
    h->gate.release(1);
    ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
    EXPECT_EQ(rows(form->MainDS()), all);
    EXPECT_FALSE(form->LabelCount->text().endsWith(QStringLiteral("…")));
}

// The first screen shows while the loader is held before its last rows; the rest, the totals and
// the count without "…" follow once it goes on. A refresh while rows come starts anew and drops the
// rows of the loader it stopped; the row current before a reload is shown once it comes; a window
// closed while rows come takes their file away.
TEST_F(CardsUnitTest, FirstScreenBeforeTheLastRowThenTheRestRefreshAndCloseWhileRowsCome)
{
    addRangeGoods();
    struct THold
    {
        QSemaphore gate;
        std::atomic<bool> told = false, held = false;
    };
    // One hold for each loader, in order of creation, so holds[1] belongs to the second load. They
    // are kept by pointer because the vector moves its elements as it grows, while the loaders
    // keep their addresses.
    std::vector<std::unique_ptr<THold>> holds;
    const auto holding = [&](TCardsForm* f) {
        f->NoSave = true;
        f->EditOrder->setCurrentIndex(1);
        f->OnLoaderCreated = [&](TDBCardsThread* t) {
            t->SetParts(t->PartColumn(), 1);
            holds.push_back(std::make_unique<THold>());
            // The raw pointer is copied into the lambdas; capturing the local by reference would
            // leave them with a dead variable once this callback returns.
            THold* h = holds.back().get();
            QObject::connect(t, &TDBCardsThread::rowsWritten, t, [h] { h->told = true; }, Qt::DirectConnection);
            t->OnGetRecord = [h](TDBThread*, TDataSet*, bool&) {
                if (h->told && !h->held.exchange(true))
                    h->gate.acquire();
            };
        };
    };
    // Opens the gates of the finished loaders as well. A spare permit there has no effect, since a
    // loader blocks at most once.
    const auto release = [&] {
        for (auto& h : holds)
            h->gate.release(1);
    };
    struct TReleaseAtEnd
    {
        std::function<void()> go;
        // Declared after the holds and therefore destroyed before them, so the gates still exist
        // when it opens them on an early return.
        ~TReleaseAtEnd() { go(); }
    } releaseAtEnd{release};

    auto* form = new TCardsForm(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    windows.emplace_back(form);
    holding(form);
    form->Open(0, 0);
    const int all = ids(form->Filter()).size();
    // Held after the first screen was written: the rest cannot have come.
    ASSERT_TRUE(PumpUntil([&] { return form->IsOpened() && holds.size() == 1 && holds[0]->held; }));
    EXPECT_TRUE(form->Loading());
    const int first = form->MainDS()->RecordCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, all);
    EXPECT_TRUE(form->LabelCount->text().endsWith(QStringLiteral("…"))) << form->LabelCount->text().toStdString();
    EXPECT_TRUE(form->Grid->isEnabled());
    // The grid can be browsed while rows come, but the action that changes data stays off until
    // the list is complete.
    EXPECT_FALSE(form->ActionChecked->isEnabled());
    const QString firstFile = static_cast<TDbf*>(form->MainDS())->FullFileName();

    // Refresh while rows come: through the window's own button.
    auto* bar = form->findChild<QToolBar*>(QStringLiteral("ToolBarButtons"));
    ASSERT_TRUE(bar);
    // Clicking the button itself, and not triggering the action, goes the user's way and works
    // only if the button is enabled during loading.
    auto* refresh = qobject_cast<QToolButton*>(bar->widgetForAction(form->SpButtonRefresh));
    ASSERT_TRUE(refresh && refresh->isEnabled());
    refresh->click();
    // At this point the first loader is still at its gate as well, already replaced by the second
    // one; the release below lets both go on.
    ASSERT_TRUE(PumpUntil([&] { return holds.size() == 2 && holds[1]->held && form->IsOpened(); }));
    release();
    ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
    // A row delivered by the stopped loader would show up here as a duplicate or out of order.
    EXPECT_EQ(rows(form->MainDS()), ids(form->Filter()));
    EXPECT_FALSE(form->LabelCount->text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(form->ActionChecked->isEnabled());
    // Waited for, because the first loader could end only after its gate was opened, and its file
    // may go later than the new list is complete.
    ASSERT_TRUE(PumpUntil([&] { return !QFileInfo::exists(firstFile); }));

    // The current row not among the first rows: the first row until it comes, then it again.
    const QList<qint64> listed = rows(form->MainDS());
    // The last row is chosen because it cannot be within the first screen, which the held loader
    // leaves incomplete.
    ASSERT_TRUE(form->MainDS()->Locate(QStringLiteral("ID"), listed.last()));
    form->Open(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return holds.size() == 3 && holds[2]->held && form->IsOpened(); }));
    EXPECT_EQ(form->CurrentID(), listed.first());
    release();
    ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
    EXPECT_EQ(form->CurrentID(), listed.last());

    // Closed while rows come.
    form->Open(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return holds.size() == 4 && holds[3]->held && form->IsOpened(); }));
    const QString lastFile = static_cast<TDbf*>(form->MainDS())->FullFileName();
    // The window is destroyed while the fourth loader is still blocked, so the destructor must not
    // wait for the thread: the gate opens only on the next line.
    windows.clear();
    release();
    // The stopped loaders end with the window gone.
    ASSERT_TRUE(PumpUntil([&] { return TDBThreads::Of(dm.get())->Threads().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(lastFile));
}
