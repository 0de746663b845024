// The incoming invoice paired with a saved transfer: made in an incoming invoice window with its
// marks, found again (open and unsaved, or saved), agreed after changes, refused for another
// receiving storage, and found through the invoice for a long invoice.
#include "invoices_out/OutInvoicePaired.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/tests/InInvoicePrintTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QLineEdit>
#include <QPushButton>
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include <gtest/gtest.h>

namespace {

// Pairs a saved outgoing transfer with an incoming invoice and checks that repeated runs agree the
// same invoice instead of making another. The outgoing side exists twice: as invoice 301 in the
// database, and as the rows and marks datasets handed over in a TPairSource. CheckPairInInvoice
// makes or finds the incoming window, Target gives that window and Changed tells whether anything
// was altered. Open incoming windows are state shared between runs, so they are closed around each
// test; saving the window is what makes the pair findable through the database.
class OutInvoicePairedTest : public InInvoicePrintFixture
{
protected:
    void SetUp() override
    {
        InInvoicePrintFixture::SetUp();
        closeIncomingWindows();
        // A leftover link could tie an outgoing row used here to some other incoming invoice.
        exec("delete from in_invoices_rows_join");
        exec("insert into orgs (id, name, is_storage) values (1002, 'Склад Б', 1)");
        // A second storage that takes no part in the transfer, needed to try a receiver that does
        // not match.
        exec("insert into orgs (id, name, is_storage) values (1007, 'Склад В', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (6, '06', 'Перемещение', 1)");
        // addRow computes the card as 60 plus the goods id, so goods 11 and 12 need cards 71 and
        // 72.
        exec("insert into cards (id, id_goods) values (71, 11)");
        exec("insert into cards (id, id_goods) values (72, 12)");
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) values "
             "(301, '44', ?, 1001, 1002, 6)",
             {QDate::currentDate()});
        // These ids are repeated in the dataset by addRow below, because a pair is linked by the
        // id of the outgoing row.
        exec("insert into out_invoices_rows (id, id_out_invoices, id_goods, quantity, quantity_dnmr, price) values "
             "(311, 301, 11, 3, 1, 120)");
        exec("insert into out_invoices_rows (id, id_out_invoices, id_goods, quantity, quantity_dnmr, price) values "
             "(312, 301, 12, 2, 1, 15.5)");
        rows = new TClientDataSet(&owner);
        for (const auto& [name, type] :
             {std::pair{"ID", ftLargeint}, {"IDPRIMARY", ftAutoInc}, {"ID_GOODS", ftLargeint}, {"ID_CARDS", ftLargeint},
              {"QUANTITY", ftLargeint}, {"QUANTITY_DNMR", ftInteger}, {"PRICE", ftCurrency}, {"PRICE_OUT", ftCurrency},
              {"PRICE_SUP", ftCurrency}, {"NDS_SUP", ftSmallint}, {"NDS", ftSmallint}, {"PRICE_REGISTRY", ftCurrency},
              {"SHELF_LIFE", ftDate}})
            rows->AddField(QString::fromLatin1(name), type);
        for (const char* f : {"BARCODE", "GTIN", "SERIA"})
            rows->AddField(QString::fromLatin1(f), ftString, 100);
        rows->CreateDataSet();
        rows->SetLogChanges(false);
        marks = new TClientDataSet(&owner);
        marks->AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        for (const char* f : {"BARCODE", "BOXNUMBER", "SGTIN"})
            marks->AddField(QString::fromLatin1(f), ftString, 200);
        marks->CreateDataSet();
        marks->SetLogChanges(false);
        addRow(311, 11, 3, 120, "S-1", 2, QDate(2027, 1, 31));
        // 30 December 1899 is day zero of a Delphi date. It is a valid QDate, so addRow stores it,
        // and the pairing has to treat it as no date.
        addRow(312, 12, 2, 15.5, "S-2", 0, QDate(1899, 12, 30));
    }
    void TearDown() override
    {
        // Windows are closed while the fixture they work on is still up.
        closeIncomingWindows();
        InInvoicePrintFixture::TearDown();
    }
    // Incoming windows left by earlier tests would be found as pairs.
    static void closeIncomingWindows()
    {
        // Searches afresh after each delete, since the old pointer is dead, and ends when no
        // window is left. The changed flag is cleared first so that unsaved edits do not stand in
        // the way of closing.
        for (TInInvoiceForm* f = FindFormByClass<TInInvoiceForm>(); f; f = FindFormByClass<TInInvoiceForm>()) {
            f->SetDocIsChanged(false);
            delete f;
        }
    }
    // Appends one outgoing row and its marks. The supplier price is half the price, so 120 gives
    // 60, and an invalid shelfLife leaves the field null.
    void addRow(qint64 id, qint64 goods, qint64 quantity, double price, const char* seria, int markCount,
                const QDate& shelfLife = {})
    {
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetValue(id);
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(goods);
        rows->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(60 + goods);
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(quantity);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(1);
        rows->FieldByName(QStringLiteral("PRICE"))->SetValue(price);
        rows->FieldByName(QStringLiteral("PRICE_SUP"))->SetValue(price / 2);
        rows->FieldByName(QStringLiteral("NDS"))->SetValue(10);
        rows->FieldByName(QStringLiteral("NDS_SUP"))->SetValue(10);
        rows->FieldByName(QStringLiteral("SERIA"))->SetValue(QString::fromLatin1(seria));
        if (shelfLife.isValid())
            rows->FieldByName(QStringLiteral("SHELF_LIFE"))->SetValue(shelfLife);
        rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("460000000000%1").arg(goods % 10));
        rows->Post();
        // Read after Post, when the row has its automatic number, and while it is still current;
        // the marks below are tied to it by this key.
        const int key = rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        for (int i = 0; i < markCount; ++i) {
            marks->Append();
            marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
            // Row 311 gets MARK-311-0 and MARK-311-1. A count of 0 adds none.
            marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("MARK-%1-%2").arg(id).arg(i));
            marks->FieldByName(QStringLiteral("SGTIN"))->SetValue(QStringLiteral("0460000000000%1SN%2").arg(goods % 10).arg(i));
            marks->Post();
        }
    }
    // Describes the same saved invoice on each call. Rows and Marks are pointers to the test's
    // datasets, so edits made between runs are seen by the next one. A nonzero consignee takes the
    // place of Org as the receiving storage.
    TPairSource source(qint64 consignee = 0)
    {
        TPairSource s;
        s.InvoiceID = 301;
        s.Storage = 1001;
        s.Org = 1002;
        s.Consignee = consignee;
        s.DocReason = 6;
        s.DateDoc = QDate::currentDate();
        s.NumberDoc = QStringLiteral("44");
        s.InfoPreq = QStringLiteral("заявка 5");
        s.Rows = rows;
        s.Marks = marks;
        return s;
    }
    // The incoming rows' link, quantity and seria, by the outgoing row.
    static QStringList inRows(TInInvoiceForm* f)
    {
        QStringList list;
        TClientDataSet* t = f->Data()->TaThis();
        // The walk leaves the cursor at the end of the incoming rows, so a caller has to Locate a
        // row before reading its fields.
        for (t->First(); !t->Eof(); t->Next())
            list << QStringLiteral("%1:%2:%3")
                        .arg(t->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->AsLargeInt())
                        .arg(t->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt())
                        .arg(t->FieldByName(QStringLiteral("SERIA"))->AsString());
        // Sorted so that the comparison does not depend on the order in which the rows were made.
        list.sort();
        return list;
    }

    TClientDataSet* rows = nullptr;
    TClientDataSet* marks = nullptr;
};

// Follows one pair through its life: made, agreed while unsaved, saved, closed and agreed after
// changes, agreed with nothing to do, and refused for another storage. Each step needs the state
// left by the one before.
TEST_F(OutInvoicePairedTest, MadeWithMarksFoundAgainBeforeSavingAndAgreedAfterChanges)
{
    TOutInvoicePaired first(dm.get(), source());
    ASSERT_TRUE(first.CheckPairInInvoice(false, 1)) << notices().join(u'\n').toStdString();
    TInInvoiceForm* in = first.Target();
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->IsOpened());
    // No id yet: the window is filled but nothing has been written to the database.
    EXPECT_EQ(0, in->GetActiveID());
    // The parties change places: the receiver 1002 becomes the incoming storage, and the sending
    // storage 1001 becomes the counterparty.
    EXPECT_EQ(1002, in->GetIDStorage());
    EXPECT_EQ(1001, in->GetIDORG());
    EXPECT_EQ("44", in->State().Text(TInHeaderText::NumberDocOrgs).toStdString());
    EXPECT_EQ("заявка 5", in->State().Text(TInHeaderText::InfoPreq).toStdString());
    EXPECT_TRUE(in->DocIsChanged());
    EXPECT_EQ((QStringList{QStringLiteral("311:3:S-1"), QStringLiteral("312:2:S-2")}), inRows(in));
    TClientDataSet* inMarks = in->Data()->CDSMarks();
    EXPECT_EQ(2, inMarks->RecordCount());
    // MARKS_COUNT belongs to the current row, so row 311, the one with two marks, is found first.
    ASSERT_TRUE(in->Data()->TaThis()->Locate(QStringLiteral("ID_OUT_INVOICES_ROWS"), 311));
    EXPECT_EQ(2, in->Data()->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger());
    EXPECT_EQ(QDate(2027, 1, 31), in->Data()->TaThis()->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date());
    // A zero date is not copied.
    ASSERT_TRUE(in->Data()->TaThis()->Locate(QStringLiteral("ID_OUT_INVOICES_ROWS"), 312));
    EXPECT_TRUE(in->Data()->TaThis()->FieldByName(QStringLiteral("SHELF_LIFE"))->IsNull());

    // A second run before the incoming invoice is saved agrees the same window.
    TOutInvoicePaired second(dm.get(), source());
    ASSERT_TRUE(second.CheckPairInInvoice(false, 1));
    // Nothing is saved yet, so the pair can be recognised only by its open window. The counts
    // below show that rows and marks were not added a second time.
    EXPECT_EQ(in, second.Target());
    EXPECT_EQ(2, in->Data()->TaThis()->RecordCount());
    EXPECT_EQ(2, inMarks->RecordCount());

    in->SetNoDialog(true);
    ASSERT_TRUE(in->SaveInvoice()) << in->MSGResult().toStdString();
    const qint64 inID = in->GetActiveID();
    ASSERT_NE(0, inID);
    // Once saved, the pair is found from the outgoing invoice's id alone, without a window.
    EXPECT_EQ(inID, TOutInvoicePaired::FindPairedInvoice(dm.get(), 301));
    EXPECT_EQ(2, value("select count(*) from in_invoices_marks m join in_invoices_rows r on r.id = m.id_in_invoices_rows "
                       "where r.id_in_invoices = ?",
                       {inID})
                     .toInt());

    // The outgoing invoice loses a row and changes a quantity; the window is closed meanwhile.
    delete in;
    exec("delete from out_invoices_rows where id = 312");
    // ASSERT keeps Delete from removing whichever row happens to be current if 312 were not found.
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), 312));
    rows->Delete();
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), 311));
    rows->Edit();
    // Changed only in the dataset; the database still has 3 for row 311. The incoming row ends up
    // with 1, so the quantity is taken from the dataset handed over.
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1);
    rows->Post();
    TOutInvoicePaired third(dm.get(), source());
    ASSERT_TRUE(third.CheckPairInInvoice(false, 1));
    in = third.Target();
    ASSERT_TRUE(in);
    // The window was deleted, so this one is opened from the saved invoice and keeps its id
    // instead of becoming a second invoice.
    EXPECT_EQ(inID, in->GetActiveID());
    EXPECT_TRUE(third.Changed());
    EXPECT_EQ(QStringList{QStringLiteral("311:1:S-1")}, inRows(in));
    EXPECT_EQ(2, in->Data()->CDSMarks()->RecordCount()); // the kept row keeps its marks
    ASSERT_TRUE(in->SaveInvoice()) << in->MSGResult().toStdString();
    // The row that came from 312 is gone from the database too, not just from the window.
    EXPECT_EQ(1, value("select count(*) from in_invoices_rows where id_in_invoices = ?", {inID}).toInt());

    // Unchanged: agreed with nothing to change.
    TOutInvoicePaired fourth(dm.get(), source());
    ASSERT_TRUE(fourth.CheckPairInInvoice(false, 1));
    // The window still matches the outgoing rows after the save, so the run must neither report a
    // change nor mark the document as changed.
    EXPECT_FALSE(fourth.Changed());
    EXPECT_FALSE(in->DocIsChanged());

    // Another receiving storage is refused.
    CloseHints();
    // Consignee 1007 now counts as the receiver, while the incoming invoice was made for storage
    // 1002.
    TOutInvoicePaired fifth(dm.get(), source(1007));
    EXPECT_FALSE(fifth.CheckPairInInvoice(false, 1));
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral(
        "В сгенерированном ранее приходе указан другой склад, согласование невозможно. Удалите приходную накладную и "
        "сгенерируйте заново.")))
        << notices().join(u'\n').toStdString();
}

// Two ways to end without a pair: a disabled transfer leaves no window behind, and an invoice
// without rows is refused with a notice.
TEST_F(OutInvoicePairedTest, DisabledTransferDoesNothingAndEmptyRowsAreRefused)
{
    TPairSource s = source();
    s.DisableP2p = true;
    EXPECT_FALSE(TOutInvoicePaired(dm.get(), s).CheckPairInInvoice(false, 1));
    EXPECT_FALSE(FindFormByClass<TInInvoiceForm>());
    // Empties the dataset only. Rows 311 and 312 are still in the database, so the refusal follows
    // from the dataset.
    rows->EmptyDataSet();
    EXPECT_FALSE(TOutInvoicePaired(dm.get(), source()).CheckPairInInvoice(false, 1));
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Генерация прихода|Накладная пуста")));
}

// With a basis of type 0 the parties are not taken from the source as they are but asked for in a
// dialog. The test enters two wrong choices before the right one, then pairs again to see that the
// price is not repeated.
TEST_F(OutInvoicePairedTest, ShipmentToAStorageAsksThePartiesAndAddsThePurchasePriceOnce)
{
    exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '08', 'Поставка филиалу', 0)");
    QStringList said;
    // Plays the user: it is called for a modal dialog, fills it in and returns its result. Dialogs
    // other than the one for the parties are rejected.
    onModal = [&](QDialog* d) -> int {
        if (d->objectName() != u"TGetOrgsDialogForm")
            return QDialog::Rejected;
        TkmRefElement* basis = GetElement(d->findChild<TkmComboEdit*>(QStringLiteral("EditOsn")), true);
        QPushButton* ok = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == u"Принять")
                ok = b;
        TkmRefElement* receiver = GetElement(d->findChild<TkmComboEdit*>(QStringLiteral("EditKomu")), true);
        // Three clicks on one dialog. Receiver 0 is refused, then basis 6 is refused as an
        // internal transfer, then basis 8 with receiver 1002 is accepted. A refusal leaves the
        // dialog open, so the next try goes on from there.
        receiver->SetIDInt(0);
        ok->click();
        // Taken before CloseHints, which clears the way for the next click's notice. The two
        // refusals give the two entries counted below.
        said << notices().join(u'\n');
        CloseHints();
        receiver->SetIDInt(1002);
        basis->SetIDInt(6);
        ok->click();
        said << notices().join(u'\n');
        CloseHints();
        basis->SetIDInt(8);
        ok->click();
        return d->result();
    };
    TPairSource s = source();
    s.DocReason = 8;
    TOutInvoicePaired paired(dm.get(), s);
    ASSERT_TRUE(paired.CheckPairInInvoice(false, 1));
    ASSERT_EQ(2, said.size());
    EXPECT_TRUE(said[0].contains(QStringLiteral("Необходимо указать получателя накладной, это будет склад прихода")))
        << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QStringLiteral("Нельзя выбирать внутренние перемещения"))) << said[1].toStdString();
    TInInvoiceForm* in = paired.Target();
    ASSERT_TRUE(in);
    EXPECT_EQ(8, in->GetIDDocReason());
    TClientDataSet* t = in->Data()->TaThis();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID_OUT_INVOICES_ROWS"), 311));
    // The supplier price without its VAT: PRICE_SUP is 120 / 2 = 60, the rate is 10, and 60 / 1.1
    // = 54.5455.
    EXPECT_EQ("54.5455", t->FieldByName(QStringLiteral("ADVPRICESIN"))->AsString().toStdString());
    // Agreed again: the same price is not added twice.
    in->SetNoDialog(true);
    ASSERT_TRUE(in->SaveInvoice()) << in->MSGResult().toStdString();
    // The script is dropped, so the second run has to succeed without the answers given above.
    onModal = {};
    ASSERT_TRUE(TOutInvoicePaired(dm.get(), s).CheckPairInInvoice(false, 1));
    ASSERT_TRUE(t->Locate(QStringLiteral("ID_OUT_INVOICES_ROWS"), 311));
    // The field is text that prices are added to; a second addition would make it differ from the
    // single price.
    EXPECT_EQ("54.5455", t->FieldByName(QStringLiteral("ADVPRICESIN"))->AsString().toStdString());
}

// A long invoice must be found without listing its row ids in the query: 2000 is above 1500, the
// long-standing Firebird limit on the values of an IN list.
TEST_F(OutInvoicePairedTest, TwoThousandRowsPairThroughTheInvoice)
{
    exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) values "
         "(401, '9', ?, 1002, 1001, 6)",
         {QDate::currentDate()});
    // A single incoming row is enough, because all 2000 links point to it.
    exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price) values "
         "(4001, 401, 11, 1, 1, 1)");
    // Runs as one statement on the server. Each new row's id comes back in r and is linked at
    // once. Rows 311 and 312 from SetUp stay without links, so the search has to cope with
    // unlinked rows as well.
    exec("execute block as declare i integer = 0; declare r bigint; begin "
         "while (i < 2000) do begin "
         "insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, price) "
         "values (301, 11, 1, 1, 1) returning id into :r; "
         "insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (4001, :r); "
         "i = i + 1; end end");
    EXPECT_EQ(401, TOutInvoicePaired::FindPairedInvoice(dm.get(), 301));
    // No invoice 302 exists; 0 is the answer for no pair.
    EXPECT_EQ(0, TOutInvoicePaired::FindPairedInvoice(dm.get(), 302));
}

} // namespace
