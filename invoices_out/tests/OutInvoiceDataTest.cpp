/*
 * Saves outgoing invoices into a temporary database and checks what reaches the tables, what
 * another document loads back and which text a refused save leaves in MSGResult. A test usually
 * takes a fresh document over the fixture's module, fills or loads it, sets its settings and
 * hooks, calls SaveInvoice and then reads the tables with plain SQL. Settings and hooks such as
 * Confirm and HasRight sit on the document, so the table-driven tests build a new one for every
 * case. Refusal texts are compared word for word, so rewording a message means changing it here
 * too.
 */
#include "invoices_out/tests/OutInvoiceTestSupport.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "datamodule/DBMainUnitOrgs.h"

#include <QElapsedTimer>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

// Fixture with one database, one data module opened on it and the seeded reference ids in books.
// Documents made by Doc share the module but keep their own header, rows and marks.
class OutInvoiceDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenOutModule(dm, base.path());
        books = SeedOutBooks(base.db());
    }

    std::unique_ptr<TOutInvoiceData> Doc() { return std::make_unique<TOutInvoiceData>(&dm); }

    // A stored invoice of Rows rows, each with two marks.
    qint64 Stored(int Rows)
    {
        auto d = Doc();
        BeginOutNew(*d, books);
        // Two units with two marks keep the mark count equal to the unit count, so these invoices
        // give the check of marks against units nothing to object to.
        for (int i = 1; i <= Rows; ++i)
            AddOutRow(*d, books, 2, 110.0, 2, true);
        // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failed save the caller still goes on with whatever id the
        // document has.
        EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
        return d->ActiveID();
    }

    // Reads through the test's own database object and not through the document, so a value found
    // here has really been written and is not just held in the document's datasets.
    qint64 Value(const QString& sql, const QVariantList& params = {}) { return OutSqlValue(base.db(), sql, params); }

    // Members are destroyed in reverse order, so the module goes before the temporary database it
    // was opened on. Keep base declared above dm.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TOutTestBase books;
};

TEST_F(OutInvoiceDataTest, ANewInvoiceIsWrittenWholeAndLoadsBackAsSaved)
{
    auto d = Doc();
    // The padding is deliberate: the number comes back as 42, without the spaces and the leading
    // zeros. InfoPreq below is padded for the same reason and loses only its outer spaces.
    BeginOutNew(*d, books, QStringLiteral(" 0042 "));
    TOutInvoiceHeader& h = d->Header;
    h.NumberDocExt = QStringLiteral("EXT-1");
    h.NumberFact = QStringLiteral("F-9");
    h.IdOrgsConsignee = books.Customer;
    h.InfoPreq = QStringLiteral("  заявка 5 ");
    h.DiscountPercent = 10;
    h.CashSerialNumber = QStringLiteral("SN1");
    h.CashSignDocFN = QStringLiteral("777");
    h.PayDeadline = QDate::currentDate().addDays(14);
    // One row with three marks and one with none: the mark count of 3 below therefore comes from
    // the first row alone, while both rows draw on the same batch.
    AddOutRow(*d, books, 3, 110.0, 3, true);
    AddOutRow(*d, books, 1, 95.5);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    const qint64 id = d->ActiveID();
    ASSERT_NE(0, id);
    EXPECT_EQ(1, Value(QStringLiteral("select doc_status from out_invoices where id = ?"), {id}));
    EXPECT_EQ(3, Value(QStringLiteral("select count(*) from out_invoices_marks m join out_invoices_rows r on r.id = m.id_out_invoices_rows "
                                      "where r.id_out_invoices = ?"), {id}));
    // The ids reach the rows and marks.
    d->TaThis()->First();
    // The open document must learn the ids given by the database, or a later save of it could not
    // tell its stored rows and marks from new ones.
    EXPECT_NE(0, d->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    d->CDSMarks()->First();
    EXPECT_NE(0, d->CDSMarks()->FieldByName(QStringLiteral("ID"))->AsLargeInt());

    // A second document is loaded so that the comparison is with the stored values and not with
    // what the first one still holds in memory.
    auto l = Doc();
    l->Load(id);
    EXPECT_EQ(QStringLiteral("42"), l->Header.NumberDoc);
    EXPECT_EQ(QStringLiteral("EXT-1"), l->Header.NumberDocExt);
    EXPECT_EQ(QStringLiteral("F-9"), l->Header.NumberFact);
    EXPECT_EQ(books.Customer, l->Header.IdOrgsConsignee);
    EXPECT_EQ(QStringLiteral("заявка 5"), l->Header.InfoPreq);
    EXPECT_EQ(10.0, l->Header.DiscountPercent);
    EXPECT_EQ(QStringLiteral("SN1"), l->Header.CashSerialNumber);
    EXPECT_EQ(QStringLiteral("777"), l->Header.CashSignDocFN);
    EXPECT_EQ(QDate::currentDate().addDays(14), l->Header.PayDeadline);
    EXPECT_EQ(2, l->TaThis()->RecordCount());
    EXPECT_EQ(3, l->CDSMarks()->RecordCount());
    double sum = 0;
    for (l->TaThis()->First(); !l->TaThis()->Eof(); l->TaThis()->Next()) {
        sum += l->TaThis()->FieldByName(QStringLiteral("SUMMARY"))->AsFloat();
        EXPECT_EQ(books.Batch, l->TaThis()->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt());
    }
    // 3 units at 110 make 330, and 1 unit at 95.5 brings the sum to 425.5, so each row's total has
    // to come back with its own price.
    EXPECT_DOUBLE_EQ(3 * 110.0 + 95.5, sum);
    // The batch's loaded quantity, for the balances of the rows.
    EXPECT_DOUBLE_EQ(4.0, l->LoadedQuantities().value(QStringLiteral("ID OLD: ") + QString::number(books.Batch)));
}

TEST_F(OutInvoiceDataTest, APrivatePersonIsAcceptedOnlyWhereTheBasisAllowsOne)
{
    // A basis with the same invoice type the sale cases rely on is not enough: the flag set to 1
    // here is what limits this one to organisations, and the last case below tests it.
    const qint64 orgOnly = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type, is_invoice_cl_n_ag) "
                                                     "values ('14', 'Агенту', 0, 1) returning id"), {}, &base.db()).toLongLong();
    const struct
    {
        const char* Name;
        qint64 Basis;
        bool Saves;
    } cases[] = {
        {"sale", books.Sale, true},
        {"return", books.Return, false},
        {"transfer", books.Transfer, false},
        {"organisations only", orgOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto d = Doc();
        BeginOutNew(*d, books);
        // Customer id 0 together with a name is how the document expresses a private person.
        // BeginOutNew has to run first, since it prepares the header that these lines then change.
        d->Header.IdOrgs = 0;
        d->Header.NameOrg = QStringLiteral("Иванов И.И.");
        d->Header.IdDocReasons = c.Basis;
        AddOutRow(*d, books, 1, 110.0);
        EXPECT_EQ(c.Saves, d->SaveInvoice()) << d->MSGResult.toStdString();
        if (c.Saves) {
            const auto row = SelectRows(base.db(), QStringLiteral("select id_orgs, name_org from out_invoices where id = %1").arg(d->ActiveID()));
            // The id 0 of the header must reach the table as null, not as 0, with the name stored
            // beside it.
            EXPECT_TRUE(row[0][0].isNull());
            EXPECT_EQ(QStringLiteral("Иванов И.И."), row[0][1].toString());
        } else {
            EXPECT_EQ(QStringLiteral("Необходимо указать получателя (не частное лицо)"), d->MSGResult);
        }
    }
    // A customer chosen writes no name beside it.
    auto d = Doc();
    BeginOutNew(*d, books);
    d->Header.NameOrg = QStringLiteral("лишнее");
    AddOutRow(*d, books, 1, 110.0);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    EXPECT_TRUE(SelectRows(base.db(), QStringLiteral("select name_org from out_invoices where id = %1").arg(d->ActiveID()))[0][0].isNull());
}

// Setting 0 lets a mismatch through, 1 puts a question and 2 refuses outright. Under setting 1
// with NoDialog the save is refused without asking, even though the callback would have said yes.
TEST_F(OutInvoiceDataTest, MarksAgainstUnitsFollowControlMarksCntOnSaveInvoice)
{
    const QString text = QStringLiteral("Несоответствие в количестве марок и единиц товаров");
    const struct
    {
        int Setting;
        bool NoDialog;
        bool Answer;
        bool Saves;
        int Questions;
    } cases[] = {
        {0, true, false, true, 0},
        {0, false, false, true, 0},
        {1, false, true, true, 1},
        {1, false, false, false, 1},
        {1, true, true, false, 0},
        {2, false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.Setting << " no dialog " << c.NoDialog << " answer " << c.Answer);
        auto d = Doc();
        BeginOutNew(*d, books);
        d->NoDialog = c.NoDialog;
        d->Settings.ControlMarksCnt = c.Setting;
        int questions = 0;
        // The callback counts its calls, so a case also fails when a question is put where none is
        // due, or twice where one is. The question is the refusal text plus a prompt to continue.
        d->Confirm = [&](const QString& q) {
            ++questions;
            EXPECT_EQ(text + QStringLiteral(".\r\nПродолжить?"), q);
            return c.Answer;
        };
        // Three units against two marks: the mismatch all the cases share.
        AddOutRow(*d, books, 3, 110.0, 2, true);
        EXPECT_EQ(c.Saves, d->SaveInvoice()) << d->MSGResult.toStdString();
        EXPECT_EQ(c.Questions, questions);
        if (!c.Saves)
            EXPECT_EQ(text, d->MSGResult);
    }
    // As many marks as units pass under the strictest setting.
    auto d = Doc();
    BeginOutNew(*d, books);
    d->Settings.ControlMarksCnt = 2;
    AddOutRow(*d, books, 2, 110.0, 2, true);
    EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
}

// A row updated in a transaction that is still open stays locked for other connections. The save
// must report this at once and not wait for the holder to finish.
TEST_F(OutInvoiceDataTest, ASecondAttachmentHoldingTheHeaderRefusesTheSaveAtOnce)
{
    const qint64 id = Stored(1);
    // The lock has to come from a separate connection, as a transaction on the document's own one
    // would not stand for another user.
    auto other = base.connect();
    TFbTransaction holder(other.get());
    holder.setParams(true, false, false);
    holder.ensureStarted();
    TFbQuery lock(&holder);
    lock.setSQL(QStringLiteral("update out_invoices set info_org = 'занято' where id = :id"));
    lock.setParam(0, id);
    // The update is left uncommitted on purpose: it holds the header row until the rollback
    // further down.
    lock.execute();

    auto d = Doc();
    d->Load(id);
    d->NoDialog = true;
    d->Header.InfoStorage = QStringLiteral("правка");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(d->SaveInvoice());
    // The upper bound of two seconds tells an immediate refusal from a save that sat waiting on
    // the lock and then gave up.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(QStringLiteral("Данный документ с ID = %1 заблокирован другим пользователем!\rВозможно, он сейчас сохраняется.\r"
                             "Повторите операцию позже.").arg(id),
              d->MSGResult);
    // A rollback and not a commit: the header stays as it was loaded, so the document is not stale
    // and its pending edit can be saved without loading it again.
    holder.rollback();
    // Released, the same save goes through.
    EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
}

TEST_F(OutInvoiceDataTest, AStaleSaveIsRefusedAndAReopenedOneGoesIn)
{
    const qint64 id = Stored(2);
    // The second user gets a module of its own, so the two documents share the stored data but no
    // state in memory.
    TDM dm2{QCoreApplication::instance()};
    OpenOutModule(dm2, base.path());
    TOutInvoiceData a(&dm), b(&dm2);
    // Both load before either saves. After A's save, B's copy is out of date, which is the state
    // the refusal has to detect, although A and B change different header fields.
    a.Load(id);
    b.Load(id);
    a.NoDialog = b.NoDialog = true;
    a.Header.InfoOrg = QStringLiteral("от A");
    ASSERT_TRUE(a.SaveInvoice()) << a.MSGResult.toStdString();
    b.Header.InfoStorage = QStringLiteral("от B");
    AddOutRow(b, books, 1, 120.0);
    EXPECT_FALSE(b.SaveInvoice());
    EXPECT_EQ(QStringLiteral("Документ изменен другим пользователем. Откройте его заново."), b.MSGResult);
    // The refused save leaves B's window untouched with its 2 loaded rows and 1 added, while the
    // database still has 2. Nothing of B's attempt was written.
    EXPECT_EQ(3, b.TaThis()->RecordCount());
    EXPECT_EQ(2, Value(QStringLiteral("select count(*) from out_invoices_rows where id_out_invoices = ?"), {id}));
    // Loading again brings in A's text and drops B's added row. B's edit is then made once more,
    // and both fields end up stored since neither save overwrites the other's.
    b.Load(id);
    b.Header.InfoStorage = QStringLiteral("от B");
    ASSERT_TRUE(b.SaveInvoice()) << b.MSGResult.toStdString();
    const auto h = SelectRows(base.db(), QStringLiteral("select info_org, info_storage from out_invoices where id = %1").arg(id));
    EXPECT_EQ(QStringLiteral("от A"), h[0][0].toString());
    EXPECT_EQ(QStringLiteral("от B"), h[0][1].toString());
}

// On saving, the marks in the window decide what is stored. The test makes the two sides differ in
// three ways: a mark missing from the table, one added to it, and one dropped from the window
// without a trace.
TEST_F(OutInvoiceDataTest, StoredMarksFollowTheWindowsMarks)
{
    const qint64 id = Stored(1);
    auto d = Doc();
    d->Load(id);
    d->NoDialog = true;
    ASSERT_EQ(2, d->CDSMarks()->RecordCount());
    d->CDSMarks()->First();
    const qint64 kept = d->CDSMarks()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    d->CDSMarks()->Next();
    const qint64 gone = d->CDSMarks()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Another user deletes the first mark; a third mark appears in the database behind the window.
    FibExecSQL(QStringLiteral("delete from out_invoices_marks where id = ?"), {kept}, &base.db());
    // There is a single row, so the subquery-free lookup by invoice gives exactly one id to hang
    // the extra mark on.
    const qint64 row = Value(QStringLiteral("select id from out_invoices_rows where id_out_invoices = ?"), {id});
    FibExecSQL(QStringLiteral("insert into out_invoices_marks (id_out_invoices_rows, barcode) values (?, 'чужая')"), {row}, &base.db());
    // The window drops its second mark without listing it (a mark the window never had).
    d->CDSMarksDel()->EmptyDataSet();
    d->CDSMarks()->Last();
    d->CDSMarks()->Delete();
    // Emptied a second time because deleting the mark may have listed it. With the list empty, the
    // save can only find the surplus marks by comparing the window with the table.
    d->CDSMarksDel()->EmptyDataSet();
    d->Header.InfoOrg = QStringLiteral("x");
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The window's one mark stands (inserted again), the other two stored marks are gone.
    const auto marks = SelectRows(base.db(), QStringLiteral("select id, barcode from out_invoices_marks where id_out_invoices_rows = %1").arg(row));
    ASSERT_EQ(1, marks.size());
    // The surviving mark has a new id because its old record was deleted behind the window, so it
    // had to be inserted again. The document must then carry that new id, as the last check shows.
    EXPECT_NE(kept, marks[0][0].toLongLong());
    EXPECT_NE(gone, marks[0][0].toLongLong());
    EXPECT_NE(QStringLiteral("чужая"), marks[0][1].toString());
    d->CDSMarks()->First();
    EXPECT_EQ(marks[0][0].toLongLong(), d->CDSMarks()->FieldByName(QStringLiteral("ID"))->AsLargeInt());
}

// The limit itself counts as too low. Without the right the refusal names the limit and the number
// of rows at or below it; with the right the same rows are saved.
TEST_F(OutInvoiceDataTest, AMarkUpAtOrBelowTheMinimumNeedsItsRight)
{
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        auto d = Doc();
        BeginOutNew(*d, books);
        d->Settings.MinPercent = QStringLiteral("5");
        // Grants everything but the one key under test, so no other right can be the cause of the
        // refusal.
        d->HasRight = [right](const QString& Key) {
            return right || Key != QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:NEGATIVE_PERCENT");
        };
        // The percentages noted here rest on a purchase price of 80: 83 / 80 gives 3.75% and 100 /
        // 80 gives 25%, while 70 is below cost at -12.5%. Two of the three are at or under 5,
        // hence the 2 in the message.
        AddOutRow(*d, books, 1, 83.0);   // 3.75%
        AddOutRow(*d, books, 1, 70.0);   // negative
        AddOutRow(*d, books, 1, 100.0);  // 25%
        EXPECT_EQ(right, d->SaveInvoice());
        if (!right)
            EXPECT_EQ(QStringLiteral("Вы не можете сохранять накладные с наценкой <= 5%. Позиций: 2"), d->MSGResult);
    }
}

TEST_F(OutInvoiceDataTest, AnEmptiedInvoiceIsDeletedWithItsBody)
{
    const qint64 id = Stored(2);
    FibExecSQL(QStringLiteral("insert into out_invoices_adv_names (name) values ('Поле')"), {}, &base.db());
    auto d = Doc();
    d->Load(id);
    d->NoDialog = true;
    // Goes on until the dataset is empty, so it relies on DeleteCurrentRow leaving a remaining row
    // current after each deletion.
    while (!d->TaThis()->IsEmpty())
        d->DeleteCurrentRow();
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // Saving a stored invoice without rows deletes it, and the document is closed as there is no
    // longer a record behind it. A new one without rows is refused instead, as shown at the end.
    EXPECT_FALSE(d->IsOpened());
    EXPECT_EQ(0, Value(QStringLiteral("select count(*) from out_invoices where id = ?"), {id}));
    EXPECT_EQ(0, Value(QStringLiteral("select count(*) from out_invoices_rows where id_out_invoices = ?"), {id}));
    // The whole table can be counted here without naming the invoice, because this test stored
    // only one.
    EXPECT_EQ(0, Value(QStringLiteral("select count(*) from out_invoices_marks")));
    // A new document without rows is refused.
    auto n = Doc();
    BeginOutNew(*n, books);
    EXPECT_FALSE(n->SaveInvoice());
    EXPECT_EQ(QStringLiteral("Новая накладная пуста, сохранение невозможно!"), n->MSGResult);
}

TEST_F(OutInvoiceDataTest, ABlockedCustomerCannotBeGivenANewDocument)
{
    // Stored before the block is set, since the same save would be refused afterwards. It serves
    // the second half, where an existing document is edited.
    const qint64 id = Stored(1);
    dm.Orgs().SetOrgAdvVal(books.Customer, QStringLiteral("FilterShippingBlocked"), QStringLiteral("1"));
    auto d = Doc();
    BeginOutNew(*d, books);
    AddOutRow(*d, books, 1, 110.0);
    EXPECT_FALSE(d->SaveInvoice());
    EXPECT_EQ(QStringLiteral("Запрещена отгрузка данному контрагенту, накладная не может быть сохранена с данным контрагентом"),
              d->MSGResult);
    // The document stored before the block keeps being saved.
    auto s = Doc();
    s->Load(id);
    s->NoDialog = true;
    s->Header.InfoOrg = QStringLiteral("правка");
    EXPECT_TRUE(s->SaveInvoice()) << s->MSGResult.toStdString();
}

// A basis barred from MDLP reporting refuses marks, and asks (even without dialogs) about marked
// rows among others.
TEST_F(OutInvoiceDataTest, ABasisWithoutMdlpReportingRefusesMarksAndAsksAboutMixedRows)
{
    // Changes the seeded sale basis itself, which BeginOutNew gives to the documents below. The
    // database is new for each test, so the flag does not reach the others.
    FibExecSQL(QStringLiteral("update doc_reasons set mdlp_out_disabled = 1 where id = ?"), {books.Sale}, &base.db());
    const QString mixed = QStringLiteral("Данное основание в списке запрещенных в отгрузке товаров с маркируемыми, "
                                         "размещенными вперемежку с другими товарами!");
    const struct
    {
        const char* Name;
        int Marks;
        bool Plain;
        bool Answer;
        bool Saves;
        int Questions;
        const char* Refusal;
    } cases[] = {
        {"marks", 1, false, true, false, 0, "Данное основание в списке запрещенных в отгрузке товаров с марками, сохранение невозможно!"},
        {"plain rows only", 0, true, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto d = Doc();
        BeginOutNew(*d, books);
        int questions = 0;
        // The comma operator counts the call and then returns the case's answer. In the first case
        // the answer is yes and the save is still refused with no question asked.
        d->Confirm = [&](const QString&) { return ++questions, c.Answer; };
        if (c.Marks)
            AddOutRow(*d, books, 1, 110.0, c.Marks, true);
        if (c.Plain)
            AddOutRow(*d, books, 1, 110.0);
        EXPECT_EQ(c.Saves, d->SaveInvoice()) << d->MSGResult.toStdString();
        EXPECT_EQ(c.Questions, questions);
        if (!c.Saves)
            EXPECT_EQ(QString::fromUtf8(c.Refusal), d->MSGResult);
    }
    // Marked goods without marks among plain rows: the question is put under NoDialog too.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        auto d = Doc();
        BeginOutNew(*d, books);
        QStringList asked;
        d->Confirm = [&](const QString& q) { return asked << q, answer; };
        d->Settings.ControlMarksCnt = 0;
        // A row of marked goods with quantity 0 and no marks: it avoids the outright refusal of
        // marks and leaves only the mix with the plain row to be objected to.
        AddOutRow(*d, books, 0, 110.0, 0, true);
        AddOutRow(*d, books, 1, 110.0);
        EXPECT_EQ(answer, d->SaveInvoice()) << d->MSGResult.toStdString();
        // Comparing the whole list checks the wording and also that exactly one question was put.
        EXPECT_EQ(QStringList{mixed + QStringLiteral("\r\nПродолжить сохранение?")}, asked);
        if (!answer)
            EXPECT_EQ(mixed, d->MSGResult);
    }
}

// A new document of a basis with fixed discounts needs their pricing first; a stored one does not.
TEST_F(OutInvoiceDataTest, FixedDiscountsOfTheBasisMustHaveRunOnANewDocument)
{
    // Saved while the basis has no discounts yet. The insert that follows gives it one, and from
    // then on new documents need the pricing.
    const qint64 id = Stored(1);
    FibExecSQL(QStringLiteral("insert into goods_discounts (id_doc_reasons_out) values (?)"), {books.Sale}, &base.db());
    auto d = Doc();
    BeginOutNew(*d, books);
    AddOutRow(*d, books, 1, 110.0);
    EXPECT_FALSE(d->SaveInvoice());
    EXPECT_EQ(QStringLiteral("Необходимо произвести расценку по фиксированным надбавкам/скидкам, сохранение невозможно!"), d->MSGResult);
    // The flag tells the document that the pricing has run. The refused document is saved again as
    // it is, so the flag is the only difference between the two attempts.
    d->NacFromFDSCChecked = true;
    EXPECT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    auto s = Doc();
    s->Load(id);
    s->NoDialog = true;
    s->Header.InfoOrg = QStringLiteral("правка");
    EXPECT_TRUE(s->SaveInvoice()) << s->MSGResult.toStdString();
}

namespace {

// The batch's series and producer, as the full row record reads them from the card.
class TSeriesRecord : public TOutInvoiceRowRecord
{
public:
    explicit TSeriesRecord(qint64 Producer) : FProducer(Producer) {}
    // The base call goes first so that the series and producer written here are the last values
    // set. The loaded row is expected to be open for editing at this point.
    void SetRecord(TOutInvoiceData& Data) override
    {
        TOutInvoiceRowRecord::SetRecord(Data);
        Data.TaThis()->FieldByName(QStringLiteral("SERIA"))->SetValue(QStringLiteral("AB123"));
        Data.TaThis()->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(FProducer);
    }

private:
    qint64 FProducer;
};

} // namespace

TEST_F(OutInvoiceDataTest, LoadedRowsTakeTheirBadSeriesOnlyWithTheAutomaticScan)
{
    const qint64 id = Stored(2);
    const qint64 producer = FibExecSQL(QStringLiteral("insert into producers (name) values ('Завод') returning id"), {}, &base.db()).toLongLong();
    // A bad series is matched by goods, producer and series together. All three agree with the
    // seeded goods and with what TSeriesRecord puts into the rows.
    const qint64 bad = FibExecSQL(QStringLiteral("insert into bad_series (id_goods, id_producers, seria) values (?, ?, 'AB123') returning id"),
                                  {books.Goods, producer}, &base.db()).toLongLong();
    for (const bool scan : {false, true}) {
        SCOPED_TRACE(scan);
        auto d = Doc();
        // The record object has to be in place before Load, since loading is what fills the rows
        // through it.
        d->SetRowRecord(std::make_unique<TSeriesRecord>(producer));
        d->Settings.AutoScanBadSeries = scan;
        d->Load(id);
        ASSERT_EQ(2, d->TaThis()->RecordCount());
        for (d->TaThis()->First(); !d->TaThis()->Eof(); d->TaThis()->Next()) {
            // With the scan, both rows get type 1, the id of the bad series and its text. Without
            // it the fields stay at 0 and empty, although the same bad series is stored.
            EXPECT_EQ(scan ? 1 : 0, d->TaThis()->FieldByName(QStringLiteral("TYPE_BS"))->AsInteger());
            EXPECT_EQ(scan ? bad : 0, d->TaThis()->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt());
            EXPECT_EQ(scan ? QStringLiteral("AB123") : QString(), d->TaThis()->FieldByName(QStringLiteral("SERIA_BS"))->AsString());
        }
    }
}

// Checks that refuse with their texts when no question may be asked, and pass with a yes.
TEST_F(OutInvoiceDataTest, ChecksRefuseWithTheirTextsOrAskFirst)
{
    const struct
    {
        const char* Name;
        // Runs after the row has been added, so a case may change settings, hooks or the row
        // itself just before the save.
        std::function<void(TOutInvoiceData&)> Arrange;
        const char* Refusal;
        bool YesSaves;
    } cases[] = {
        {"alternative groups demanded",
         [](TOutInvoiceData& d) {
             d.Settings.NacAltGrControl = 2;
             d.Settings.NacAltGrControlOsnOut = QStringLiteral("01; 11");
         },
         "Необходимо произвести расценку по альт.группам и фикс.ценам, сохранение невозможно!", false},
        {"alternative groups asked",
         [](TOutInvoiceData& d) {
             // Value 1 makes the same check a question, where 2 in the case above refuses even
             // when the user would say yes.
             d.Settings.NacAltGrControl = 1;
             d.Settings.NacAltGrControlOsnOut = QStringLiteral("11");
         },
         "Не произведена расценка по альт.группам и фикс.ценам.", true},
        {"zero price",
         [](TOutInvoiceData& d) {
             d.Settings.ConfirmNullPrices = true;
             d.TaThis()->First();
             // The price is written straight into the dataset, which needs Edit before and Post
             // after it for the change to count.
             d.TaThis()->Edit();
             d.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(0.0);
             d.TaThis()->FieldByName(QStringLiteral("PERCENT"))->SetValue(10.0);
             d.TaThis()->Post();
         },
         "Некоторые товары имеют нулевую отпускную цену. Позиций: 1", true},
        {"request mark", [](TOutInvoiceData& d) { d.CheckInfoPreq = [](const QString&, const QString&) { return false; }; },
         "Проверка интернет-заявки", false},
        {"customer not found", [](TOutInvoiceData& d) { d.OrgText = QStringLiteral("( Не найдено! )"); },
         "Неверно выбран получатель (контрагент)!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool yes : {false, true}) {
            auto d = Doc();
            BeginOutNew(*d, books);
            AddOutRow(*d, books, 1, 110.0);
            c.Arrange(*d);
            // The first pass forbids questions, yet Confirm would answer yes. If a check asked
            // despite NoDialog, the save would go through and the case would fail.
            d->NoDialog = !yes;
            d->Confirm = [](const QString&) { return true; };
            const bool saved = d->SaveInvoice();
            // Only a permitted question answered with yes may save. Cases with YesSaves false must
            // refuse in both passes, and with the same text.
            EXPECT_EQ(yes && c.YesSaves, saved) << d->MSGResult.toStdString();
            if (!saved)
                EXPECT_EQ(QString::fromUtf8(c.Refusal), d->MSGResult);
        }
    }
}

TEST_F(OutInvoiceDataTest, AdditionalValuesAreWrittenChangedAndDropped)
{
    const qint64 a = FibExecSQL(QStringLiteral("insert into out_invoices_adv_names (name, typeid) values ('Рейс', 0) returning id"), {},
                                &base.db()).toLongLong();
    const qint64 b = FibExecSQL(QStringLiteral("insert into out_invoices_adv_names (name, typeid) values ('Пломба', 0) returning id"), {},
                                &base.db()).toLongLong();
    auto d = Doc();
    BeginOutNew(*d, books);
    // Values are keyed by the id of their name record, so each name has at most one value on an
    // invoice.
    d->Header.AdvValues = {{a, QStringLiteral("17")}, {b, QStringLiteral("П-1")}};
    AddOutRow(*d, books, 1, 110.0);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    auto l = Doc();
    l->Load(d->ActiveID());
    EXPECT_EQ((QMap<qint64, QString>{{a, QStringLiteral("17")}, {b, QStringLiteral("П-1")}}), l->Header.AdvValues);
    l->NoDialog = true;
    // The map is replaced as a whole: a gets a new value, and b, no longer in it, must lose its
    // stored record. One record with 18 is what remains of the two.
    l->Header.AdvValues = {{a, QStringLiteral("18")}};
    ASSERT_TRUE(l->SaveInvoice()) << l->MSGResult.toStdString();
    const auto rows = SelectRows(base.db(), QStringLiteral("select id_out_invoices_adv_names, fvalue from out_invoices_adv_values "
                                                           "where id_out_invoices = %1").arg(d->ActiveID()));
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ(a, rows[0][0].toLongLong());
    EXPECT_EQ(QStringLiteral("18"), rows[0][1].toString());
}
