// Scanned marks added to an outgoing row after the check of the code on the shipped batch.
#include "invoices_out/OutInvoiceMarks.h"
#include "invoices_out/OutInvoiceScanMarks.h"
#include "invoices_in/MarksLaterDocs.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ScriptedQuestions.h"

#include <gtest/gtest.h>

namespace {

// Puts scanned codes through TOutInvoiceMarks and TOutInvoiceScanMarks over two in-memory
// datasets, invoice rows and their marks, tied by IDPRIMARY. SetUp leaves one current row of
// quantity 2 without marks, and a test changes that row, the basis in reason or the StatusOf hook
// before it adds a code. Where StatusOf is not replaced, the code is looked up in the database.
// Questions are answered from a TScriptedQuestions list that has to exist before the call, while
// notices and sounds collect in shown and sounds, so a test clears shown before the step it
// checks.
class OutInvoiceMarksTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"INI"});
        // The ids are fixed, so rows that already hold them are removed first and the two inserts
        // below decide what 801 and 802 mean.
        exec("delete from doc_reasons where id in (801, 802)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (801, '81', 'Продажа', 0)");
        // Differs from 801 by mdlp_out_disabled = 1, the flag behind the warning expected when
        // reason is 802.
        exec("insert into doc_reasons (id, code, name, invoice_type, mdlp_out_disabled) values (802, '82', 'Без МДЛП', 0, 1)");
        rows = new TClientDataSet(&owner);
        // IDPRIMARY numbers itself as rows are posted, so the first row gets 1 and a second one 2.
        // Tests rely on these values to tell which row is current.
        for (const auto& [name, type] : {std::pair{"IDPRIMARY", ftAutoInc}, {"ID", ftLargeint}, {"ID_IN_INVOICES_ROWS", ftLargeint},
                                         {"QUANTITY", ftLargeint}, {"QUANTITY_DNMR", ftInteger}, {"MARKS_COUNT", ftInteger},
                                         {"ID_GOODS", ftLargeint}, {"ISMARKING", ftSmallint}})
            rows->AddField(QString::fromLatin1(name), type);
        rows->AddField(QStringLiteral("BARCODE"), ftString, 100);
        rows->AddField(QStringLiteral("GTIN"), ftString, 14);
        rows->CreateDataSet();
        // Without a change log edits go straight into the data, and no delta of pending changes
        // builds up.
        rows->SetLogChanges(false);
        marks = new TClientDataSet(&owner);
        // A plain integer here, not ftAutoInc as in rows: it holds the key of the row that owns
        // the mark. The marks are numbered by ID_LOCAL.
        marks->AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        marks->AddField(QStringLiteral("ID"), ftLargeint);
        for (const char* f : {"BARCODE", "BOXNUMBER", "SGTIN"})
            marks->AddField(QString::fromLatin1(f), ftString, 200);
        marks->AddField(QStringLiteral("SENT_TYPE"), ftSmallint);
        marks->AddField(QStringLiteral("ID_LOCAL"), ftAutoInc);
        marks->CreateDataSet();
        marks->SetLogChanges(false);
        rows->Append();
        // The shipped batch row whose id the status check must receive; the first test expects
        // 4711 back. The row's own ID stays null until a test needs it.
        rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(4711);
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(2);
        rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(0);
        rows->Post();
        out = std::make_unique<TOutInvoiceMarks>(dm.get(), rows, marks);
        // Reads the member at the moment of the call, so a test switches the basis by assigning
        // reason, without making out again.
        out->DocReason = [this] { return reason; };
        // The signal gives the text first, but the record is "Header|Text". A notice with an empty
        // header therefore starts with the bar.
        QObject::connect(out.get(), &TOutInvoiceMarks::notice, [this](const QString& Text, const QString& Header, int, int) {
            shown << Header + u'|' + Text;
        });
        QObject::connect(out.get(), &TOutInvoiceMarks::sound, [this](const QString& Name) { sounds << Name; });
    }
    void TearDown() override
    {
        // out was given the data module and both datasets. As a member it would outlive TearDown,
        // so it is released before the base class takes its own things down.
        out.reset();
        RefDMTest::TearDown();
    }
    // Reads the current row only; a test that moves the cursor gets the count of another row.
    int count() const { return rows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(); }

    TClientDataSet* rows = nullptr;
    TClientDataSet* marks = nullptr;
    std::unique_ptr<TOutInvoiceMarks> out;
    qint64 reason = 801;
    QStringList shown, sounds;
};

// Runs one code through each listed state and checks the whole outcome: the question, the mark,
// the row's count and the notice. The pairs with answers 1 and 2 show that the user's answer
// decides for a state that asks, while mrsReady adds and mrsNotFound refuses without asking.
TEST_F(OutInvoiceMarksTest, ReactionsToTheStateOfTheCode)
{
    struct TCase
    {
        TMarkStatusType Status;
        // 1 agrees and 2 declines. Where Asked is empty the answer goes unused, and it is set
        // against the expected outcome: mrsReady is added despite a 2, mrsNotFound refused despite
        // a 1.
        int Answer;        // to the question, when one is asked
        const char* Asked; // the question's start, "" none
        bool Added;
        const char* Warning;
    };
    const TCase cases[] = {
        {TMarkStatusType::mrsReady, 2, "", true, ""},
        {TMarkStatusType::mrsReadyPartial, 1, "Данная марка найдена в карточке, но она уже отгружалась.", true, ""},
        {TMarkStatusType::mrsIsOut, 2, "Данная марка найдена в карточке, но она уже отгружалась.", false, ""},
        {TMarkStatusType::mrsNotShipped, 1, "Данная марка найдена в карточке, но пока не отгружена.", true, ""},
        {TMarkStatusType::mrsNotShipped, 2, "Данная марка найдена в карточке, но пока не отгружена.", false, ""},
        {TMarkStatusType::mrsDisabled, 1, "Данная марка найдена в карточке, но отгрузка данного товара запрещена.", true, ""},
        {TMarkStatusType::mrsNotFound, 1, "", false, "Внимание!|Не найдена марка в данной карточке. Отгрузка невозможна!"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(n);
        const int before = marks->RecordCount();
        // The count goes back to 0 because the row's quantity is 2. The first two cases each add a
        // mark, so the third would otherwise start at 2 of 2 and bring up the question about a
        // full row.
        rows->Edit();
        rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(0);
        rows->Post();
        qint64 askedRow = 0;
        QString askedCode;
        // Starts as a type other than the expected mtSGTIN, so the check below cannot pass unless
        // StatusOf was really called.
        TMarkType askedType = TMarkType::mtMark;
        // Captures the case and the locals of this pass by reference, so the hook is valid for
        // this pass only and is set anew in the next.
        out->StatusOf = [&](qint64 Row, const QString& Code, TMarkType Type) {
            askedRow = Row;
            askedCode = Code;
            askedType = Type;
            TMarkStatus s;
            s.Status = c.Status;
            return s;
        };
        shown.clear();
        TScriptedQuestions answers({c.Answer});
        // The running number gives each case its own serial, SERIAL0, SERIAL1 and so on. Marks of
        // earlier cases stay in the dataset, and a repeated code would be a duplicate.
        const QString mark = QStringLiteral("010460000000000121SERIAL%1").arg(n++);
        EXPECT_EQ(c.Added, out->AddMarkToRow(mark, QStringLiteral("04600000000001SER"), {}, {}, {}, {}, 1));
        EXPECT_EQ(4711, askedRow);
        EXPECT_EQ("04600000000001SER", askedCode.toStdString()); // an SGTIN goes as the code
        EXPECT_EQ(TMarkType::mtSGTIN, askedType);
        const QStringList asked = answers.Asked();
        if (*c.Asked) {
            // ASSERT rather than EXPECT, since asked[0] is read next and must exist.
            ASSERT_EQ(1, asked.size());
            EXPECT_TRUE(asked[0].startsWith(QString::fromUtf8(c.Asked))) << asked[0].toStdString();
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
        EXPECT_EQ(before + (c.Added ? 1 : 0), marks->RecordCount());
        EXPECT_EQ(c.Added ? 1 : 0, count());
        // The whole list is compared, so an extra notice fails the case as well as a lacking one.
        EXPECT_EQ(*c.Warning ? QStringList{QString::fromUtf8(c.Warning)} : QStringList(), shown);
    }
}

// StatusOf is left alone here, so the first code goes to the database and is not found. The later
// steps run with the check switched off, and each builds on the row and marks left by the one
// before.
TEST_F(OutInvoiceMarksTest, CodeUnknownToTheDatabaseIsRefusedAndBoxesGoBySscc)
{
    TScriptedQuestions none({});
    EXPECT_FALSE(out->AddMarkToRow(QStringLiteral("0104600000000001215ABCDEFGHIJK"), {}, {}, {}, {}, {}, 1));
    EXPECT_EQ(0, marks->RecordCount());
    EXPECT_EQ(QStringList{QStringLiteral("Внимание!|Не найдена марка в данной карточке. Отгрузка невозможна!")}, shown);

    // The check switched off: the mark goes in; a basis without MDLP warns and adds all the same.
    TMyDBIniFile(nullptr, *dm->Ini()).SetMDLPNeedCheckMarksOutInvoices(false);
    reason = 802;
    shown.clear();
    // The code is 00 followed by the 18 digits of the SSCC, which are also passed separately as
    // the box number. The last two texts are the success notice and its header.
    EXPECT_TRUE(out->AddMarkToRow(QStringLiteral("00046000000000000017"), {}, QStringLiteral("4600000000008"),
                                  QStringLiteral("046000000000000017"), QStringLiteral("Добавлено"), QStringLiteral("Марка"), 1));
    // Order matters: the warning about the basis comes before the success notice, and the mark is
    // added in spite of it.
    EXPECT_EQ((QStringList{QStringLiteral("Вставка марки|Данное основание в списке запрещенных в отгрузке товаров с марками, "
                                          "сохранение будет невозможно!"),
                           QStringLiteral("Марка|Добавлено")}),
              shown);
    EXPECT_TRUE(sounds.contains(QStringLiteral("InvoiceMarkError")));
    EXPECT_EQ("046000000000000017", marks->FieldByName(QStringLiteral("BOXNUMBER"))->AsString().toStdString());
    // The row had no barcode; adding the mark filled it from the one passed in.
    EXPECT_EQ("4600000000008", rows->FieldByName(QStringLiteral("BARCODE"))->AsString().toStdString());

    // A row as full as its quantity asks first; answered yes, no success notice.
    reason = 801;
    rows->Edit();
    // 2 marks against a quantity of 2: the row counts as full at equality, before it is exceeded.
    // The yes below takes it to 3.
    rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(2);
    rows->Post();
    shown.clear();
    TScriptedQuestions yes({1});
    EXPECT_TRUE(out->AddMarkToRow(QStringLiteral("MARK-X"), {}, {}, {}, QStringLiteral("Добавлено"), QStringLiteral("Марка"), 1));
    EXPECT_EQ(1, yes.Asked().size());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(3, count());
}

// Checks which row ScanMark chooses. It matches the GTIN inside the code to a row's barcode and
// leaves the cursor on that row; for a digit mark that matches none it offers the current row.
TEST_F(OutInvoiceMarksTest, ScannedMarksFindTheirRows)
{
    // Each code is ready to ship, so the outcome depends on the choice of the row alone.
    out->StatusOf = [](qint64, const QString&, TMarkType) { return TMarkStatus{0, 0, 0, 0, TRational(0), TMarkStatusType::mrsReady}; };
    rows->Edit();
    rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("4601234567893"));
    // Raised from 2 so that no row fills up during the cases and asks a question of its own.
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(10);
    rows->Post();
    rows->Append();
    rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("4607777777771"));
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(10);
    rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(0);
    rows->Post();
    const int first = 1, second = 2;
    // The first case has to move the cursor away from here to reach the second row.
    rows->First();
    TOutInvoiceScanMarks scan(dm.get(), rows, marks, out.get());
    struct TCase
    {
        const char* Code;
        int Answer;
        bool Added;
        int Row;          // the row that got it (IDPRIMARY), 0 none
        const char* Note; // the last notice
    };
    // The cases form a sequence, each using the cursor and marks left by the last. In the first,
    // 01 is followed by GTIN 04607777777771, which without its leading zero is the second row's
    // barcode. The repeat is then refused as entered. 04609999999998 fits no row, so a yes puts it
    // in the current one, still the second.
    const TCase cases[] = {
        // A drug mark of the second row's GTIN while the first row is current.
        {"010460777777777121ABCDEFGHIJKLM", 0, true, second, "Маркированные товары|Марка добавлена к списку марок для штрихкода: 4607777777771"},
        {"010460777777777121ABCDEFGHIJKLM", 0, false, second, "|Марка уже введена в накладную!"},
        // A digit mark of no row: asked, declined, nothing.
        {"04609999999998ABCDEFG1234567890", 2, false, 0, ""},
        {"04609999999998ABCDEFG1234567890", 1, true, second, "Марка|Марка добавлена в текущую позицию"},
        // A digit mark of the first row's barcode from the second row goes to the first.
        {"04601234567893XYZXYZX0000000000", 0, true, first, "Маркированный товар|Марка добавлена к списку марок для штрихкода 4601234567893"},
        // Not a mark of any kind.
        {"ABCDEFGHIJKLMNOPQRS", 0, false, 0, "|Марка не опознана как принадлежащая товарам, подлежащим маркировке, ввести невозможно."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        shown.clear();
        TScriptedQuestions answers({c.Answer});
        const int before = marks->RecordCount();
        EXPECT_EQ(c.Added, scan.ScanMark(QString::fromLatin1(c.Code)));
        EXPECT_EQ(before + (c.Added ? 1 : 0), marks->RecordCount());
        if (c.Row != 0)
            EXPECT_EQ(c.Row, rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
        // Only the last notice is compared; an earlier one in the same scan would not fail the
        // case.
        EXPECT_EQ(std::string(c.Note), (shown.isEmpty() ? QString() : shown.last()).toStdString());
    }
    // An invoice without rows refuses any mark before a look-up.
    rows->EmptyDataSet();
    shown.clear();
    // The GTIN is that of a row matched above and the serial is new, so the refusal comes from the
    // lack of rows and not from a duplicate.
    EXPECT_FALSE(scan.ScanMark(QStringLiteral("010460777777777121ZZZZZZZZZZZZZ")));
    EXPECT_EQ(QStringList{QStringLiteral("|Не введено еще ни одного товара, для которого может быть указана марка")}, shown);
}

// Follows the link from an outgoing row to the incoming row made from it: ID 7701, then
// in_invoices_rows_join, then row 9901 and its mark. FindLater gathers what it finds and
// ApplyLater writes it to the datasets.
TEST_F(OutInvoiceMarksTest, MarksOfTheIncomingInvoiceMadeFromAnOutgoingRowAreFoundLater)
{
    // Links and marks go before the rows they point to, and rows before their invoice.
    exec("delete from in_invoices_rows_join");
    exec("delete from in_invoices_marks where id_in_invoices_rows = 9901");
    exec("delete from in_invoices_rows where id = 9901");
    exec("delete from in_invoices where id = 9900");
    exec("insert into in_invoices (id, number_doc, date_doc) values (9900, '1', current_date)");
    exec("insert into in_invoices_rows (id, id_in_invoices, quantity, quantity_dnmr) values (9901, 9900, 2, 1)");
    exec("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (9901, 7701)");
    exec("insert into in_invoices_marks (id_in_invoices_rows, barcode, sgtin) values (9901, 'LATER-1', '04600000000001LATER1')");
    rows->Edit();
    // The link above is stored under the outgoing row's ID, which SetUp left null, so without this
    // value the row has nothing to be found by.
    rows->FieldByName(QStringLiteral("ID"))->SetValue(7701);
    rows->Post();
    TFoundMarks found;
    ASSERT_TRUE(out->FindLater(found));
    EXPECT_EQ(1, found.Count(1));
    out->ApplyLater(found);
    ASSERT_EQ(1, marks->RecordCount());
    EXPECT_EQ("LATER-1", marks->FieldByName(QStringLiteral("BARCODE"))->AsString().toStdString());
    EXPECT_EQ(1, count());
}

} // namespace
