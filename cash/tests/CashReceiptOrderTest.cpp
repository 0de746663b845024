// The cash receipt order against a real database: a number with letters kept as text, a payer
// chosen from the book reloaded by its id and a typed one not stored, an outgoing invoice taken
// in without overwriting a typed basis, the document list, and the sum in words with kopecks as
// digits.
#include "cash/tests/CashFixture.h"

#include "cash/CashReceiptOrder.h"
#include "cash/CashReceiptOrderForm.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "testkit/ModalAnswers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Works on two levels: the plain functions that save, load and fill an order, and the window that
// picks an invoice through a dialog and saves. Orders land in in_payments and are read back both
// by raw query and by the loading function, so columns and reloaded values are checked apart. Each
// test starts with no payments and with invoice 202 in place, and dialogs are answered by code.
class CashReceiptOrderTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from in_payments");
        exec("insert into out_invoices (id, date_doc, id_storage, id_orgs, number_doc, number_fact, summary_price, "
             "summary_nds, name_org) values (202, '2026-12-14', 11, 23, '57', 'СФ-57', 1234.5, 112.23, 'ООО Ромашка')");
    }
    void TearDown() override
    {
        // A handler left in place could answer the dialogs of a later test, so it is taken out
        // before the base fixture is torn down.
        SetModalAnswerer({});
        CashTest::TearDown();
    }
};

TEST_F(CashReceiptOrderTest, OrdersStoreAndReloadAsTyped)
{
    struct TCase
    {
        const char* number;
        QVariant numberDoc;
    };
    // "15" gives number_doc a value, while "12А" and "0" leave it null. Just null or not null is
    // compared on the column; the text itself is checked through back.Number.
    const TCase cases[] = {{"12А", QVariant()}, {"15", QStringLiteral("15")}, {"0", QVariant()}};
    for (const TCase& c : cases) {
        TReceiptOrder o;
        o.DateDoc = QDate(2026, 12, 15);
        o.Number = QString::fromUtf8(c.number);
        o.OrgID = 23;
        o.StorageID = 0;
        o.StorageName = QStringLiteral("набрано руками");
        o.Summary = Currency::fromDouble(1500.5);
        o.Osnov = QStringLiteral("Выручка\nза день");
        const qint64 id = SaveReceiptOrder(dm.get(), o);
        const QVariant numberDoc = FIBQueryValue(QStringLiteral("select number_doc from in_payments where id = ?"), {id}, &db());
        EXPECT_EQ(numberDoc.isNull(), c.numberDoc.isNull()) << c.number;
        EXPECT_EQ(FIBQueryValue(QStringLiteral("select type_doc from in_payments where id = ?"), {id}, &db()).toInt(), 1);
        EXPECT_TRUE(FIBQueryValue(QStringLiteral("select nm_storage from in_payments where id = ?"), {id}, &db()).isNull());
        TReceiptOrder back;
        ASSERT_TRUE(LoadReceiptOrder(dm.get(), id, back));
        EXPECT_EQ(back.Number, QString::fromUtf8(c.number));
        EXPECT_EQ(back.OrgID, 23);
        // OrgName is not set on the order above, so this name has to be found through id 23.
        EXPECT_EQ(back.OrgName, QStringLiteral("Поставщик"));
        EXPECT_EQ(back.Summary, Currency::fromDouble(1500.5));
        EXPECT_EQ(back.Osnov, o.Osnov);
    }
    TReceiptOrder none;
    // An id with no row is reported by false, not by an exception.
    EXPECT_FALSE(LoadReceiptOrder(dm.get(), 999999, none));
}

TEST_F(CashReceiptOrderTest, AnInvoiceIsTakenInWithoutOverwritingATypedBasis)
{
    TReceiptOrderInvoice invoice;
    ASSERT_TRUE(ReadReceiptOrderInvoice(dm.get(), 202, invoice));
    TReceiptOrder empty, typed;
    typed.Osnov = QStringLiteral("Своё основание");
    // The two orders differ only in Osnov. The empty one gets a text built from both invoice
    // numbers, while the typed one keeps its own words but still takes the payer, storage and sum.
    ApplyInvoiceToReceiptOrder(invoice, empty);
    ApplyInvoiceToReceiptOrder(invoice, typed);
    EXPECT_EQ(empty.Osnov, QStringLiteral("Накладная N 57 от 14.12.2026\rСчет-фактура N СФ-57 от 14.12.2026"));
    EXPECT_EQ(typed.Osnov, QStringLiteral("Своё основание"));
    EXPECT_EQ(typed.OrgID, 23);
    EXPECT_EQ(typed.StorageID, 11);
    EXPECT_EQ(typed.ExtOrg, QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(typed.Summary, Currency::fromDouble(1234.5));
}

TEST_F(CashReceiptOrderTest, TheWindowChoosesAnInvoiceFromTheListAndSaves)
{
    TPrihOrdForm form;
    form.SetThisID(0);
    form.EditNomer->setText(QStringLiteral("7Б"));
    form.EditDATA->setDate(QDate(2026, 12, 15));
    form.Skladedit->setFocus();
    TModalAnswers answers({[](QDialog* d) {
        auto* list = qobject_cast<TGetDocForm*>(d);
        // The invoice is dated 14 December, so the period must start no later than that, and the
        // date is set before Open so that the list is read with it.
        list->MinDateEdit->setDate(QDate(2026, 12, 1));
        list->Open();
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Список расходных накладных"));
        EXPECT_EQ(list->CurrentID(), 202);
        return int(QDialog::Accepted);
    }});
    form.NomNaklEditButtonClick();
    EXPECT_EQ(form.FID_INVOICE, 202);
    EXPECT_EQ(form.NomNaklEdit->text(), QStringLiteral("57"));
    EXPECT_DOUBLE_EQ(form.EditSumma->value(), 1234.5);
    EXPECT_FALSE(form.LabSumStr->text().isEmpty());
    form.BtnSaveClick();
    // The window began with id 0, a new order; a nonzero id is the sign that saving gave it a row.
    ASSERT_NE(form.ThisID(), 0);
    EXPECT_EQ(form.EditNomer->text(), QStringLiteral("7Б"));
    EXPECT_EQ(form.DopAgent->text(), QStringLiteral("ООО Ромашка"));
    EXPECT_TRUE(form.EditOsnov->toPlainText().startsWith(QStringLiteral("Накладная N 57")));
}

TEST_F(CashReceiptOrderTest, KopecksAsDigitsFollowTheSetting)
{
    TModalAnswers answers({[](QDialog* d) {
        d->findChild<QCheckBox*>(QStringLiteral("CheckDigits"))->setChecked(true);
        return int(QDialog::Accepted);
    }});
    SetupSummText();
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("SummText"), QStringLiteral("Digits"), false));
    TPrihOrdForm form;
    // Nothing is recalculated by hand: changing the sum must itself refresh the words. Of 12.34,
    // the 34 kopecks stay as digits.
    form.EditSumma->setValue(12.34);
    EXPECT_TRUE(form.LabSumStr->text().contains(QStringLiteral("34 коп")));
}

} // namespace
