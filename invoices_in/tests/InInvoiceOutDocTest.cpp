// "->Расход": rows of a saved incoming invoice shipped on into outgoing invoice and cash windows,
// here stand-ins registered under the class names the command looks for.
#include "invoices_in/ConfirmOstatUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceOutDoc.h"
#include "invoices_in/tests/InInvoicePrintTestSupport.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QToolButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Presses SpButtonDoPeres on a saved incoming invoice and checks what arrives in the windows it
// ships to. The fixture saves an invoice of two rows, answers the confirmation dialog with a row
// filter and a destination, and compares the tables of the test windows with the expected rows. A
// test window enters itself in the static Made list of its class when constructed, which is how a
// test finds one opened by the command. The window classes must be registered before the click, or
// the command reports the function as unavailable. Registration is global and is put back after
// each test.
TClientDataSet* newTable(QObject* Owner, std::initializer_list<std::pair<const char*, TFieldType>> Fields)
{
    // Owned by the window it is made for, so it lives exactly as long as that window.
    auto* t = new TClientDataSet(Owner);
    // Text fields need a length, and 200 holds the mark codes used here; the other types take 0.
    for (const auto& [name, type] : Fields)
        t->AddField(QString::fromLatin1(name), type, type == ftString ? 200 : 0);
    t->CreateDataSet();
    t->SetLogChanges(false);
    return t;
}

} // namespace

// Keeps what the command hands over in plain members for the tests to compare. Q_INTERFACES lets
// qobject_cast find the target interface on what is otherwise just a form, so it must stay next to
// Q_OBJECT.
class TOutInvoiceForm : public TForm, public IInterfaceOutInvoiceTarget
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOutInvoiceTarget)
public:
    explicit TOutInvoiceForm(QWidget* Owner = nullptr) : TForm(Owner)
    {
        // IDPRIMARY numbers the rows by itself. The marks table has a plain integer of the same
        // name, which the command fills with the key of the row a mark belongs to.
        RowsTable = newTable(this, {{"IDPRIMARY", ftAutoInc}, {"PRICE", ftFloat}, {"ID_CARDS", ftLargeint},
                                    {"QUANTITY", ftLargeint}, {"QUANTITY_DNMR", ftInteger}, {"PLACE_CAP", ftInteger},
                                    {"PLACE_CAP1", ftInteger}, {"ID_IN_INVOICES_ROWS", ftLargeint}, {"NDS", ftInteger},
                                    {"MARKS_COUNT", ftInteger}, {"FILLED", ftInteger}});
        MarksTable = newTable(this, {{"IDPRIMARY", ftInteger}, {"BARCODE", ftString}, {"BOXNUMBER", ftString},
                                     {"SGTIN", ftString}});
        Made << this;
    }
    QDate GetDateDoc() override { return Date; }
    qint64 GetIDStorage() override { return Storage; }
    bool IsOpened() override { return Opened; }
    void SetIDStorage(qint64 Value) override { Storage = Value; }
    void SetDateDoc(const QDate& Value) override { Date = Value; }
    void SetIDDocREason(qint64 Value) override { Reason = Value; }
    void SetHeaderTexts(const QString& InfoPreq, const QString& DocReasonAdv, const QString& NumberDocExt) override
    {
        Texts = {InfoPreq, DocReasonAdv, NumberDocExt};
    }
    // Assigns and returns in one step: the window counts as open from here on and reports success.
    bool NewOpen() override { return Opened = true; }
    void SetAutoShowSumma(bool Value) override { AutoSumma = Value; }
    void ShowSummary() override { ++Summaries; }
    TDataSet* Rows() override { return RowsTable; }
    TDataSet* Marks() override { return MarksTable; }
    // Leaves a trace in the current record, so the expected rows can show that the command called
    // this for each of them.
    void SetRecord() override { RowsTable->FieldByName(QStringLiteral("FILLED"))->SetValue(1); }
    void SetDocIsChanged(bool Value) override { Changed = Value; }

    TClientDataSet* RowsTable;
    TClientDataSet* MarksTable;
    QDate Date;
    qint64 Storage = 0, Reason = 0;
    QStringList Texts;
    bool Opened = false, AutoSumma = true, Changed = false;
    int Summaries = 0;
    // A window that has been deleted stays in the list as a null pointer. The size therefore
    // counts windows ever made since the last clear, not those still open.
    static inline QList<QPointer<TOutInvoiceForm>> Made;
};

// The check counterpart. It has no table of marks: the code of a mark travels in the check row
// itself, in MARKS_BARCODES, which is why marked goods need a row per mark.
class TCashForm : public TForm, public IInterfaceCashTarget
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceCashTarget)
public:
    explicit TCashForm(QWidget* Owner = nullptr) : TForm(Owner)
    {
        RowsTable = newTable(this, {{"ID_CARDS", ftLargeint}, {"ID_GOODS", ftLargeint}, {"ID", ftLargeint},
                                    {"PRICE", ftFloat}, {"NDS", ftInteger}, {"MARKS_BARCODES", ftString},
                                    {"MARKS_SGTIN", ftString}, {"QUANTITY", ftLargeint}, {"QUANTITY_DNMR", ftInteger}});
        Made << this;
    }
    void SetStopRestoreCashSession(bool Value) override { StopRestore = Value; }
    void SetCurrStorage(qint64 Value) override { Storage = Value; }
    bool NewOpen() override { return Opened = true; }
    void SetAddInfo(const QString& Value) override { AddInfo = Value; }
    void SetInfoPreq(const QString& Value) override { InfoPreq = Value; }
    TDataSet* Rows() override { return RowsTable; }
    bool IsOpened() override { return Opened; }
    void SetRecord() override {}
    // Splits the fraction over two fields, so 1/2 is stored as 1 and 2.
    void SetQuantity(const TRational& Value) override
    {
        RowsTable->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Value.Numerator);
        RowsTable->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Value.Denominator);
    }
    void ShowSumma() override { ++Summaries; }

    TClientDataSet* RowsTable;
    bool StopRestore = false, Opened = false;
    qint64 Storage = 0;
    QString AddInfo, InfoPreq;
    int Summaries = 0;
    static inline QList<QPointer<TCashForm>> Made;
};

namespace {

class InInvoiceOutDocTest : public InInvoicePrintFixture
{
protected:
    void SetUp() override
    {
        InInvoicePrintFixture::SetUp();
        // The lists are static and still hold entries from earlier tests; without clearing them
        // the size checks would count those too.
        TOutInvoiceForm::Made.clear();
        TCashForm::Made.clear();
    }
    void TearDown() override
    {
        // Entries of windows already gone give a null pointer, which delete accepts. The windows
        // go before the base fixture is taken down.
        for (const QPointer<TOutInvoiceForm>& f : std::as_const(TOutInvoiceForm::Made))
            delete f.data();
        for (const QPointer<TCashForm>& f : std::as_const(TCashForm::Made))
            delete f.data();
        // The test for the unavailable function needs the classes unregistered, so registrations
        // must not outlive the test that made them.
        SetFormClasses(savedClasses);
        InInvoicePrintFixture::TearDown();
    }
    void registerTargets()
    {
        RegisterFormClass<TOutInvoiceForm>();
        RegisterFormClass<TCashForm>();
    }
    // A saved, shipped invoice: row A of goods 12 (4, no marks), row B of goods 11 (5, five marks of
    // which the first two went out); both sell at 20 % VAT for 12.347.
    TInInvoiceForm* savedInvoice()
    {
        // May be called more than once in a test; each call stores a new invoice and moves id,
        // rowA and rowB on to it.
        TInInvoiceForm* f = newForm();
        f->SetNoDialog(true);
        f->SetIDStorage(1001);
        f->SetIDORG(1003);
        f->SetIDDocReason(5);
        EXPECT_TRUE(f->NewOpen());
        f->SetInvoiceDateShipping(QDate::currentDate());
        f->State().SetText(TInHeaderText::InfoPreq, QStringLiteral("заявка 9"));
        f->State().SetText(TInHeaderText::InfoReason, QStringLiteral("договор 3"));
        AddRow(*f->Data(), 12, 4, QStringLiteral("A"));
        AddRow(*f->Data(), 11, 5, QStringLiteral("B"), {}, 5);
        TClientDataSet* rows = f->Data()->TaThis();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            rows->Edit();
            rows->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(20);
            // Three decimals on purpose: the price must arrive in the target rounded to 12.35.
            rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(12.347);
            rows->FieldByName(QStringLiteral("PLACE_CAP"))->SetValue(10);
            rows->Post();
        }
        f->SetInvoiceChanged();
        EXPECT_TRUE(f->Save()) << f->MSGResult().toStdString();
        id = f->GetActiveID();
        // The rows are found by their goods, since their database ids are not known before the
        // save. The tests compare these ids with the ones carried into the target.
        rowA = value("select id from in_invoices_rows where id_in_invoices = ? and id_goods = 12", {id}).toLongLong();
        rowB = value("select id from in_invoices_rows where id_in_invoices = ? and id_goods = 11", {id}).toLongLong();
        // Gives each invoice made in a test its own range of ids: the first call uses 910 to 912,
        // the second 920 to 922.
        outBase += 10;
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage) values (?, '1', ?, 1001)",
             {outBase, QDate::currentDate()});
        // Each pass stores an outgoing row with one mark. The suffix is i - 1, so B-0 and B-1
        // count as shipped and B-2, B-3 and B-4 remain in stock.
        for (int i = 1; i <= 2; ++i) {
            exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods) values (?, ?, ?, 11)",
                 {outBase + i, outBase, rowB});
            exec("insert into out_invoices_marks (id, id_out_invoices_rows, barcode) values (?, ?, ?)",
                 {outBase + i, outBase + i, QStringLiteral("0104600000000000215B-%1").arg(i - 1)});
        }
        // The outgoing rows were written past the form. Leaving the invoice and opening it again
        // makes the form work from what the database now holds.
        f->SetActiveID(0);
        f->SetActiveID(id);
        // The command refuses an invoice with unsaved changes, so the tests have to start from an
        // unchanged one.
        EXPECT_FALSE(f->DocIsChanged());
        return f;
    }
    // Answers the question with a filter and a destination; records whether the open invoice
    // could be chosen.
    void choose(QRadioButton* TConfirmOstatForm::*Filter, QRadioButton* TConfirmOstatForm::*Destination)
    {
        // The answer stays in force until it is replaced, so several clicks can share it. The
        // pointers are captured by value, as the function has returned by the time the dialog
        // opens.
        onModal = [this, Filter, Destination](QDialog* d) {
            // Another kind of dialog is turned down, so an unexpected question does not pass as a
            // yes.
            auto* q = qobject_cast<TConfirmOstatForm*>(d);
            if (!q)
                return int(QDialog::Rejected);
            // setChecked also works on a disabled button, so a test can select the open invoice
            // even when the user could not. The state is recorded for that reason.
            existEnabled = q->CheckExistNakl->isEnabled();
            (q->*Filter)->setChecked(true);
            (q->*Destination)->setChecked(true);
            return int(QDialog::Accepted);
        };
    }
    // Turns a null field into an empty QVariant, so that QVariant() among the expected values
    // means null and differs from 0. Moves the table's cursor to the end.
    static QList<QVariantList> table(TDataSet* T, const QStringList& Fields)
    {
        QList<QVariantList> rows;
        for (T->First(); !T->Eof(); T->Next()) {
            QVariantList row;
            for (const QString& f : Fields)
                row << (T->FieldByName(f)->IsNull() ? QVariant() : T->FieldByName(f)->AsVariant());
            rows << row;
        }
        return rows;
    }

    // Initialised with the fixture, before a test can register its windows, so it holds the
    // classes as they were.
    const QList<TFormClass> savedClasses = FormClasses();
    qint64 id = 0, rowA = 0, rowB = 0, outBase = 900;
    bool existEnabled = false;
};

TEST_F(InInvoiceOutDocTest, RefusedUnsavedAndUnavailableWithoutTheWindows)
{
    TInInvoiceForm* f = savedInvoice();
    // With unsaved changes the command stops at a notice. No answer has been set up for the dialog
    // at this point.
    f->SetInvoiceChanged();
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Перед выполнением данной операции накладная должна быть сохранена")));
    // Opening the invoice anew drops the changed state, so the next click gets as far as the
    // dialog. The window classes are left unregistered in this test.
    f->SetActiveID(0);
    f->SetActiveID(id);
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckNewNakl);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Функция недоступна в данном проекте.")));
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckNewCash);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Функция недоступна в данном проекте.")));
    // A transfer that could not take place must not leave the incoming invoice marked as changed.
    EXPECT_FALSE(f->DocIsChanged());
}

TEST_F(InInvoiceOutDocTest, EveryRowIntoANewOutgoingInvoiceWithTheMarksInStock)
{
    TInInvoiceForm* f = savedInvoice();
    registerTargets();
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckNewNakl);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_FALSE(existEnabled) << "no outgoing invoice is open";
    ASSERT_EQ(TOutInvoiceForm::Made.size(), 1) << notices().join(u'\n').toStdString();
    TOutInvoiceForm* out = TOutInvoiceForm::Made.first();
    // A new outgoing invoice takes its header from the incoming one: storage, reason and texts,
    // with today as its date. The incoming invoice's own number arrives as the external document
    // number.
    EXPECT_EQ(out->Storage, 1001);
    EXPECT_EQ(out->Date, QDate::currentDate());
    EXPECT_EQ(out->Reason, 5);
    EXPECT_EQ(out->Texts, (QStringList{QStringLiteral("заявка 9"), QStringLiteral("договор 3"), f->State().Text(TInHeaderText::NumberDoc)}));
    EXPECT_TRUE(out->Changed);
    EXPECT_TRUE(out->isVisible());
    EXPECT_EQ(out->Summaries, 1);
    // Goods 20 % VAT become 22 % by the default correction of the sale rate.
    const QStringList fields{"ID_IN_INVOICES_ROWS", "QUANTITY", "QUANTITY_DNMR", "PRICE", "NDS", "PLACE_CAP",
                             "MARKS_COUNT", "FILLED"};
    EXPECT_EQ(table(out->RowsTable, fields),
              (QList<QVariantList>{{rowA, qint64(4), QVariant(), 12.35, 22, 10, QVariant(), 1},
                                   {rowB, qint64(5), QVariant(), 12.35, 22, 10, 3, 1}}));
    // Goods 11 came second and is the last row. The marks must carry the key of this row in the
    // target table, not an id of the incoming invoice.
    out->RowsTable->Last();
    const int key = out->RowsTable->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    EXPECT_EQ(table(out->MarksTable, {"IDPRIMARY", "BARCODE"}),
              (QList<QVariantList>{{key, QStringLiteral("0104600000000000215B-2")},
                                   {key, QStringLiteral("0104600000000000215B-3")},
                                   {key, QStringLiteral("0104600000000000215B-4")}}));
    EXPECT_TRUE(notices().join(u'\n').contains(
        QStringLiteral("Товар Аспирин отгружен не в полном объеме, так как некоторые марки уже в расходе")))
        << notices().join(u'\n').toStdString();
    EXPECT_FALSE(f->DocIsChanged()) << "nothing of the incoming invoice changed";
}

TEST_F(InInvoiceOutDocTest, ABoxCountsAsOneMark)
{
    TInInvoiceForm* f = savedInvoice();
    // Written straight to the database, as a mark with a box number and no barcode, so the invoice
    // has to be opened again to see it.
    exec("insert into in_invoices_marks (id_in_invoices_rows, boxnumber) values (?, '146000000000000017')", {rowB});
    f->SetActiveID(0);
    f->SetActiveID(id);
    registerTargets();
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckNewCash);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    ASSERT_EQ(TCashForm::Made.size(), 1) << notices().join(u'\n').toStdString();
    // Three codes and the box in stock: four check rows for goods 11.
    int marked = 0;
    TClientDataSet* check = TCashForm::Made.first()->RowsTable;
    for (check->First(); !check->Eof(); check->Next())
        marked += check->FieldByName(QStringLiteral("ID"))->AsLargeInt() == rowB;
    EXPECT_EQ(marked, 4);
}

// Marked rows shipped into a check get the corrected VAT like unmarked ones.
TEST_F(InInvoiceOutDocTest, EveryRowIntoANewCheckOneRowPerMarkInStock)
{
    TInInvoiceForm* f = savedInvoice();
    registerTargets();
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckNewCash);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    ASSERT_EQ(TCashForm::Made.size(), 1) << notices().join(u'\n').toStdString();
    TCashForm* cash = TCashForm::Made.first();
    EXPECT_TRUE(cash->StopRestore);
    EXPECT_EQ(cash->Storage, 1001);
    EXPECT_EQ(cash->AddInfo, QStringLiteral("договор 3"));
    EXPECT_EQ(cash->InfoPreq, QStringLiteral("заявка 9"));
    // Common beginning of row B's codes; the suffixes 2 to 4 are the marks still in stock.
    const QString b = QStringLiteral("0104600000000000215B-");
    // The unmarked row A goes into a single check row with its quantity of 4. Row B is split into
    // three rows of quantity 1, each with its own code.
    EXPECT_EQ(table(cash->RowsTable, {"ID", "ID_GOODS", "QUANTITY", "PRICE", "NDS", "MARKS_BARCODES"}),
              (QList<QVariantList>{{rowA, qint64(12), qint64(4), 12.35, 22, QVariant()},
                                   {rowB, qint64(11), qint64(1), 12.35, 22, b + u'2'},
                                   {rowB, qint64(11), qint64(1), 12.35, 22, b + u'3'},
                                   {rowB, qint64(11), qint64(1), 12.35, 22, b + u'4'}}));
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Товар Аспирин отгружен не в полном объеме")));
    // Unlike shipping into an outgoing invoice, shipping into a check leaves the incoming invoice
    // changed.
    EXPECT_TRUE(f->DocIsChanged());
    // The sum is shown once, not once per check row.
    EXPECT_EQ(cash->Summaries, 1);
}

TEST_F(InInvoiceOutDocTest, TheWriteOffColumnChoosesTheRowsAndIsEmptied)
{
    const struct
    {
        const char* Case;
        QRadioButton* TConfirmOstatForm::*Destination;
        // Just row B gets a write-off quantity, 2, so row A is passed over. The outgoing invoice
        // takes it as one row of 2, the check as two rows of 1, one per mark.
        qint64 Rows;           // rows (check rows) made
        bool MarkedColumnKept; // the marked row keeps its write-off quantity
    } cases[] = {{"invoice", &TConfirmOstatForm::CheckNewNakl, 1, false},
                 {"check", &TConfirmOstatForm::CheckNewCash, 2, true}};
    registerTargets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TInInvoiceForm* f = savedInvoice();
        TClientDataSet* rows = f->Data()->TaThis();
        ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), rowB));
        rows->Edit();
        // The write-off quantity is a fraction like the others, here 2/1, and replaces the full
        // quantity of 5 in the transfer.
        rows->FieldByName(QStringLiteral("QUANTITY_RS"))->SetValue(2);
        rows->FieldByName(QStringLiteral("QUANTITY_RS_DNMR"))->SetValue(1);
        rows->Post();
        // The edit must stay in the table, so the changed state is cleared by hand; opening the
        // invoice again would lose the quantity.
        f->SetDocIsChanged(false);
        choose(&TConfirmOstatForm::CheckKOL_RS, c.Destination);
        InControl<QToolButton>(f, "SpButtonDoPeres")->click();
        // The destination tells which kind of window to look at. The last one made is used because
        // the lists keep growing from case to case.
        TDataSet* made = c.Destination == &TConfirmOstatForm::CheckNewNakl
            ? static_cast<TDataSet*>(TOutInvoiceForm::Made.last()->RowsTable)
            : static_cast<TDataSet*>(TCashForm::Made.last()->RowsTable);
        EXPECT_EQ(made->RecordCount(), c.Rows) << notices().join(u'\n').toStdString();
        made->First();
        EXPECT_EQ(made->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), c.Rows == 1 ? 2 : 1);
        // The command may have moved the cursor of the incoming rows, so row B is located again
        // before its column is read.
        ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), rowB));
        EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY_RS"))->AsLargeInt(), c.MarkedColumnKept ? 2 : 0);
    }
}

TEST_F(InInvoiceOutDocTest, OnlyAnOpenOutgoingInvoiceOfTheStorageDatedNotEarlierIsATarget)
{
    TInInvoiceForm* f = savedInvoice();
    registerTargets();
    // Opens a window as the user would have it on screen. Its constructor enters it in Made, so
    // these windows count in the size checks too.
    const auto openOut = [](const QDate& Date, qint64 Storage, bool Opened) {
        auto* w = new TOutInvoiceForm;
        w->Date = Date;
        w->Storage = Storage;
        w->Opened = Opened;
        w->show();
        return w;
    };
    const QDate today = QDate::currentDate();
    // Three near misses, each failing one condition: dated a day too early, of another storage,
    // and not opened.
    openOut(today.addDays(-1), 1001, true);
    openOut(today, 1002, true);
    openOut(today, 1001, false);
    choose(&TConfirmOstatForm::CheckALL, &TConfirmOstatForm::CheckExistNakl);
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_FALSE(existEnabled);
    // The three windows above plus the new one. The newest is the one that received both rows.
    ASSERT_EQ(TOutInvoiceForm::Made.size(), 4) << "a remembered choice of the open invoice falls back to a new one";
    EXPECT_EQ(TOutInvoiceForm::Made.last()->RowsTable->RecordCount(), 2);
    delete TOutInvoiceForm::Made.last().data(); // else it would be the target itself

    // Meets the conditions, and its date two days ahead shows that a later date is accepted, not
    // just the same day.
    TOutInvoiceForm* target = openOut(today.addDays(2), 1001, true);
    // The answer given before the first click is still in force, and this time the open invoice
    // can really be chosen.
    InControl<QToolButton>(f, "SpButtonDoPeres")->click();
    EXPECT_TRUE(existEnabled);
    // Three near misses, the deleted window, whose entry remains, and the target make five.
    EXPECT_EQ(TOutInvoiceForm::Made.size(), 5) << "no new window";
    EXPECT_EQ(target->RowsTable->RecordCount(), 2);
    EXPECT_EQ(target->Reason, 0) << "the open invoice keeps its header";
}

} // namespace

#include "InInvoiceOutDocTest.moc"
#include "invoices_in/InInvoiceState.h"
