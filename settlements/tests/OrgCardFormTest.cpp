/*
 * Drives the counterparty card through its public buttons: the figures under the grid, which
 * buttons a row and the user's rights allow, refusals on opening, deleting a payment and paying an
 * invoice. Each test works on the same planted set of documents, and cards opened by the helper
 * are already showing counterparty 1. Actions that change data make the card reload
 * asynchronously, so a test waits for the refresh to end before it asks for the current row.
 * Results are checked both in the window and by direct queries to the database.
 */
#include "settlements/OrgCardForm.h"
#include "settlements/SettlementStatement.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/tests/SettlementsFixture.h"

#include "dbkit/kmIniUnitDB.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "settlements/PaymentDocForm.h"
#include "platform/dataset/Field.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QPointer>

namespace {

class OrgCardFormTest : public SettlementsWindowTest
{
protected:
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        plantEverySource();
    }
    // A card of counterparty 1 over its whole history, loaded.
    TMoneyOrgCardForm* openCard()
    {
        auto* card = new TMoneyOrgCardForm;
        // Registered before anything can fail, so TearDown deletes the card even when an assertion
        // leaves the test early.
        windows << card;
        SetSettlementComboID(card->EditORG, 1);
        // The empty start date is what makes the card cover the whole history.
        SetSettlementDate(card->EditMindate, {});
        card->resize(1100, 640);
        card->show();
        card->Open(0, -1, true);
        return card;
    }
    void TearDown() override
    {
        // Cards go before the base TearDown. The list holds QPointers, so a card that is already
        // gone reads as null and its delete does nothing.
        for (const QPointer<TMoneyOrgCardForm>& w : windows)
            delete w.data();
        SettlementsWindowTest::TearDown();
    }
    static bool locate(TMoneyOrgCardForm* Card, int Code, qint64 ID)
    {
        // The id alone does not name a row, since documents of different kinds have their own
        // numbering; the code has to match as well.
        return Card->Table()->Locate(QStringLiteral("TYPE_DOC;ID"), QVariantList{Code, ID});
    }
    static QString label(TMoneyOrgCardForm* Card, const char* Name)
    {
        // Name must be a key of Labels, because the result is dereferenced at once. Going through
        // Currency compares the figure as decimal text and not as a double.
        return Currency::fromDouble(Card->Labels.value(QString::fromLatin1(Name))->Value()).toString();
    }
    QList<QPointer<TMoneyOrgCardForm>> windows;
};

// The labels under the grid are the statement's own figures.
TEST_F(OrgCardFormTest, LabelsAreTheStatementsRows)
{
    TMoneyOrgCardForm* card = openCard();
    ASSERT_TRUE(card->Table()->Active());
    EXPECT_EQ(12, card->Table()->RecordCount());
    saveShot(card, "s55b-card.png");
    // The figures have to agree among themselves. Debit is 105 + 30 + 200 + 25 = 360, credit is 45
    // + 150 + 70 = 265, and the difference of 95 is both the summary and, from a zero opening
    // balance, the closing debit.
    const QList<std::pair<const char*, const char*>> expected = {
        {"LabDebet_Balance1", "0"},       {"LabKredit_Balance1", "0"},      {"LabDebet_Summary", "360"},
        {"LabKredit_Summary", "265"},     {"LabSummary", "95"},             {"LabDebet_invoices", "105"},
        {"LabKredit_invoices", "45"},     {"LabDebet_payments", "30"},      {"LabKredit_Payments", "150"},
        {"LabDebet_contracts", "200"},    {"LabKredit_contracts", "70"},    {"LabDebet_Service_Jobs", "25"},
        {"LabDebet_Balance2", "95"},      {"LabKredit_Balance2", "0"},      {"LabBalance2", "95"},
        {"LabDebetSummaryDeadline2", "210"}, {"LabKreditSummaryDeadline2", "0"},
        // closing debit 95 against the documents' unpaid 120 + 90 + 25
        {"LabDebetBadSummaryJoin", "-140"}, {"LabKreditBadSummaryJoin", "-110"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(QString::fromLatin1(value), label(card, name)) << name;
}

TEST_F(OrgCardFormTest, ButtonsFollowTheRowAndTheRights)
{
    // Expected buttons for one document code. payInvoiceRow stands for two of them, PayInvoice and
    // SeeDocs, which have to be on for the same rows.
    struct TRowCase
    {
        int code;
        qint64 id;
        bool payInvoiceRow, payDoc, seePays;
    };
    // Codes 550 and 650 are the ones where the document can be paid but its payments cannot be
    // viewed, so PayDoc and SeePays need separate columns.
    const QList<TRowCase> cases = {
        {0, 0, false, false, false},     {101, 20, true, false, false}, {200, 10, true, false, false},
        {300, 101, false, true, true},   {400, 201, false, true, true}, {500, 300, false, true, true},
        {550, 320, false, true, false},  {600, 400, false, true, true}, {650, 410, false, true, false},
        {700, 103, false, true, true},   {1, 0, false, false, false},
    };
    for (const TRowCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The rule depends on the code alone, so the whole table is checked without a window; the
        // card below then shows that its buttons apply it.
        const TOrgCardRowButtons b = OrgCardRowButtons(c.code);
        EXPECT_EQ(c.payInvoiceRow, b.PayInvoice);
        EXPECT_EQ(c.payInvoiceRow, b.SeeDocs);
        EXPECT_EQ(c.payDoc, b.PayDoc);
        EXPECT_EQ(c.seePays, b.SeePays);
    }
    TMoneyOrgCardForm* card = openCard();
    ASSERT_TRUE(locate(card, 300, 101));
    EXPECT_TRUE(card->SpeedButtonDoNakl->isEnabled());
    ASSERT_TRUE(locate(card, 200, 10));
    EXPECT_FALSE(card->SpeedButtonDoNakl->isEnabled());
    EXPECT_TRUE(card->SpButtonDel->isEnabled());

    // Without the right for payments the editing buttons stay off after a load too.
    user->Refused = {QStringLiteral("MONEYS:PAY")};
    // A new card, so that its whole opening and load run with the right already refused.
    TMoneyOrgCardForm* limited = openCard();
    ASSERT_TRUE(limited->Table()->Active());
    // The same row had SpeedButtonDoNakl enabled on the first card, so only the missing right can
    // turn it off here.
    ASSERT_TRUE(locate(limited, 300, 101));
    for (QAction* a : {limited->SpButtonAddKredit, limited->SpButtonAddDebet, limited->SpeedButtonDoNakl,
                       limited->SpButtonDel, limited->SpButtonDo})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(limited->SpButtonPrint->isEnabled());
}

// The two refusals differ: a missing counterparty gives a notice and Open returns, a missing right
// throws. In both cases the table stays closed.
TEST_F(OrgCardFormTest, OpeningWithoutCounterpartyOrRight)
{
    auto* card = new TMoneyOrgCardForm;
    windows << card;
    card->Open(0, -1, true);
    EXPECT_EQ((QStringList{QStringLiteral("Внимание|Необходимо указать контрагента, чья карточка в данный момент должна быть открыта")}),
              notices());
    EXPECT_FALSE(card->Table()->Active());

    user->Refused = {QStringLiteral("MONEYS:CARD")};
    auto* refused = new TMoneyOrgCardForm;
    windows << refused;
    // The counterparty is set this time, so the missing one cannot be what stops Open.
    SetSettlementComboID(refused->EditORG, 1);
    try {
        refused->Open(0, -1, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Невозможен просмотр картотеки контрагента для данной группы пользователей"), e.message());
    }
    EXPECT_FALSE(refused->Table()->Active());
}

// Deleting a payment: only payments, never one older than the edit limit, and the card comes
// back on the row before it.
TEST_F(OrgCardFormTest, DeleteChecksTheEditLimitFirst)
{
    TMoneyOrgCardForm* card = openCard();
    ASSERT_TRUE(locate(card, 300, 101));
    card->SpButtonDelClick();
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Удалить можно только документы оплаты")));
    // Clears the notice about the wrong kind of document, so that the count of one further down
    // belongs to the edit limit alone.
    CloseHints();

    TFbDBIniFile ini(dm->FibDB(), QStringLiteral("INI"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("mindatedocsedit"), day(10).toString(QStringLiteral("dd.MM.yyyy")));
    ASSERT_TRUE(locate(card, 200, 10));
    {
        // An answer is ready, yet no question may be asked: the limit is checked before the
        // confirmation, and payment 10 is still there afterwards.
        TScriptedQuestions answers({1});
        card->SpButtonDelClick();
        EXPECT_EQ(0, answers.Asked().size());
    }
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from in_payments where id = 10")).toInt());
    EXPECT_EQ(1, notices().size());
    CloseHints();

    ASSERT_TRUE(locate(card, 200, 11));
    {
        TScriptedQuestions answers({1});
        card->SpButtonDelClick();
        EXPECT_EQ(1, answers.Asked().size());
    }
    // The delete starts a reload; the current code and id mean something only once it has ended.
    WaitForSettlementsLoad(card, [card] { return card->InRefresh(); });
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from in_payments where id = 11")).toInt());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from in_payment_joins where id_in_payments = 11")).toInt());
    EXPECT_EQ(700, card->CurrentCode());
    EXPECT_EQ(103, card->CurrentID());
}

// "Опл.док." on a client invoice: the incoming editor for its goods with the unpaid part; accepting
// is refused there unless automatic linking is off, which saves the payment without links.
TEST_F(OrgCardFormTest, PayingAnInvoiceOpensTheEditorForItsGoods)
{
    TMoneyOrgCardForm* card = openCard();
    ASSERT_TRUE(locate(card, 500, 300));
    QStringList seen;
    // The answers are used in order, one for each showing of the dialog. The first accepts the
    // form as it was filled in and is refused, so the dialog returns; the second switches
    // automatic linking off and the save goes through.
    TModalAnswers answers({
        [&](QDialog* d) {
            auto* f = static_cast<TEditPayForm*>(d);
            seen << QString::number(f->ThisTypeDOc) << QString::number(f->ThisDoc) << f->EditSumma->text();
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            static_cast<TEditPayForm*>(d)->CheckNotAuto->setChecked(true);
            return int(QDialog::Accepted);
        },
    });
    card->SpeedButtonDoNaklClick();
    EXPECT_EQ((QStringList{"1", "300", "90.00"}), seen);
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка|Привязка к товарам накладных пока в разработке.")))
        << notices().join(u'\n').toStdString();
    // Without a matching payment max(id) is null, which converts to 0 and fails the assertion
    // below.
    const qint64 id = value(QStringLiteral("select max(id) from in_payments where summary = 90")).toLongLong();
    ASSERT_NE(0, id);
    EXPECT_TRUE(links(true, id).isEmpty());
    WaitForSettlementsLoad(card, [card] { return card->InRefresh(); });
    EXPECT_EQ(500, card->CurrentCode());
}

} // namespace
