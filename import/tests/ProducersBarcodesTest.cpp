// The producers' barcodes book: its element and list window, and the check of the barcodes that
// incoming invoices recorded.
#include "import/ProducersBarcodesCheck.h"
#include "import/ProducersBarcodesCheckForm.h"
#include "import/ProducersBarcodesEdit.h"
#include "import/ProducersBarcodesElement.h"
#include "import/ProducersBarcodesForm.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/Variants.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include "gui/Forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Seeds invoices through plain SQL, opens list windows and waits for them, and reads the barcode
// column back. Goods 100 and 101 and producers 10 and 11 are used without being inserted here, so
// the tests rely on the base fixture's data having them.
class ProducersBarcodesTest : public ImportWindowTest
{
protected:
    // An incoming invoice of the date with one row whose batch card carries the barcode.
    void invoice(qint64 ID, const QDate& Date, const QString& Number, const QString& Barcode, qint64 Goods,
                 qint64 Producer)
    {
        // The invoice head is inserted only for an id not seen yet, so a second call with the same
        // ID adds a row to that invoice and its Date and Number are ignored.
        if (count(QStringLiteral("in_invoices"), QStringLiteral("id = ") + QString::number(ID)) == 0)
            exec(QStringLiteral("insert into in_invoices (id, date_doc, number_doc) values (?, ?, ?)"), {ID, Date, Number});
        // Each call makes its own card, even for goods and a barcode already used; the first card
        // gets 501.
        const qint64 card = ++cardID;
        exec(QStringLiteral("insert into cards (id, id_goods, id_producers, barcode) values (?, ?, ?, ?)"),
             {card, Goods, Producer, Barcode});
        // The barcode sits on the card, so the row's id_cards is the link by which an invoice
        // leads to a barcode.
        exec(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, id_cards) values (?, ?, ?)"),
             {ID, Goods, card});
    }
    // Returns once the opening has ended and the table is active, or when the wait runs out; the
    // outcome of the wait is not checked here. Callers delete the form themselves, through a
    // unique_ptr.
    template <class T>
    T* openList(QObject* Owner = nullptr)
    {
        T* form = CreateRefForm<T>(Owner);
        PumpUntil([&] { return !form->Opening() && form->Table() && form->Table()->Active(); }, 10000);
        return form;
    }
    // Opening goes on while events are pumped, so the rows may be read only after this wait; the
    // filter set before the call takes effect here.
    void reopen(Tr7RefForm* Form)
    {
        Form->Open();
        PumpUntil([&] { return !Form->Opening(); }, 10000);
    }
    // Gives the barcodes in the dataset's own order and leaves the cursor at the end, so a caller
    // that needs a current row must position it again.
    static QStringList barcodes(TDataSet* T)
    {
        QStringList list;
        for (T->First(); !T->Eof(); T->Next())
            list << T->FieldByName(QStringLiteral("barcode"))->AsString();
        return list;
    }
    // GoogleTest builds a new fixture object for each test, so the numbering starts over each
    // time.
    qint64 cardID = 500;
};

TEST_F(ProducersBarcodesTest, TheCardStoresGoodsProducerVATAndFlags)
{
    auto* element = CreateRefElement<tr7RefElementProducerBarcodes>(&owner);
    auto* form = new TEditProducerBarcodesForm;
    std::unique_ptr<TEditProducerBarcodesForm> owned(form);
    // The values are cleared before the window is filled with the flag true, the path for a new
    // row: it starts active and without a VAT rate.
    element->ClearValues();
    element->OnGetValues(form, true);
    EXPECT_TRUE(form->CheckIsEnabled->isChecked());
    EXPECT_TRUE(form->EditNDS->text().isEmpty());
    GetElement(form->EditGoods)->SetIDInt(100);
    // Choosing the producer also fills in the country, which the next check reads without anything
    // having been typed there.
    GetElement(form->EditProducer)->SetIDInt(10);
    EXPECT_EQ(QStringLiteral("Германия"), form->EditCountry->text());
    form->EditBarcode->setText(QStringLiteral("4601234567890"));
    form->CheckAutoRegDisabled->setChecked(true);
    // The window's input has to move into the element before Insert, which writes the element's
    // values and not the window's.
    element->OnSetValues(form, true);
    element->Insert();
    // The box says "enabled" while the column says "disabled", so the ticked box is stored as
    // isdisabled 0; the second flag is stored as ticked, 1.
    EXPECT_EQ((QVariantList{100, 10, QStringLiteral("4601234567890"), 0, 1}),
              dm->QueryValues(QStringLiteral("select id_goods, id_producers, barcode, isdisabled, autoregdisabled "
                                             "from producers_barcodes")));
    // An empty rate becomes null and not 0, which keeps "no rate given" apart from a zero rate.
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select nds from producers_barcodes"))));

    // A VAT rate typed is stored as a number; unticking "Активен" disables the row.
    element->SetIDInt(value(QStringLiteral("select id from producers_barcodes")).toLongLong());
    // With the flag false the window is filled from the stored row whose id the element was just
    // given; the goods name shows that id 100 came back.
    element->OnGetValues(form, false);
    EXPECT_EQ(QStringLiteral("Аспирин"), GetElement(form->EditGoods)->AsString(QStringLiteral("NAME")));
    form->EditNDS->setText(QStringLiteral("10"));
    form->CheckIsEnabled->setChecked(false);
    element->OnSetValues(form, false);
    element->Update();
    EXPECT_EQ((QVariantList{10, 1}), dm->QueryValues(QStringLiteral("select nds, isdisabled from producers_barcodes")));
}

TEST_F(ProducersBarcodesTest, TheListFiltersByGoodsAndProducerAndKeepsOneFilterLayout)
{
    // The three rows pair goods and producers as 100/10, 101/11 and 101/10, so a filter on goods
    // 101 or on producer 10 keeps two rows and both together keep only '333'.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('111', 100, 10)"));
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('222', 101, 11)"));
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('333', 101, 10)"));
    auto* list = openList<tr7RefProducerBarcodesForm>();
    std::unique_ptr<tr7RefProducerBarcodesForm> owned(list);
    EXPECT_EQ(3, list->Table()->RecordCount());
    list->show();
    list->resize(1000, 400);
    PumpEvents(100);
    saveShot(list, "m51c-producers-barcodes.png");

    // Filter holds three parts split by CRLF: the search text, the goods and the producer. A part
    // starting with {ID}= is a chosen id, anything else is typed text.
    struct Case
    {
        const char* Filter;
        QStringList Expected;
    };
    // In the fourth case the first part is empty, "анал" keeps '222' and '333', and "бай" then
    // keeps only '333', the one of them with producer 10.
    const Case cases[] = {
        {"\r\n{ID}=101\r\n", {QStringLiteral("222"), QStringLiteral("333")}},  // goods chosen: by id
        {"\r\nанал\r\n", {QStringLiteral("222"), QStringLiteral("333")}},       // goods typed: name contains
        {"\r\n\r\n{ID}=10", {QStringLiteral("111"), QStringLiteral("333")}},    // producer chosen
        {"\r\nанал\r\nбай", {QStringLiteral("333")}},                            // both typed
        {"22\r\n\r\n", {QStringLiteral("222")}},                                  // the search text is the barcode
        {"\r\n%'\r\n", {}},                                                       // typed text is bound, not spliced
    };
    for (const Case& c : cases) {
        list->SetFilterString(QString::fromUtf8(c.Filter));
        reopen(list);
        QStringList got = barcodes(list->Table());
        // The list's own order is not under test, so the rows are sorted to match the expected
        // lists, which are written in ascending order.
        got.sort();
        EXPECT_EQ(c.Expected, got) << c.Filter;
        // What the window writes it reads back: the filter lines keep their places.
        const QString written = list->GetFilterString();
        list->SetFilterString(written);
        EXPECT_EQ(written, list->GetFilterString()) << c.Filter;
    }
}

TEST_F(ProducersBarcodesTest, AChooserShowsActiveRowsOnly)
{
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('111', 100, 10)"));
    // Only this row sets isdisabled; the one before leaves the column to its default, which has to
    // count as active.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers, isdisabled) values ('333', 101, 10, 1)"));
    auto* element = CreateRefElement<tr7RefElementProducerBarcodes>(&owner);
    // Passing the element as the owner is what makes this window a chooser; the filter test opens
    // the same form without an owner.
    auto* chooser = openList<tr7RefProducerBarcodesForm>(element);
    std::unique_ptr<tr7RefProducerBarcodesForm> owned(chooser);
    EXPECT_EQ(QStringList{QStringLiteral("111")}, barcodes(chooser->Table()));
}

TEST_F(ProducersBarcodesTest, CollectingTakesTheNewestInvoiceOfEachBarcodeTheBookLacksOrHoldsOtherwise)
{
    exec(QStringLiteral("insert into orgs (id, name) values (900, 'Склад 1')"));
    const QString newest = QStringLiteral("4600000000100");
    // The ids do not follow the dates: id 3 is from February and id 2 from March. Picking the
    // highest id instead of the latest date would therefore give the wrong invoice.
    invoice(1, QDate(2024, 1, 10), QStringLiteral("1"), newest, 100, 10);
    invoice(2, QDate(2024, 3, 10), QStringLiteral("3"), newest, 100, 10);
    invoice(3, QDate(2024, 2, 10), QStringLiteral("2"), newest, 100, 10);
    // Only the newest invoice gets a storage, so finding its name in the list shows that the
    // details come from that same invoice.
    exec(QStringLiteral("update in_invoices set id_storage = 900 where id = 2"));
    // Held by the book for the same goods and producer: not listed; held for another producer:
    // listed with the book's goods and producer.
    invoice(4, QDate(2024, 3, 1), QStringLiteral("4"), QStringLiteral("4600000000200"), 100, 10);
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4600000000200', 100, 10)"));
    invoice(5, QDate(2024, 3, 1), QStringLiteral("5"), QStringLiteral("4600000000300"), 100, 10);
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4600000000300', 101, 11)"));
    // Never collected: shorter than 12 characters, or the prefix of our own goods ('%' and '_'
    // in the prefix are plain characters, '%' matching nothing).
    invoice(6, QDate(2024, 3, 1), QStringLiteral("6"), QStringLiteral("46000000003"), 100, 10);
    // This barcode has exactly 12 characters, so it is long enough and only the prefix "2%" keeps
    // it out. The next one begins with "25" and would be lost too if '%' worked as a wildcard.
    invoice(7, QDate(2024, 3, 1), QStringLiteral("7"), QStringLiteral("2%0000000400"), 100, 10);
    invoice(8, QDate(2024, 3, 1), QStringLiteral("8"), QStringLiteral("2500000000400"), 100, 10);

    TClientDataSet list;
    CreateBarcodesCheckList(&list);
    // An empty date sets no lower limit. Of the six barcodes three remain: the one the book lacks,
    // the one held for another producer, and the one starting with "25".
    EXPECT_EQ(3, CollectBarcodesFromInvoices(&db(), &list, QDate(), QStringLiteral("2%"), nullptr));
    // Compared without sorting, so the list has to come in ascending barcode order.
    EXPECT_EQ((QStringList{QStringLiteral("2500000000400"), newest, QStringLiteral("4600000000300")}), barcodes(&list));
    ASSERT_TRUE(list.Locate(QStringLiteral("barcode"), newest));
    EXPECT_EQ(QDate(2024, 3, 10), list.FieldByName(QStringLiteral("date_doc"))->AsDateTime().date());
    EXPECT_EQ(QStringLiteral("3"), list.FieldByName(QStringLiteral("number_doc"))->AsString());
    EXPECT_EQ(QStringLiteral("Склад 1"), list.FieldByName(QStringLiteral("name_storage"))->AsString());
    // The book does not hold this barcode, so there are no current goods to show beside the
    // invoice's.
    EXPECT_TRUE(list.FieldByName(QStringLiteral("id_goods_curr"))->IsNull());
    ASSERT_TRUE(list.Locate(QStringLiteral("barcode"), QStringLiteral("4600000000300")));
    EXPECT_EQ(QStringLiteral("Анальгин|Тева"), list.FieldByName(QStringLiteral("name_curr"))->AsString() + u'|'
                                                 + list.FieldByName(QStringLiteral("name_producer_curr"))->AsString());

    // From a date on, older invoices are left out.
    CreateBarcodesCheckList(&list);
    EXPECT_EQ(0, CollectBarcodesFromInvoices(&db(), &list, QDate(2024, 4, 1), QString(), nullptr));
}

TEST_F(ProducersBarcodesTest, StoringTwoHundredFiftyRowsCommitsAfterEveryHundred)
{
    // The same barcode is put in twice for other goods; it equals the list row with i = 7, since 7
    // padded to five digits gives 4600000000007.
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4600000000007', 101, 11)"));
    exec(QStringLiteral("insert into producers_barcodes (barcode, id_goods, id_producers) values ('4600000000007', 101, 11)"));
    TClientDataSet list;
    CreateBarcodesCheckList(&list);
    for (int i = 0; i < 250; ++i)
        list.AppendRecord({QStringLiteral("46000000%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("Аспирин"),
                           QStringLiteral("Байер"), 100, 10});
    // A second workstation sees the rows once each block is committed.
    std::unique_ptr<TFbDatabase> other = database().connect();
    QList<int> commits;
    QList<qint64> seen;
    // The callback gets the number of rows done after each commit; 250 is no multiple of 100, so
    // the last block has 50 rows.
    StoreBarcodesCheckList(dm->UIBDB(), &list, nullptr, [&](int Done) {
        commits << Done;
        // Counted over the second connection, which sees only committed rows. The first block
        // inserts 99 rows and rewrites the two old ones, giving 101 and not 100; the later blocks
        // add 100 and 50.
        seen << FIBQueryValue(QStringLiteral("select count(*) from producers_barcodes where id_goods = 100"), {}, other.get())
                    .toLongLong();
    });
    EXPECT_EQ((QList<int>{100, 200, 250}), commits);
    // The barcode the book held twice for other goods is rewritten in both rows, not added.
    EXPECT_EQ((QList<qint64>{101, 201, 251}), seen);
    EXPECT_EQ(2, count(QStringLiteral("producers_barcodes"), QStringLiteral("barcode = '4600000000007' and id_goods = 100")));
    EXPECT_EQ(251, count(QStringLiteral("producers_barcodes")));
    // Stored again: every barcode is held for the same goods and producer, nothing changes.
    StoreBarcodesCheckList(dm->UIBDB(), &list, nullptr);
    EXPECT_EQ(251, count(QStringLiteral("producers_barcodes")));
}

TEST_F(ProducersBarcodesTest, TheCheckWindowCollectsSelectsAndStoresIntoTheBook)
{
    // Invoices 1 to 3 carry digits only, while 4 and 5 have a '-' in a barcode of the same 13
    // characters, so all five are collected but only three are selected.
    for (int i = 1; i <= 5; ++i)
        invoice(i, QDate(2024, 3, i), QString::number(i), i <= 3 ? QStringLiteral("460000000010%1").arg(i)
                                                                 : QStringLiteral("46000-000010%1").arg(i),
                100, 10);
    auto* form = new TCheckBarcodesInInvoicesForm(nullptr, dm->UIBDB());
    std::unique_ptr<TCheckBarcodesInInvoicesForm> owned(form);
    form->ActionRefreshExecute();
    EXPECT_EQ(5, form->List()->RecordCount());
    form->ActionSelectDigitsExecute();
    // Each check of hints() expects just the latest message, so earlier ones must be gone by the
    // next call.
    EXPECT_EQ(QStringList{QStringLiteral("|Выделено 3 позицией")}, hints());
    form->show();
    PumpEvents(100);
    saveShot(form, "m51c-barcodes-check.png");
    // Only the list loses rows; then every remaining row is stored, and the list collected anew.
    form->ActionDeleteExecute();
    EXPECT_EQ(QStringList{QStringLiteral("|Удалено 3 позицией")}, hints());
    EXPECT_EQ(0, count(QStringLiteral("producers_barcodes")));
    int asked = 0;
    // Answers the modal question in the user's place with 1, the value of QDialog::Accepted. The
    // lambda refers to the local counter, so the previous answerer must be put back before the
    // test ends.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog*) {
        ++asked;
        return 1;
    });
    form->ActionStoreExecute();
    SetModalAnswerer(old);
    EXPECT_EQ(1, asked);
    EXPECT_EQ(2, count(QStringLiteral("producers_barcodes"), QStringLiteral("id_goods = 100 and id_producers = 10")));
    EXPECT_EQ(QStringList{QStringLiteral("|Операция завершена")}, hints());
    // The two stored barcodes are now in the book for the same goods and producer, so collecting
    // anew gives back only the three deleted from the list.
    EXPECT_EQ(3, form->List()->RecordCount());
}

TEST_F(ProducersBarcodesTest, SelectingDigitsOnlyAndDeletingWorkOnTheListAlone)
{
    TClientDataSet list;
    CreateBarcodesCheckList(&list);
    for (const char* b : {"4600000000017", "46000A0000017", "4600000000024", "46-0000000031", "4600000000048"})
        list.AppendRecord({QString::fromLatin1(b)});
    // The cursor is put on the second row to show that selecting, which has to visit the rows,
    // returns to where it was.
    list.SetRecNo(2);
    EXPECT_EQ(3, SelectDigitBarcodes(&list));
    EXPECT_EQ(3, SelectedBarcodesCount(&list));
    EXPECT_EQ(2, list.RecNo());
    // Inverting swaps the three digit-only rows for the two with a letter or a dash, which the
    // deletion then takes.
    InvertBarcodeSelections(&list);
    EXPECT_EQ(2, SelectedBarcodesCount(&list));
    EXPECT_EQ(2, DeleteSelectedBarcodes(&list));
    EXPECT_EQ((QStringList{QStringLiteral("4600000000017"), QStringLiteral("4600000000024"), QStringLiteral("4600000000048")}),
              barcodes(&list));
    // Nothing selected: the current row goes.
    SetAllBarcodeSelections(&list, 0);
    // Reading the barcodes left the cursor at the end, so a current row has to be set before a
    // deletion that falls back on it.
    list.First();
    EXPECT_EQ(1, DeleteSelectedBarcodes(&list));
    EXPECT_EQ(2, list.RecordCount());
    EXPECT_EQ(0, count(QStringLiteral("producers_barcodes")));

    TClientDataSet empty;
    CreateBarcodesCheckList(&empty);
    // With no rows there is no current row to fall back on either, and the result is 0 instead of
    // an error.
    EXPECT_EQ(0, DeleteSelectedBarcodes(&empty));
    EXPECT_EQ(0, SelectDigitBarcodes(&empty));
}

} // namespace
