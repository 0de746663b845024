// A check from an incoming invoice on a real database: the invoice search by its fields with exact
// and partial matches, the rows moved into a check (a marked row as one row per mark, with the
// missing code or SGTIN of each mark made from the other), and the window that moves them into the
// cash window of its storage.
#include "cash/tests/CashFixture.h"

#include "cash/CashFromInvoice.h"
#include "cash/CashFromInvoiceForm.h"
#include "cash/CashGifts.h"
#include "cash/CashRowFill.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Follows an incoming invoice into a check, from the search query through the filling of rows to
// the window that joins them. The set-up stores invoices that differ by number, storage and
// remaining balance, with three marks on one row, and diverts notices into a list that the window
// test reads. The search and the row filling are called directly first; the last test then goes
// through the same steps by way of the window, whose search runs on while events are processed.
// The GTIN here is shared by all the marks.
const QString kGtin = QStringLiteral("04600001999001");

class CashFromInvoiceTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        // The base set-up does not clear the marks table, so marks of an earlier test would
        // otherwise meet the ids inserted below.
        exec("delete from in_invoices_marks");
        // Invoice 82 of today: a marked row of 3 packages with 3 marks and a plain row of 2.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, info_preq, number_doc_orgs, "
             "info_reason) values (82, 123, current_date, 11, 23, 'zak-7', 'N-55', 'основание')");
        // Number 1234 contains 123, which tells a partial search from an exact one.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs) values "
             "(83, 1234, current_date, 11, 23)");
        // Has the same number as invoice 82 but belongs to storage 99, so finding it would mean
        // that the storage filter is lost.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs) values "
             "(84, 123, current_date, 99, 23)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
             "nds, nds_out, balance, balance_dnmr) values (93, 82, 71, 3, 1, 80, 100, 10, 10, 3, 1)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
             "nds, nds_out, balance, balance_dnmr) values (94, 82, 72, 2, 1, 40, 50, 20, 20, 2, 1)");
        // The balance is 0, so this invoice can be found but has nothing to move into a check.
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
             "nds, nds_out, balance, balance_dnmr) values (95, 83, 72, 1, 1, 40, 50, 20, 20, 0, 1)");
        // The first mark has both texts, the second only the SGTIN and the third only the code,
        // which covers each way of making one from the other.
        mark(1, gs1(QStringLiteral("SER0000000001")), kGtin + QStringLiteral("SER0000000001"));
        mark(2, QString(), kGtin + QStringLiteral("SER0000000002"));
        mark(3, gs1(QStringLiteral("SER0000000003")), QString());
        // The function captures this fixture, so the previous one is kept and put back in
        // TearDown; otherwise a later notice would write into a destroyed object.
        NoticeFunc old = SetNoticeFunc([this](const QString& text, const QString&, int, int) { notices << text; });
        m_oldNotice = std::move(old);
    }
    void TearDown() override
    {
        SetNoticeFunc(m_oldNotice);
        CashTest::TearDown();
    }
    static QString gs1(const QString& Serial)
    {
        // The serial has no fixed length in a GS1 code, so the GS character marks where it ends
        // and the next field, 93, begins.
        return QStringLiteral("01") + kGtin + QStringLiteral("21") + Serial + TMDLPUtils::GS + QStringLiteral("93abcd");
    }
    static void mark(qint64 id, const QString& barcode, const QString& sgtin)
    {
        // An empty text is stored as NULL, so the missing half of a mark is really absent in the
        // database.
        exec("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, sgtin) values (?, 93, ?, ?)",
             {id, barcode.isEmpty() ? QVariant() : QVariant(barcode), sgtin.isEmpty() ? QVariant() : QVariant(sgtin)});
    }
    // Ids of the invoices the search finds.
    QList<qint64> search(const TCashFromInvoiceSearch& s, qint64 storage = 11)
    {
        // Uses the same SQL, parameter names and values that the program's own functions build, so
        // the names and the values must agree in order.
        TClientDataSet found;
        dm->Queries().ReadQuery(&found, CashFromInvoiceSQL(s), CashFromInvoiceParamNames(),
                                CashFromInvoiceParams(storage, s, QDate::currentDate()));
        QList<qint64> ids;
        for (found.First(); !found.Eof(); found.Next())
            ids << found.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        return ids;
    }
    // The check's rows as "batch:quantity:mark:sgtin".
    static QStringList rows(TDataSet* r)
    {
        QStringList result;
        for (int row = 0; row < r->RowCount(); ++row) {
            const TDataSet::TRowScope scope(r, row);
            // The mark goes through GetPrintableMark because it can contain the GS control
            // character. A row without a mark ends in two empty parts, as in "94:2::".
            result << QStringLiteral("%1:%2:%3:%4")
                          .arg(r->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                          .arg(r->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString())
                          .arg(TMDLPUtils::GetPrintableMark(r->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString()))
                          .arg(r->FieldByName(QStringLiteral("MARKS_SGTIN"))->AsString());
        }
        return result;
    }

    QStringList notices;

private:
    NoticeFunc m_oldNotice;
};

} // namespace

TEST_F(CashFromInvoiceTest, SearchByFieldsExactAndPartial)
{
    struct TCase
    {
        const char* Name;
        QString Text;
        bool Number, InfoPreq, SupplierNumber, Exact;
        int Days;
        QList<qint64> Found;
    };
    // Partial 123 finds numbers 123 and 1234, exact 123 only the first. " ZAK-7 " matches "zak-7"
    // exactly, so outer blanks and letter case do not count. In the last case the text is the
    // supplier's number of invoice 82, but that field is not ticked.
    const TCase cases[] = {
        {"partial number", QStringLiteral("123"), true, false, false, false, 7, {82, 83}},
        {"exact number", QStringLiteral("123"), true, false, false, true, 7, {82}},
        {"exact order label typed in another case", QStringLiteral(" ZAK-7 "), false, true, false, true, 7, {82}},
        {"partial supplier number", QStringLiteral("n-5"), false, false, true, false, 1, {82}},
        {"an unticked field finds nothing", QStringLiteral("N-55"), true, true, false, true, 7, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCashFromInvoiceSearch s;
        s.Text = c.Text;
        s.SearchNumber_doc = c.Number;
        s.SearchInfoPreq = c.InfoPreq;
        s.SearchID_DOC = c.SupplierNumber;
        s.SearchADV_DOC_REASON = false;
        s.Exact = c.Exact;
        s.DayCount = c.Days;
        EXPECT_EQ(search(s), c.Found);
    }
    TCashFromInvoiceSearch s;
    // Both the storage and the text are missing here, and the storage is reported first.
    EXPECT_EQ(CashFromInvoiceRefusal(0, s), QStringLiteral("Не указан склад (торговая точка)!"));
    EXPECT_EQ(CashFromInvoiceRefusal(11, s), QStringLiteral("Не указан текст для поиска!"));
    s.Text = QStringLiteral("1");
    // Turning off these two leaves no field ticked, so a new search starts with the number and the
    // supplier number off.
    s.SearchADV_DOC_REASON = s.SearchInfoPreq = false;
    EXPECT_EQ(CashFromInvoiceRefusal(11, s),
              QStringLiteral("Не указано ни одно из полей для поиска в приходных документах"));
}

TEST_F(CashFromInvoiceTest, MarkedRowBecomesOneRowPerMark)
{
    TCashCheck check;
    check.CurrStorage = 11;
    check.OpenEmpty();
    TCashRowFill fill(*dm, check);
    // The result counts invoice rows, not check rows: 2 here, although the check gets 4.
    EXPECT_EQ(CashFromInvoiceAddRows(*dm, fill, 82), 2);
    const QString s1 = kGtin + QStringLiteral("SER0000000001");
    const QString s2 = kGtin + QStringLiteral("SER0000000002");
    const QString s3 = kGtin + QStringLiteral("SER0000000003");
    // Row 93 of three packages becomes three rows of one. The code made for the second mark is
    // only 01, the GTIN, 21 and the serial, with no tail after it, since an SGTIN holds nothing
    // more. The third SGTIN is the GTIN and serial taken out of its code. The unmarked row 94
    // stays one row of 2.
    EXPECT_EQ(rows(check.TaThis()),
              (QStringList{QStringLiteral("93:1:") + TMDLPUtils::GetPrintableMark(gs1(QStringLiteral("SER0000000001"))) +
                               u':' + s1,
                           QStringLiteral("93:1:01") + kGtin + QStringLiteral("21SER0000000002:") + s2,
                           QStringLiteral("93:1:") + TMDLPUtils::GetPrintableMark(gs1(QStringLiteral("SER0000000003"))) +
                               u':' + s3,
                           QStringLiteral("94:2::")}));
}

TEST_F(CashFromInvoiceTest, WindowMovesTheInvoiceIntoTheCashWindowOfItsStorage)
{
    AppIniFile().SetCurrentStorage(11);
    AppIniFile().SetRosnSummaDelay(0);
    // Must come before the cash windows are built, since a window makes the registered features
    // when it is created.
    RegisterCashRowFillFeature();
    TCashForm other;  // the first cash window, of another storage
    other.SetStopRestoreCashSession(true);
    ASSERT_TRUE(other.NewOpen());
    // Opened first but moved to storage 23, so a transfer that simply took the first cash window
    // would land here and fail the check below.
    other.SetCurrStorage(23);
    TCashForm cash;
    cash.SetStopRestoreCashSession(true);
    ASSERT_TRUE(cash.NewOpen());
    // Created without an owner, because the window disposes of itself after the transfer; the
    // guarded pointer only watches for that.
    auto* window = new TLoadCashDocFromInInvoiceForm;
    QPointer<TLoadCashDocFromInInvoiceForm> alive(window);
    window->SetID_STORAGE(11);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Выбор из приходной накладной, склад, торг.точка: Аптека 1"));
    window->CheckSearchNumber_doc->setChecked(true);
    window->CheckSearchADV_DOC_REASON->setChecked(true);
    QString scanned = QStringLiteral("1234");  // a scanned code is the search text, searched at once
    window->kmBarCodeScanerReceiver->OnScannerEvent(window->kmBarCodeScanerReceiver, scanned);
    // The search is still running when the call returns, so the results may be read only after
    // events have been processed and Running() is false.
    ASSERT_TRUE(PumpUntil([&] { return !window->Running(); }));
    EXPECT_EQ(window->EditSearchText->text(), QStringLiteral("1234"));
    ASSERT_TRUE(window->CDSMain->Active());
    EXPECT_EQ(window->CDSMain->RecordCount(), 1);
    EXPECT_FALSE(window->BtnEnter->isEnabled());  // nothing left on invoice 83
    window->EditSearchTextType->setCurrentIndex(0);
    window->EditSearchText->setText(QStringLiteral("123"));
    ASSERT_TRUE(window->Open());
    ASSERT_TRUE(PumpUntil([&] { return !window->Running(); }));
    EXPECT_TRUE(window->BtnEnter->isEnabled());
    // Rows 93 and 94 of invoice 82.
    EXPECT_EQ(window->FibDSDetail->RecordCount(), 2);
    window->resize(900, 600);
    window->show();
    saveShot(window, "c49c-invoice-to-check.png");
    window->BtnEnterClick();
    // Three rows for the marks and one for the plain goods, while the window of storage 23 stays
    // empty.
    EXPECT_EQ(rows(cash.MainDS()).size(), 4);
    EXPECT_EQ(other.MainDS()->RowCount(), 0);
    EXPECT_EQ(cash.Check()->FID_IN_INVOICE, 82);
    EXPECT_EQ(cash.Check()->Inputs.InfoPreq, QStringLiteral("zak-7"));
    // The reason text of the invoice and its number are joined into one line.
    EXPECT_EQ(cash.Check()->Inputs.AddInfo, QStringLiteral("основание : 123"));
    ASSERT_FALSE(notices.isEmpty());
    // Counts invoice rows, as CashFromInvoiceAddRows does, so it says 2 for the 4 rows in the
    // check.
    EXPECT_EQ(notices.last(), QStringLiteral("Перенесено в чек позиций: 2"));
    // Deferred deletion waits for an event loop that the test does not run, so it is carried out
    // here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
