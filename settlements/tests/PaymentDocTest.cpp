/*
 * Checks how payments are validated, saved, read back and deleted, first through the plain
 * functions and then through the editor dialogs. Two contracts of counterparty 1, for 60 and 70,
 * are the documents that incoming payments get linked to. Saving writes the payment and its links
 * as one unit, so a refused link must also undo the payment. Incoming and outgoing payments are
 * stored in separate tables, and several tests run once for each kind.
 */
#include "settlements/PaymentDocForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SummaryJoin.h"
#include "settlements/tests/SettlementsFixture.h"

#include "gui/kmComboEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {

class PaymentDocTest : public SettlementsWindowTest
{
protected:
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        contract(true, 101, 1, day(1), "60");
        contract(true, 102, 1, day(2), "70");
    }
    // An ID of 0 asks for a new payment, any other updates that one. The counterparty is the owner
    // of both contracts, so automatic linking has something to find.
    static TPaymentValues values(qint64 ID, const char* Summary, bool WithoutJoins = false)
    {
        TPaymentValues v;
        v.ID = ID;
        v.DateDoc = day(5);
        v.Summary = money(Summary).value<Currency>();
        v.IDOrgs = 1;
        v.WithoutJoins = WithoutJoins;
        return v;
    }
};

TEST_F(PaymentDocTest, InputIsCheckedInOrder)
{
    // Starts with nothing set and fills one field at a time, so each message shows which check
    // comes next: amount, counterparty, date.
    TPaymentValues v;
    EXPECT_EQ(QStringLiteral("Необходимо указать сумму"), PaymentInputError(v));
    v.Summary = Currency::fromInt(5);
    EXPECT_EQ(QStringLiteral("Необходимо указать клиента"), PaymentInputError(v));
    v.IDOrgs = 1;
    EXPECT_EQ(QStringLiteral("Необходимо указать дату"), PaymentInputError(v));
    v.DateDoc = day(1);
    EXPECT_EQ(QString(), PaymentInputError(v));
    // raw() counts ten-thousandths, so 1234.5 gives 12345000 and 0.0001 gives 1. A space between
    // thousands and a decimal comma are accepted, and empty text is zero, not an error.
    for (const auto& [text, raw] : QList<std::pair<const char*, qint64>>{
             {"1 234,5", 12345000}, {"0.0001", 1}, {"-7", -70000}, {"", 0}})
        EXPECT_EQ(raw, ParseMoneyText(QString::fromUtf8(text)).value().raw()) << text;
    // A fifth decimal does not fit the four that are kept; it is refused instead of rounded.
    EXPECT_FALSE(ParseMoneyText(QStringLiteral("1.23456")));
    EXPECT_FALSE(ParseMoneyText(QStringLiteral("abc")));
}

// The links that go with the save of an incoming payment, one case each.
TEST_F(PaymentDocTest, SavingAnIncomingPaymentWritesItsLinksInTheSameTransaction)
{
    // Contract 101 is filled first with its whole 60, and the remaining 40 of the 100 goes to 102,
    // which could take 70.
    const qint64 id = SaveInPayment(&db(), values(0, "100"), {});
    EXPECT_EQ((QStringList{"101:60", "102:40"}), links(true, id));

    // Without joins: every link goes and the mark is kept.
    EXPECT_EQ(id, SaveInPayment(&db(), values(id, "100", true), {}));
    EXPECT_TRUE(links(true, id).isEmpty());
    EXPECT_EQ(1, value(QStringLiteral("select is_without_joins from in_payments where id = ?"), {id}).toInt());

    // For one document: its links total the amount.
    TInPaymentLinking forDoc;
    // Type 2 is a contract. Naming 102 sends the whole 25 there, although 101 comes first in
    // automatic linking and has no links left.
    forDoc.TypeDoc = 2;
    forDoc.DocID = 102;
    EXPECT_EQ(id, SaveInPayment(&db(), values(id, "25"), forDoc));
    EXPECT_EQ((QStringList{"102:25"}), links(true, id));

    // Not automatic: the links stay.
    TInPaymentLinking notAuto;
    notAuto.NotAuto = true;
    // The amount grows from 25 to 90 while the link stays at 25, so 65 of the payment is left
    // unlinked.
    SaveInPayment(&db(), values(id, "90"), notAuto);
    EXPECT_EQ((QStringList{"102:25"}), links(true, id));
}

// Goods of an invoice cannot be linked yet: the refusal rolls the header back too.
TEST_F(PaymentDocTest, RefusedLinkingLeavesNoHeader)
{
    TInPaymentLinking goods;
    goods.TypeDoc = 1;
    goods.DocID = 301;
    try {
        SaveInPayment(&db(), values(0, "100"), goods);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Привязка к товарам накладных пока в разработке."), e.message());
    }
    // SetUp plants only contracts, so any row here would be the header of the refused payment.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from in_payments")).toInt());
}

// What a save wrote reads back the same, for either kind; an unknown id reads nothing.
TEST_F(PaymentDocTest, AStoredPaymentReadsBackAsSaved)
{
    for (const bool payIn : {false, true}) {
        TPaymentValues v = values(0, "123.45", true);
        v.TypeDoc = 2;
        v.NumberDoc = QStringLiteral("П-7");
        v.Comments = QStringLiteral("аванс");
        // The id given by the save goes back into v, which is then compared with what was read.
        v.ID = payIn ? SaveInPayment(&db(), v, {}) : SaveOutPayment(&db(), v);
        const std::optional<TPaymentValues> read = ReadPayment(&db(), payIn, v.ID);
        ASSERT_TRUE(read) << payIn;
        EXPECT_EQ(v.ID, read->ID);
        EXPECT_EQ(2, read->TypeDoc);
        EXPECT_EQ(v.DateDoc, read->DateDoc);
        EXPECT_EQ(QStringLiteral("П-7"), read->NumberDoc);
        EXPECT_EQ(v.Summary, read->Summary);
        EXPECT_EQ(1, read->IDOrgs);
        EXPECT_EQ(0, read->IDStorage);
        EXPECT_EQ(QStringLiteral("аванс"), read->Comments);
        EXPECT_TRUE(read->WithoutJoins);
        EXPECT_FALSE(ReadPayment(&db(), payIn, v.ID + 1000)) << payIn;
    }
}

// A delete takes the payment of its kind with its links; the other kind's payment stays.
TEST_F(PaymentDocTest, DeletingAPaymentTakesItsLinksAndOnlyItsKind)
{
    for (const bool payIn : {false, true}) {
        // Both kinds exist before the delete, so a delete from the wrong table would show in the
        // counts.
        const qint64 in = SaveInPayment(&db(), values(0, "100"), {});
        const qint64 out = SaveOutPayment(&db(), values(0, "50"));
        DeletePayment(&db(), payIn, payIn ? in : out);
        // The table name is put into the text because SQL cannot take it as a parameter; the id is
        // bound.
        const auto count = [](const char* Table, qint64 ID) {
            return value(QStringLiteral("select count(*) from %1 where id = ?").arg(QLatin1String(Table)), {ID}).toInt();
        };
        EXPECT_EQ(payIn ? 0 : 1, count("in_payments", in)) << payIn;
        EXPECT_EQ(payIn ? 1 : 0, count("out_payments", out)) << payIn;
        // The links are gone only when the incoming payment was the one deleted. In the other
        // round they have to survive.
        EXPECT_EQ(payIn, links(true, in).isEmpty()) << payIn;
        // Removes the payment that outlived this round, so the next one starts without it.
        exec(QStringLiteral("delete from in_payments"));
        exec(QStringLiteral("delete from out_payments"));
    }
}

TEST_F(PaymentDocTest, EditorsFromTheDialogUp)
{
    // This has to be a named local: a temporary would be destroyed at the end of the statement,
    // before the editors run.
    const TScopedSetting<TFbDatabase*> joinDb{SetSummaryJoinDatabase, dm->FibDB()};
    // The incoming editor for a client: a refused empty amount brings the dialog back, then it saves.
    QStringList seen;
    // One queue serves both editors: the first two answers go to the incoming one, the third to
    // the outgoing one. Each showing of a dialog uses up one answer, so the order of the calls
    // below matters.
    TModalAnswers answers({
        [&](QDialog* d) {
            auto* f = static_cast<TEditPayForm*>(d);
            seen << f->windowTitle() << QString::number(f->EditOrg->isEnabled());
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            auto* f = static_cast<TEditPayForm*>(d);
            f->EditSumma->setText(QStringLiteral("100"));
            f->EditDate->setDate(day(5));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            auto* f = static_cast<TEditPayForm*>(d);
            seen << f->windowTitle() << f->EditSumma->text() << QString::number(f->EditType_Doc->count());
            // Rejecting makes EditOutPayment return 0, its result when nothing was saved.
            return int(QDialog::Rejected);
        },
    });
    const qint64 id = EditInPayment(*dm, 1, 0);
    ASSERT_NE(0, id);
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Необходимо указать сумму")));
    EXPECT_EQ((QStringList{"101:60", "102:40"}), links(true, id));
    EXPECT_EQ(id, value(QStringLiteral("select id from in_payments where id_orgs = 1")).toLongLong());
    // The outgoing editor takes neither the document nor the amount.
    EXPECT_EQ(0, EditOutPayment(*dm, 1, 0, 2, 201, Currency::fromInt(70)));
    // The "0" says that the counterparty cannot be changed when the caller has given it. The empty
    // string is the amount in the outgoing editor, which ignores the 70 passed to it, and "2" is
    // its number of document types.
    EXPECT_EQ((QStringList{QStringLiteral("Получение средств"), QStringLiteral("0"), QStringLiteral("Выплата средств"),
                           QString(), QStringLiteral("2")}),
              seen);
}

} // namespace
