/*
 * Drives the price windows through their actions, keys and interfaces, and checks the result in
 * the grids, the notices on screen and the database. A test usually fills a header through the
 * loader, opens it with OpenDoc, acts, and reads the current row or the stored rows. Modal dialogs
 * are answered by a scoped SetModalAnswerer lambda, which recognises the dialog by its class,
 * fills it in and returns its result, rejecting other dialogs. Settings go to an ini file that is
 * released after each test, with the program's path set to a temporary folder.
 */
#include "prices/tests/PriceTestSupport.h"

#include "core/ScopedValue.h"
#include "dbkit/kmDBImport.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "prices/AnalizeGlossariesUnit.h"
#include "prices/EditPricesUnit.h"
#include "prices/ElementPricesUnit.h"
#include "prices/PriceTableReaders.h"
#include "prices/PricesRegistration.h"
#include "prices/PricesHeadersUnit.h"
#include "prices/PricesUnit.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestUser.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

// A stand-in of the producers' barcodes book, which the invoice import provides under this class
// name: the rows window finds it only by the name.
class Tr7RefElementProducerBarcodesStandIn : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE is needed because the form hands out only the meta-object of this class, and Qt
    // can create an object from that only through an invokable constructor.
    Q_INVOKABLE explicit Tr7RefElementProducerBarcodesStandIn(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("PRODUCERS_BARCODES"); }
    QString SQLText() override { return QStringLiteral("select a.* from producers_barcodes a"); }
    // The prefix "a." refers to the table alias in SQLText; the two have to change together.
    QString GetNameFieldName() override { return QStringLiteral("a.barcode"); }
};

// The class name itself is what the rows window searches for, so it must stay exactly as it is. It
// is declared at global scope, since a named namespace would become part of the name that Qt
// reports.
class tr7RefProducerBarcodesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefProducerBarcodesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}

protected:
    TkmRefElementClass GetElementClass() override { return &Tr7RefElementProducerBarcodesStandIn::staticMetaObject; }
};

namespace {

// How many notices on screen carry the message.
int noticeCount(const QString& Message)
{
    // A notice reads "title|message". Including the bar in the comparison makes the whole message
    // match, not just the tail of a longer one. Old notices may still be on screen, so tests
    // compare the count before and after an action.
    int n = 0;
    for (const QString& text : notices())
        n += text.endsWith(u'|' + Message);
    return n;
}

// The form registry as it was before the test.
class TFormClassesScope
{
public:
    TFormClassesScope() : m_saved(FormClasses()) {}
    ~TFormClassesScope() { SetFormClasses(m_saved); }

private:
    QList<TFormClass> m_saved;
};

// The reading dialog of the invoice import, standing in: it reads the delimited text file.
class TTextTableReaders : public IPriceTableReaders
{
public:
    // Set by the test before the import, in place of the user's choice of a file.
    QString FileName;
    // The preset name the caller passed in, kept so that a test can check it.
    QString LastVarName;
    // Reading by a stored preset is declined, so a manual load can get its table only through
    // ReadTable.
    bool ReadTableFromParams(TClientDataSet*, const QString&, const QString&) override { return false; }
    bool ReadTable(TClientDataSet* Destination, QString& VarName, const QString&) override
    {
        LastVarName = VarName;
        // No delimiter is passed; the files of these tests are separated by tabs.
        return ReadTXT(Destination, FileName);
    }
};

class PricesWindowCommandsTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        RegisterPrices();
    }
    void TearDown() override
    {
        // The ini object is released last. The next test has a new appFolder, and an object kept
        // from this one would still belong to a folder that has been deleted.
        PriceTest::TearDown();
        FreeAppIniFile();
    }
    // A price list of the rows "code\tname\tprice\tamount\tbarcode", without producers.
    qint64 priceList(const QStringList& Rows)
    {
        const qint64 h = header(supplier);
        QStringList lines{QStringLiteral("code\tname_goods\tname_producer\tprice\tamount\tbarcode")};
        for (const QString& row : Rows) {
            QStringList cells = row.split(u'\t');
            // Puts an empty producer in third place: "1\tАспирин\t10\t1\t" splits into five cells,
            // the last one empty, and becomes six, in step with the heading line.
            cells.insert(2, QString());
            lines << cells.join(u'\t');
        }
        loadText(h, lines.join(u'\n'));
        return h;
    }
    static QString current(TPricesForm& form, const char* field)
    {
        // Reads the row the grid stands on; an unmatched ID_GOODS comes back as an empty string.
        return form.GridDetail1->DataSet()->FieldByName(QString::fromLatin1(field))->AsString();
    }
    static void locate(TPricesForm& form, const QString& name)
    {
        // Moves the grid's current row, which the window's actions then work on. A failed ASSERT
        // leaves only this helper.
        ASSERT_TRUE(form.GridDetail1->DataSet()->Locate(QStringLiteral("NAME_ORIGINAL"), name)) << name.toStdString();
    }
    static void key(QWidget* target, QEvent::Type type, int code, const QString& text)
    {
        QKeyEvent e(type, code, Qt::NoModifier, text);
        // sendEvent delivers at once and directly to the target, so the grid needs no focus and
        // the effect can be checked on the next line.
        QCoreApplication::sendEvent(target, &e);
    }

    QTemporaryDir appFolder;
    // Has to stay below appFolder, whose path it uses. Members are destroyed in reverse order, so
    // the setting ends before the folder is deleted. Being members, they are in place before SetUp
    // runs.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(PricesWindowCommandsTest, GlossaryAndProducersBarcodesOfTheCurrentRow)
{
    // Inserted before the price list, so that loading matches the row "Аспирин" to it by name; the
    // other two rows stay without a goods.
    const qint64 goods = insert(QStringLiteral("insert into goods(name) values ('Аспирин') returning id")).toLongLong();
    // Each row serves one case: Аспирин has a goods and a barcode that the book will hold,
    // Анальгин has neither, and Бинт has a barcode that the book lacks.
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t4601234567890"), QStringLiteral("2\tАнальгин\t12\t1\t"),
                                QStringLiteral("3\tБинт\t5\t1\t4600000000001")});
    TPricesForm form;
    form.OpenDoc(h);
    ASSERT_TRUE(form.NGlossaryGoods->isEnabled());

    // The glossary: only for a matched goods.
    const QString noGoods = QStringLiteral("В данной строке код товара не определен,\rНевозможно показать глоссарии");
    locate(form, QStringLiteral("Анальгин"));
    const int before = noticeCount(noGoods);
    form.NGlossaryGoods->trigger();
    EXPECT_EQ(noticeCount(noGoods), before + 1);
    // The refusal must not leave an empty glossary window behind.
    EXPECT_EQ(GlossaryForm(), nullptr);
    locate(form, QStringLiteral("Аспирин"));
    form.NGlossaryGoods->trigger();
    ASSERT_NE(GlossaryForm(), nullptr);
    EXPECT_EQ(GlossaryForm()->GlossaryType(), gtGoods);
    EXPECT_EQ(GlossaryForm()->ID(), QString::number(goods));
    // Deleted by the test, so that no glossary window stays open for the steps and tests that
    // follow.
    delete GlossaryForm();

    // The producers' barcodes book: a row without a barcode, the book not in this build, the book.
    const QString noBarcode = QStringLiteral("В данной строке штрихкод не определен,\rПоиск в справочнике штрихкодов невозможен");
    const QString notFound = QStringLiteral("Данный штрихкод не найден в справочнике штрихкодов от производителей");
    const QString unavailable = QStringLiteral("Функция недоступна в данном проекте.");
    locate(form, QStringLiteral("Анальгин"));
    int shown = noticeCount(noBarcode);
    // The book isn't registered yet, but this row must give the barcode notice and not the
    // "unavailable" one: the row is checked before the book is looked for.
    form.N10->trigger();
    EXPECT_EQ(noticeCount(noBarcode), shown + 1);
    locate(form, QStringLiteral("Аспирин"));
    shown = noticeCount(unavailable);
    // The row has a barcode now, so the action gets as far as the book and finds no form class of
    // that name.
    form.N10->trigger();
    EXPECT_EQ(noticeCount(unavailable), shown + 1);

    TFormClassesScope registry;
    RegisterRefFormClass<tr7RefProducerBarcodesForm>();
    // The wanted barcode is inserted second, so that a book merely opened at its first record
    // would be less likely to pass.
    exec(QStringLiteral("insert into producers_barcodes(barcode, id_goods) values ('4600000000009', :g)"), {goods});
    exec(QStringLiteral("insert into producers_barcodes(barcode, id_goods) values ('4601234567890', :g)"), {goods});
    form.N10->trigger();
    auto* book = qobject_cast<tr7RefProducerBarcodesForm*>(FindFormByClassName(QStringLiteral("tr7RefProducerBarcodesForm")));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->Table()->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("4601234567890"));
    // The open book is used again; a barcode it lacks is said so.
    locate(form, QStringLiteral("Бинт"));
    shown = noticeCount(notFound);
    form.N10->trigger();
    EXPECT_EQ(noticeCount(notFound), shown + 1);
    // The search goes past the book already found, so null means that no second window was opened.
    EXPECT_EQ(FindFormByClassName(QStringLiteral("tr7RefProducerBarcodesForm"), book), nullptr);
    delete book;
}

// Typed characters gather and move the rows to the first match of the current column; another
// character, or a released key that types none, empties the buffer.
TEST_F(PricesWindowCommandsTest, TypeAheadInTheRowsGrid)
{
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t"), QStringLiteral("2\tБинт стерильный\t12\t1\t"),
                                QStringLiteral("3\tБиопарокс\t5\t1\t"), QStringLiteral("4\tВата\t5\t1\t")});
    TPricesForm form;
    form.OpenDoc(h);
    TkmDBGrid* grid = form.GridDetail1;
    // The search works on the grid's current column, so the test selects the name column and makes
    // sure of it first.
    grid->SetSelectedIndex(0);
    ASSERT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("NAME_ORIGINAL"));
    // One key press, with the buffer and the current row expected after it.
    struct Step
    {
        int Key;
        const char* Text;
        const char* Buffer;
        const char* Row;
    };
    // "б" finds "Бинт стерильный"; "И" stays upper case in the buffer but still matches; "о" makes
    // "бИо", which that row no longer fits, so the grid moves on to "Биопарокс". "!" empties the
    // buffer and leaves the row alone, and "в" therefore starts a new search instead of extending
    // the old one.
    const Step steps[] = {{Qt::Key_unknown, "б", "б", "Бинт стерильный"},
                          {Qt::Key_unknown, "И", "бИ", "Бинт стерильный"},
                          {Qt::Key_unknown, "о", "бИо", "Биопарокс"},
                          {Qt::Key_Exclam, "!", "", "Биопарокс"},
                          {Qt::Key_unknown, "в", "в", "Вата"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Text);
        key(grid, QEvent::KeyPress, s.Key, QString::fromUtf8(s.Text));
        EXPECT_EQ(form.SearchBuffer(), QString::fromUtf8(s.Buffer));
        // The label has to follow the buffer at every step, the emptying included.
        EXPECT_EQ(form.BufferText->text(), QString::fromUtf8(s.Buffer));
        EXPECT_EQ(current(form, "NAME_ORIGINAL"), QString::fromUtf8(s.Row));
    }
    // The buffer holds "в" at this point; releasing Shift, a key without text, must empty it.
    key(grid, QEvent::KeyRelease, Qt::Key_Shift, QString());
    EXPECT_TRUE(form.SearchBuffer().isEmpty());
    // A calculated or missing column takes nothing.
    key(grid, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
    // Return does carry a text, "\r", but that isn't a character to search for.
    EXPECT_TRUE(form.SearchBuffer().isEmpty());
}

// The window answers the element and other windows through IkmRefControlInterface: a header added
// through the element becomes current, a changed header or row is read again in place.
TEST_F(PricesWindowCommandsTest, TheElementAndOtherWindowsReachTheWindowThroughItsInterfaces)
{
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t"), QStringLiteral("2\tБинт\t12\t1\t")});
    TPricesForm form;
    form.OpenDoc(h);
    auto* list = qobject_cast<IkmRefControlInterface*>(&form);
    auto* detail = qobject_cast<IkmRefControlInterfaceDetail*>(&form);
    // A qobject_cast to an interface gives null unless the class declares that interface to Qt, so
    // both are checked before use.
    ASSERT_TRUE(list && detail);
    EXPECT_EQ(list->GetElementClassName(), QStringLiteral("TElementPrices"));
    EXPECT_EQ(list->GetIDInt(), h);
    // With nothing marked in the list, the current header counts as a selection of one.
    EXPECT_EQ(list->GetMultiSelectIDCount(), 1);
    EXPECT_EQ(list->GetMultiSelectID(0), QString::number(h));

    // The element is a child of the window, and its changes come back to the window through the
    // interface.
    auto* element = form.findChild<TElementPrices*>();
    ASSERT_TRUE(element);
    element->ClearValues();
    element->SetValue(QStringLiteral("ID_ORGS"), supplier);
    element->SetValue(QStringLiteral("COMMENTS"), QStringLiteral("Новый"));
    // Writes the new header and tells the window, which must then stand on it. IDInt gives the new
    // id afterwards.
    element->Insert();
    const qint64 added = element->IDInt();
    ASSERT_NE(added, h);
    EXPECT_EQ(form.CurrentHeaderID(), added);
    // The rows grid has followed the header: a new price list has no rows, while the one before
    // had two.
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 0);

    // Setting the id moves the window back to the first price list and its two rows.
    list->SetIDInt(h);
    EXPECT_EQ(form.CurrentHeaderID(), h);
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 2);

    // Re-read in place: the same lists, the new values.
    TDataSet* headers = form.GridR1->DataSet();
    // The update goes straight to the database, so the window can't know of it until
    // RefreshRecord.
    exec(QStringLiteral("update prices_headers set comments = 'Изменен' where id = :h"), {h});
    list->RefreshRecord(QString::number(h));
    EXPECT_EQ(form.GridR1->DataSet(), headers);
    EXPECT_EQ(headers->FieldByName(QStringLiteral("COMMENTS"))->AsString(), QStringLiteral("Изменен"));

    locate(form, QStringLiteral("Бинт"));
    const qint64 row = detail->GetIDIntDetail();
    TDataSet* rows = form.GridDetail1->DataSet();
    exec(QStringLiteral("update prices_rows set price = 99 where id = :id"), {row});
    // Does for the current row what RefreshRecord did for the header: the same dataset and row,
    // with the new price of 99.
    form.N5->trigger();
    EXPECT_EQ(form.GridDetail1->DataSet(), rows);
    EXPECT_EQ(current(form, "PRICE").toDouble(), 99.0);
    EXPECT_EQ(detail->GetIDIntDetail(), row);

    // An empty id asks for no particular row, and the reopened list must return to the one that
    // was current.
    detail->OpenDetail(QString());
    EXPECT_EQ(detail->GetIDIntDetail(), row);
    // "Бинт" is the second row, so going to the first makes sure that FindRecDetail really has to
    // move.
    form.GridDetail1->DataSet()->First();
    EXPECT_TRUE(detail->FindRecDetail(QString::number(row)));
    EXPECT_EQ(detail->GetIDdetail(), QString::number(row));
}

// F4 re-runs the database's matching of the current row and F5 matches its goods anew, asking the
// code-search dialog when the database finds nothing; both read the row again in place.
TEST_F(PricesWindowCommandsTest, RematchingTheCurrentRow)
{
    const qint64 h = priceList({QStringLiteral("1\tКардиомагнил табл N30\t10\t1\t"), QStringLiteral("2\tАнальгин таб\t12\t1\t")});
    TPricesForm form;
    const QString closed = QStringLiteral("Не открыты прайс-листы");
    int shown = noticeCount(closed);
    // Nothing has been opened yet, so the action may only show its notice.
    form.ActionAutoReRegExecute();
    EXPECT_EQ(noticeCount(closed), shown + 1);

    form.OpenDoc(h);
    TDataSet* rows = form.GridDetail1->DataSet();
    locate(form, QStringLiteral("Кардиомагнил табл N30"));
    // The goods is added after the load, so the row stays unmatched, as the next check confirms,
    // until F4 runs the matching again.
    const qint64 cardio = insert(QStringLiteral("insert into goods(name) values ('Кардиомагнил табл N30') returning id")).toLongLong();
    EXPECT_TRUE(current(form, "ID_GOODS").isEmpty());
    const QString done = QStringLiteral("Строка перерегистрирована");
    shown = noticeCount(done);
    form.ActionAutoReRegExecute();
    EXPECT_EQ(noticeCount(done), shown + 1);
    // The grid must keep its dataset and take over the new values of this one row.
    EXPECT_EQ(form.GridDetail1->DataSet(), rows);
    EXPECT_EQ(current(form, "ID_GOODS"), QString::number(cardio));
    EXPECT_EQ(current(form, "NAME_GOODS"), QStringLiteral("Кардиомагнил табл N30"));

    // A row matched by hand: F5 drops the match, the database finds none, the dialog's choice is
    // remembered in the glossary and matches the row again.
    const qint64 analgin = insert(QStringLiteral("insert into goods(name) values ('Анальгин 500мг') returning id")).toLongLong();
    locate(form, QStringLiteral("Анальгин таб"));
    const qint64 row = form.CurrentRowID();
    // Gives the row a wrong match on purpose, the other goods, so that F5 has something to drop;
    // had it survived, ID_GOODS would still show cardio at the end.
    exec(QStringLiteral("update prices_rows set id_goods = :g where id = :id"), {cardio, row});
    int dialogs = 0;
    // Plays the user: chooses the goods through FID, asks for the choice to be remembered, and
    // returns 1 to have it taken. The counter shows how often the dialog was opened.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* find = qobject_cast<TFindCodeForm*>(d);
                                                   if (!find)
                                                       return int(QDialog::Rejected);
                                                   ++dialogs;
                                                   EXPECT_EQ(find->GetForeignName(), QStringLiteral("Анальгин таб"));
                                                   find->FID = QString::number(analgin);
                                                   find->SaveInGlossaryResult = true;
                                                   return 1;
                                               }};
    form.ActionDelOXAndRegOneGoodsExecute();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(form.GridDetail1->DataSet(), rows);
    // The window must still stand on the same row after its match has been dropped and set anew.
    EXPECT_EQ(form.CurrentRowID(), row);
    EXPECT_EQ(current(form, "ID_GOODS"), QString::number(analgin));
    // Matched by the database now: no dialog.
    form.ActionDelOXAndRegOneGoodsExecute();
    // The first F5 stored "Анальгин таб" for this goods in the glossary, so the second finds the
    // match there and the dialog count stays at 1.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(current(form, "ID_GOODS"), QString::number(analgin));
}

// "Нов.товар" adds a row through the row dialog and the window moves to it; "Удал.товар" deletes
// the current row; both through the element, which tells the window.
TEST_F(PricesWindowCommandsTest, RowsAddedAndDeletedThroughTheElement)
{
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t"), QStringLiteral("2\tБинт\t12\t1\t")});
    // Fills in only the name and the price in the row dialog and accepts it.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* row = qobject_cast<TEditPriceForm*>(d);
                                                   if (!row)
                                                       return int(QDialog::Rejected);
                                                   row->EditName->setText(QStringLiteral("Вата 100г"));
                                                   row->EditPrice->setValue(56);
                                                   return int(QDialog::Accepted);
                                               }};
    TPricesForm form;
    form.OpenDoc(h);
    auto* plus = form.findChild<QAction*>(QStringLiteral("NPlus"));
    auto* del = form.findChild<QAction*>(QStringLiteral("NDel"));
    ASSERT_TRUE(plus && del);
    ASSERT_TRUE(plus->isEnabled() && del->isEnabled());
    // The dialog is answered inside this call, so the new row can be checked as soon as it
    // returns.
    plus->trigger();
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 3);
    EXPECT_EQ(current(form, "NAME_ORIGINAL"), QStringLiteral("Вата 100г"));
    EXPECT_DOUBLE_EQ(current(form, "PRICE").toDouble(), 56.0);

    locate(form, QStringLiteral("Бинт"));
    del->trigger();
    EXPECT_EQ(form.GridDetail1->DataSet()->RecordCount(), 2);
    QStringList names;
    // Read from the database and not from the grid, which shows that the deletion was stored. The
    // order is by id, so the added row comes last.
    for (const QVariantList& r : rows(h))
        names << r.value(0).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Аспирин"), QStringLiteral("Вата 100г")}));
}

// The headers' list, as the main window opens it, shows each price list by its supplier first,
// its own code after.
TEST_F(PricesWindowCommandsTest, TheHeadersListShowsTheSupplierFirst)
{
    priceList({QStringLiteral("1\tАспирин\t10\t1\t")});
    // Created by class name through the registry, so the test also depends on RegisterPrices
    // having run in SetUp.
    std::unique_ptr<TForm> form(CreateRegisteredForm(QStringLiteral("TPricesHeadersForm")));
    auto* list = qobject_cast<TPricesHeadersForm*>(form.get());
    ASSERT_NE(list, nullptr);
    list->show();
    // The list opens while events are processed, so the test pumps them for up to ten seconds. The
    // grid may have no dataset at first, hence the order of the conditions.
    ASSERT_TRUE(PumpUntil([&] { return list->Grid->DataSet() && list->Grid->DataSet()->Active() && !list->Grid->DataSet()->IsEmpty(); },
                          10000));
    QStringList fields;
    QStringList captions;
    const TkmDBGridColumns& columns = list->Grid->Columns();
    // Collects the first five columns that the user can see, passing over hidden ones and those
    // without a field. Field() may be null, so it is tested before its own visibility is read.
    for (int i = 0; i < columns.Count() && captions.size() < 5; ++i) {
        if (columns[i]->Visible() && columns[i]->Field() && columns[i]->Field()->Visible()) {
            fields << columns[i]->FieldName();
            captions << columns[i]->Title().Caption();
        }
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Поставщик"), QStringLiteral("Скидка"), QStringLiteral("Комментарии"),
                                     QStringLiteral("Статус готовности"), QStringLiteral("Код прайс-листа")}));
    EXPECT_EQ(fields.value(0).toUpper(), QStringLiteral("NAME"));
    // The columns after the supplier's are in sight.
    EXPECT_LT(columns[0]->Width() + columns[1]->Width(), list->Grid->viewport()->width());
    // Opened again, the order holds.
    list->Open();
    ASSERT_TRUE(PumpUntil([&] { return list->Grid->DataSet()->Active(); }, 10000));
    // The columns are asked for again, since reopening the list may have rebuilt them.
    EXPECT_EQ(list->Grid->Columns()[0]->FieldName().toUpper(), QStringLiteral("NAME"));
}

// The main window opens the price windows by class name and runs the bulk registration by its
// action; an opened rows window fills its lists itself.
TEST_F(PricesWindowCommandsTest, MainWindowActionsReachThePriceWindows)
{
    // Checks the registrations that RegisterPrices made in SetUp: the form classes here and the
    // bulk command below.
    for (const char* name : {"TPricesForm", "TPricesHeadersForm", "TAnalizeGlossariesForm"})
        EXPECT_NE(FindFormClass(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(MainCommands().contains(QStringLiteral("ActionAutoRegisterPricesIN")));

    // One row that will have a goods and two that won't: the first is for the bulk registration,
    // the others keep the dialog registration further down busy.
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t"), QStringLiteral("2\tНеизвестный товар 1\t10\t1\t"),
                                QStringLiteral("3\tНеизвестный товар 2\t10\t1\t")});
    // Added after the load, so no row is matched before the command runs.
    exec(QStringLiteral("insert into goods(name) values ('Аспирин')"));
    std::unique_ptr<TForm> form(CreateRegisteredForm(QStringLiteral("TPricesForm")));
    auto* prices = qobject_cast<TPricesForm*>(form.get());
    ASSERT_NE(prices, nullptr);
    prices->show();
    ASSERT_TRUE(PumpUntil([&] { return prices->GridR1->DataSet() && prices->GridR1->DataSet()->Active(); }, 10000));
    EXPECT_TRUE(prices->FindRec(h));

    // The command may return before its work is done, so the test watches the database for up to a
    // minute. The count has to be exactly 1, as only "Аспирин" has a goods.
    MainCommands().value(QStringLiteral("ActionAutoRegisterPricesIN"))(nullptr);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return value(QStringLiteral("select count(*) from prices_rows where id_prices_headers = :h and id_goods is not null"),
                         {h})
                       .toInt()
                   == 1;
        },
        60000));
    // Gives events still waiting in the queue their turn before the window is used again.
    PumpEvents(200);

    // While a long operation runs, a close request stops it instead of closing; then the window
    // closes and frees itself.
    prices->OpenDoc(h);
    // A QPointer turns null when its object is deleted, which lets the test see the window free
    // itself.
    QPointer<TPricesForm> alive(prices);
    // The window deletes itself once it is closed, so the unique_ptr has to give it up or it would
    // be deleted twice.
    form.release();
    QStringList asked;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* find = qobject_cast<TFindCodeForm*>(d);
                                                   if (!find)
                                                       return int(QDialog::Rejected);
                                                   asked << find->GetForeignName();
                                                   // The close request arrives in the middle of
                                                   // RegisterByDialog, which is still waiting for this
                                                   // dialog's answer.
                                                   alive->close();
                                                   return 5;  // skip
                                               }};
    const QString stopped = QStringLiteral("Операция остановлена.");
    const int shown = noticeCount(stopped);
    // Returns only when the registration has ended; the dialogs are answered within the call.
    prices->RegisterByDialog(0);
    // The answer was to skip, which alone would have led on to "Неизвестный товар 2". That only
    // the first name was asked shows that the close request stopped the run.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Неизвестный товар 1")});
    EXPECT_EQ(noticeCount(stopped), shown + 1);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(alive->isVisible());
    alive->close();
    // The deletion happens while events are processed, so it has to be waited for. With no
    // operation running, this second request does close the window.
    EXPECT_TRUE(PumpUntil([&] { return alive.isNull(); }, 5000));
}

// The window's settings: read at creation, written at destruction, under the window's class.
TEST_F(PricesWindowCommandsTest, SettingsAreKeptUnderTheWindowsClass)
{
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t1\t")});
    {
        // The inner block ends the window's life, and its destructor writes the settings read
        // below.
        TPricesForm form;
        form.resize(1000, 700);
        form.OpenDoc(h);
        form.EditSort->setCurrentIndex(2);
        form.EditFilterDetail->setCurrentIndex(1);
        form.EditFilterRegistered->setCurrentIndex(5);
        form.show();
        // The sizes are read after show(), once the panes have been laid out. The second pane gets
        // whatever is left, so the total stays the same: panes of 300 and 700 would become 150 and
        // 850.
        const QList<int> sizes = form.Splitter1->sizes();
        form.Splitter1->setSizes({150, sizes.value(0) + sizes.value(1) - 150});
    }
    TAppIniFile& ini = AppIniFile();
    const QString section = QStringLiteral("TPricesForm");
    // The default of -1 is none of the expected values, so a key that was never written fails the
    // check.
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("Sort"), -1), 2);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("filterdetail"), -1), 1);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("filterregistered"), -1), 5);
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("splitter1"), -1), 150);

    ini.WriteInteger(section, QStringLiteral("Sort"), 9);  // out of range: the last choice
    TPricesForm again;
    // Index 3 is the last choice, so the stored 9 is brought back to it. The other two settings
    // are read as they were written.
    EXPECT_EQ(again.EditSort->currentIndex(), 3);
    EXPECT_EQ(again.EditFilterDetail->currentIndex(), 1);
    EXPECT_EQ(again.EditFilterRegistered->currentIndex(), 5);
    again.resize(1000, 700);
    again.show();
    // Checked after the window has its size and is shown, when the splitter has been laid out.
    EXPECT_EQ(again.Splitter1->sizes().value(0), 150);
}

// With [common] autofetch on, the rows come in the background without a grid asking for them; the
// label counts them and is emptied at the end.
TEST_F(PricesWindowCommandsTest, AutoFetchBringsEveryRow)
{
    QStringList lines;
    // Both places of %1 take the row number, so every code and name is different. Prices run from
    // 10 to 59 and start over: row 49 costs 59 and row 50 costs 10 again.
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("%1\tТовар %1\t%2\t1\t").arg(i).arg(10 + i % 50);
    const qint64 h = priceList(lines);
    // Set before the window is created and opened, so that it finds the setting on.
    AppIniFile().SetAutoFetch(true);
    TPricesForm form;
    form.OpenDoc(h);
    TDataSet* rows = form.GridDetail1->DataSet();
    // The window is never shown, so no painted or scrolled grid asks for rows; if they all arrive,
    // the background fetch brought them.
    ASSERT_TRUE(PumpUntil([&] { return !rows->CanFetchMore(); }, 30000));
    // Lets the window handle the end of the fetch, when it empties the label.
    PumpEvents(50);
    EXPECT_EQ(rows->RecordCount(), 3000);
    EXPECT_TRUE(form.LabFetched->text().isEmpty());
    EXPECT_EQ(form.CounterTexts().value(0), QStringLiteral("3000"));
}

// The manual load: the reading dialog's table (delimited text read by ReadTXT) goes through the
// mapping dialog; the mapped columns and the filter reach the rows, and the chosen preset is
// remembered per price list.
TEST_F(PricesWindowCommandsTest, ManualLoadMapsTheReadTableThroughTheMappingDialog)
{
    // Declared before its registration, so it outlives it; the file must be set before the import
    // starts.
    TTextTableReaders readers;
    // None of the captions equals a target name, so columns can meet only through the mapping.
    // Prices come both with a comma and whole.
    readers.FileName = file(QStringLiteral("supplier.txt"),
                            QStringLiteral("Наимен\tЦена\tСклад\tШК\n"
                                           "Аспирин\t10,5\tА\t4601234567890\n"
                                           "Бинт\t12\tБ\t\n"
                                           "Вата\t7\tА\t\n"));
    const TRegistration<IPriceTableReaders> registration{&readers};
    const qint64 h = header(supplier);
    // A preset name remembered from an earlier load, which the choice made in the dialog below has
    // to replace.
    AppIniFile().WriteString(QStringLiteral("pricesloader"), QStringLiteral("VarName_") + QString::number(h),
                             QStringLiteral("Поставщик 1"));

    QStringList offered;
    // Plays the user in the mapping dialog: notes the source columns offered, assigns three of
    // them, sets the filter and names the preset.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* map = qobject_cast<TCopyTab2TabForm*>(d);
                                                   if (!map)
                                                       return int(QDialog::Rejected);
                                                   for (int i = 0; i < map->GridSource->rowCount(); ++i)
                                                       offered << map->GridSource->item(i, 0)->text();
                                                   const QMap<QString, QString> mapping = {
                                                       {QStringLiteral("name_goods"), QStringLiteral("Наимен")},
                                                       {QStringLiteral("price"), QStringLiteral("Цена")},
                                                       {QStringLiteral("barcode"), QStringLiteral("ШК")}};
                                                   // Targets are found by name, so the mapping doesn't
                                                   // depend on their order in the dialog; those not in
                                                   // the map keep what the dialog gave them.
                                                   for (int row = 0; row < map->DestinationCount(); ++row)
                                                       if (mapping.contains(map->DestinationName(row)))
                                                           map->SetAssigned(row, mapping[map->DestinationName(row)]);
                                                   // The filter uses a column that isn't mapped to
                                                   // anything. It keeps the rows where Склад is А, so
                                                   // "Бинт" with Б drops out and two of the three are
                                                   // loaded.
                                                   map->EditFilterName->setCurrentText(QStringLiteral("Склад"));
                                                   map->EditFilterValue->setCurrentText(QStringLiteral("А"));
                                                   map->EditVarName->setCurrentText(QStringLiteral("Поставщик 2"));
                                                   return int(QDialog::Accepted);
                                               }};
    TPricesForm form;
    form.OpenDoc(h);
    // Runs the reading and the mapping one after the other; both are answered within the call.
    form.ImportManual();
    // The name stored above must not be handed to the reading step, which gets an empty one.
    EXPECT_EQ(readers.LastVarName, QString());
    EXPECT_TRUE(offered.contains(QStringLiteral("Наимен")) && offered.contains(QStringLiteral("ШК"))) << offered.join(u',').toStdString();
    const QList<QVariantList> loaded = rows(h);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].value(0).toString(), QStringLiteral("Аспирин"));
    EXPECT_DOUBLE_EQ(loaded[0].value(1).toDouble(), 10.5);
    EXPECT_EQ(loaded[0].value(2).toString(), QStringLiteral("4601234567890"));
    EXPECT_EQ(loaded[1].value(0).toString(), QStringLiteral("Вата"));
    // The window's counter has to show the new rows without the test opening the price list again.
    EXPECT_EQ(form.CounterTexts().value(0), QStringLiteral("2"));
    // The key is written as "VarName_" and read as "varname_", so this check also relies on the
    // ini keys ignoring case.
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("pricesloader"), QStringLiteral("varname_") + QString::number(h), QString()),
              QStringLiteral("Поставщик 2"));
}

// A file that is no price list is refused with a message, whatever the columns mapped; the price
// list keeps its rows and nothing reaches the program's error window.
TEST_F(PricesWindowCommandsTest, AGarbageFileIsRefusedWithAMessageAndThePriceListKeepsItsRows)
{
    // This row is what each refused import must leave untouched.
    const qint64 h = priceList({QStringLiteral("1\tАспирин\t10\t5\t")});
    TTextTableReaders readers;
    // The text has tabs, so it still splits into columns and reaches the mapping dialog. Its last
    // line even has a name, "zzz", but words where the price should be.
    readers.FileName = file(QStringLiteral("garbage.csv"),
                            QStringLiteral("%PDF-1.4 ÿØÿà\tJFIF\n\x01\x02\x03\t@@@\n;;;;\t\t\nzzz\tнет цены\n"));
    const TRegistration<IPriceTableReaders> registration{&readers};
    struct Case
    {
        // Numbers are used because the column names of a garbage file come from its own first
        // line; the answerer turns each into the name at that place in GridSource.
        QMap<QString, int> mapped; // target name -> source column number
        QString shown;
    };
    const QString noRows = QStringLiteral("В файле нет ни одной строки с наименованием товара и ценой больше нуля");
    // With both columns mapped the load fails for want of a usable row; with one of them missing
    // it is the mapping that is refused, by the name of the absent field.
    const QList<Case> cases = {
        {{{QStringLiteral("name_goods"), 0}, {QStringLiteral("price"), 1}}, noRows},
        {{{QStringLiteral("name_goods"), 0}}, QStringLiteral("Не указано поле 'Цена с НДС в т.ч.'")},
        {{{QStringLiteral("price"), 1}}, QStringLiteral("Не указано поле 'Наименование товара'")},
    };
    for (const Case& c : cases) {
        // Clears the notices of the case before, because the check below wants exactly one on
        // screen.
        CloseHints();
        const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                       auto* map = qobject_cast<TCopyTab2TabForm*>(d);
                                                       if (!map)
                                                           return int(QDialog::Rejected);
                                                       for (int row = 0; row < map->DestinationCount(); ++row)
                                                           if (c.mapped.contains(map->DestinationName(row)))
                                                               map->SetAssigned(row, map->GridSource->item(c.mapped[map->DestinationName(row)], 0)->text());
                                                       return int(QDialog::Accepted);
                                                   }};
        TPricesForm form;
        form.OpenDoc(h);
        form.ImportManual();
        const QStringList shown = notices();
        // A second notice would mean that the same failure was reported twice.
        ASSERT_EQ(1, shown.size()) << shown.join(u'\n').toStdString();
        // Notices have the form "title|message"; startsWith leaves room for further text after the
        // expected message.
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка при импорте прайс-листа|") + c.shown)) << shown[0].toStdString();
        const QList<QVariantList> kept = rows(h);
        // Neither lost nor doubled: the row loaded at the start must still be the only one.
        ASSERT_EQ(1, kept.size());
        EXPECT_EQ(QStringLiteral("Аспирин"), kept[0].value(0).toString());
    }
    // Leaves no notice of the last case on screen for the tests that follow.
    CloseHints();
}

// The ".ini" button of the header dialog: the current setting is preselected only when it names a
// preset (no extension); OK with nothing chosen empties the setting.
TEST_F(PricesWindowCommandsTest, HeaderDialogPicksAMappingPreset)
{
    // The dialog lists presets by their files, so an empty section is enough. The comparison below
    // is exact, so no other presets may lie in the folder.
    for (const char* name : {"Альфа", "Бета"})
        TempAppFolder::writeFile(GetTab2TabUserFolder() + QString::fromUtf8(name) + QStringLiteral(".ini"),
                                 QByteArray("[FIELDS]\n"));
    QStringList listed;
    QString preselected;
    // Captured by reference, so each case can switch the behaviour of the one answerer.
    bool clearChoice = false;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* list = qobject_cast<TGetVarListForm*>(d);
                                                   if (!list)
                                                       return int(QDialog::Rejected);
                                                   listed.clear();
                                                   for (int i = 0; i < list->List->count(); ++i)
                                                       listed << list->List->item(i)->text();
                                                   // Must be read before clearSelection, or the third
                                                   // case would see no preselection.
                                                   preselected = list->Selected();
                                                   if (clearChoice)
                                                       list->List->clearSelection();
                                                   return int(QDialog::Accepted);
                                               }};
    TEditPricesHeadersForm head;
    struct Case
    {
        const char* setting;
        bool clear;
        const char* preselected;
        const char* result;
    };
    // "Бета" is preselected and kept. "Бета.pas" has an extension, so nothing is preselected, and
    // OK empties the setting. "Альфа" is preselected, then deselected by the answerer, with the
    // same empty result.
    const Case cases[] = {{"Бета", false, "Бета", "Бета"},
                          {"Бета.pas", false, "", ""},
                          {"Альфа", true, "Альфа", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        head.EditImport->setText(QString::fromUtf8(c.setting));
        clearChoice = c.clear;
        // The dialog is answered inside the click, so listed, preselected and the edit are ready
        // on return.
        head.Button1Click();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
        EXPECT_EQ(preselected, QString::fromUtf8(c.preselected));
        EXPECT_EQ(head.EditImport->text(), QString::fromUtf8(c.result));
    }
}

// Renders the rows window, the code-search dialog that its registration opens and the glossary
// analysis into $OST_SHOT_DIR (run by hand under a display with --gtest_also_run_disabled_tests).
TEST_F(PricesWindowCommandsTest, DISABLED_Pictures)
{
    const QString dir = qEnvironmentVariable("OST_SHOT_DIR");
    // Without a target folder the pictures would have nowhere to go, so the test ends before it
    // writes to the database.
    ASSERT_FALSE(dir.isEmpty());
    exec(QStringLiteral("update orgs set name = 'ООО \"Фармкомплект\"' where id = :id"), {supplier});
    const qint64 de = insert(QStringLiteral("insert into countries(name) values ('Германия') returning id")).toLongLong();
    const qint64 ru = insert(QStringLiteral("insert into countries(name) values ('Россия') returning id")).toLongLong();
    const qint64 in = insert(QStringLiteral("insert into countries(name) values ('Индия') returning id")).toLongLong();
    const qint64 bayer = insert(QStringLiteral("insert into producers(name, id_countries) values ('Байер', :c) returning id"), {de})
                             .toLongLong();
    const qint64 pharm = insert(QStringLiteral("insert into producers(name, id_countries) values ('Фармстандарт', :c) returning id"),
                                {ru})
                             .toLongLong();
    const qint64 ranb = insert(QStringLiteral("insert into producers(name, id_countries) values ('Ранбакси', :c) returning id"), {in})
                            .toLongLong();
    // Goods with their producers, added before the price list is loaded so that rows with the same
    // names find them.
    const std::tuple<const char*, qint64> goods[] = {
        {"Аспирин кардио табл 100мг N28", bayer}, {"Аспирин С табл шип N10", bayer}, {"Арбидол капс 100мг N20", pharm},
        {"Пенталгин табл N24", pharm},           {"Цифран табл 500мг N10", ranb}, {"Кеторол табл 10мг N20", ranb}};
    for (const auto& [name, maker] : goods)
        exec(QStringLiteral("insert into goods(name, id_producers) values (:n, :p)"), {QString::fromUtf8(name), maker});
    // Other spellings of one producer, with and without a country. They match the spellings in
    // rows 2 and 3 below and give the glossary analysis something to show.
    exec(QStringLiteral("execute procedure save_glossary_producers('Bayer AG', 'Германия', :id)"), {bayer});
    exec(QStringLiteral("execute procedure save_glossary_producers('Байер Фарма', null, :id)"), {bayer});
    exec(QStringLiteral("execute procedure save_glossary_countries('Germany', :id)"), {de});

    const qint64 h = header(supplier);
    exec(QStringLiteral("update prices_headers set code = 'ФК-01', comments = 'ежедневно', import_filename = 'Фармкомплект', "
                        "import_filepattern = 'price%.xls' where id = :h"),
         {h});
    // A mixed list for the picture: rows 1, 2 and 4 to 7 have names found in goods, while row 3
    // and those from 8 on have none.
    const QStringList rowsText = {
        "1\tАспирин кардио табл 100мг N28\tБайер\t145,30\t120\t4008500130377",
        "2\tАспирин С табл шип N10\tBayer AG\t312,00\t45\t4008500120316",
        "3\tАспирин Кардио таб.п/о 100мг №56\tБайер Фарма\t245,30\t30\t4008500130391",
        "4\tАрбидол капс 100мг N20\tФармстандарт\t268,40\t200\t4602521011236",
        "5\tПенталгин табл N24\tФармстандарт\t189,90\t75\t4602521009561",
        "6\tЦифран табл 500мг N10\tРанбакси\t98,15\t60\t8901063093204",
        "7\tКеторол табл 10мг N20\tРанбакси\t72,60\t310\t8901063140298",
        "8\tНо-шпа табл 40мг N24\tХиноин\t125,00\t90\t5997001360335",
        "9\tНурофен табл п/о 200мг N10\tРекитт Бенкизер\t105,70\t150\t5000158062702",
        "10\tБинт марлевый стерильный 7мх14см\tНавтекс\t24,30\t500\t4607001770013",
        "11\tВата хирургическая 100г\tАмелия\t56,00\t240\t4601669002063",
        "12\tЗеленка р-р спирт 1% 10мл\tТульская ФФ\t18,20\t400\t4605077001246"};
    loadText(h, QStringLiteral("code\tname_goods\tname_producer\tprice\tamount\tbarcode\n") + rowsText.join(u'\n'));

    TPricesForm form;
    form.resize(1280, 720);
    form.OpenDoc(h);
    form.show();
    // Events are processed before the window is grabbed, so that the rows have been fetched and
    // painted.
    PumpEvents(300);
    form.grab().save(dir + QStringLiteral("/p36ui-rows.png"));

    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* find = qobject_cast<TFindCodeForm*>(d);
                                                   if (!find)
                                                       return int(QDialog::Rejected);
                                                   // The answerer takes the place of the user's session
                                                   // with the dialog, so it shows the dialog itself and
                                                   // lets it paint before taking the picture.
                                                   find->show();
                                                   PumpEvents(300);
                                                   find->grab().save(dir + QStringLiteral("/p36ui-codesearch.png"));
                                                   return 2;  // stop
                                               }};
    // Row 3 has no goods of its own name, so the registration needs the dialog for it.
    locate(form, QStringLiteral("Аспирин Кардио таб.п/о 100мг №56"));
    form.RegisterByDialog(2);

    TAnalizeGlossariesForm analysis;
    analysis.resize(1100, 650);
    analysis.EditR7SpravType->setCurrentIndex(1);
    analysis.EditSort->setCurrentIndex(1);
    // The choices above are made first, so that this refresh reads the list with them.
    analysis.SpButtonRefreshClick();
    // Moves to the producer that received the two glossary spellings.
    analysis.DSSprav->Locate(QStringLiteral("ID"), bayer);
    analysis.show();
    PumpEvents(300);
    analysis.grab().save(dir + QStringLiteral("/p36ui-analysis.png"));
}

} // namespace

#include "PricesWindowCommandsTest.moc"
