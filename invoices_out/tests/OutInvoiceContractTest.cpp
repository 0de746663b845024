// The request-mark rules of outgoing invoices, the contract and account texts with the contract's
// default account, and the account picker's three answers.
#include "invoices_out/OutInvoiceContract.h"
#include "invoices_out/tests/OutInvoiceMdlpFixture.h"

#include "gui/kmComboEdit.h"
#include "testkit/ModalAnswers.h"

#include <QPushButton>
#include <QTableWidget>

namespace {

// InfoPreqRefusal compares the mark of the invoice window with that of the batch and returns the
// refusal text, or an empty one when the batch is accepted.
TEST(OutInvoiceInfoPreq, ThreeRulesInTheirOrder)
{
    // The texts end with a colon and a blank because the caller appends the goods' name.
    const QString n1 = QStringLiteral("Нельзя выбирать товар без метки \"Заявка\" в накладную с меткой \"Заявка\": ");
    const QString n2 = QStringLiteral("Нельзя в накладную с меткой \"Заявка\" выбирать товар с отличающейся пометкой \"Заявка\" : ");
    const QString n3 = QStringLiteral("Нельзя выбирать товар с меткой \"Заявка\" в обычную накладную: ");
    const struct
    {
        // In order: refuse unmarked goods in a marked invoice, refuse a differing mark, refuse
        // marked goods in an ordinary invoice. An empty batch mark does not count as differing, so
        // with the second flag alone 15 against an empty mark passes, and with the first flag on
        // too it gets the first text.
        TInfoPreqRules Rules;
        const char* Window;
        const char* Batch;
        QString Refusal;
    } cases[] = {
        // All off: everything accepted.
        {{false, false, false}, "15", "", {}},
        {{false, false, false}, "", "16", {}},
        {{false, false, false}, "15", "16", {}},
        // Different marks: 16 refused, 15 and unmarked accepted.
        {{false, true, false}, "15", "16", n2},
        {{false, true, false}, "15", "15", {}},
        {{false, true, false}, "15", "", {}},
        {{true, true, false}, "15", "", n1},
        // The window's mark is trimmed for the emptiness test, not for the comparison.
        {{true, false, false}, "  ", "", {}},
        {{false, true, false}, "15 ", "15", n2},
        {{false, false, true}, "", "16", n3},
        {{false, false, true}, " ", "16", n3},
        {{false, false, true}, "15", "16", {}},
        // The batch's mark is not trimmed: blanks count as a mark.
        {{true, false, false}, "15", " ", {}},
    };
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(InfoPreqRefusal(QString::fromUtf8(c.Window), QString::fromUtf8(c.Batch), c.Rules), c.Refusal) << "case " << n++;
}

// Replaces the two picking dialogs with preset ids, so the button handlers run without a window.
// The default 0 means that nothing was chosen.
class Picking : public TTalking<TOutInvoiceContracts>
{
public:
    using TTalking<TOutInvoiceContracts>::TTalking;
    qint64 PickContract(qint64, qint64) override { return ContractChoice; }
    qint64 PickAccount(qint64, qint64) override { return AccountChoice; }
    qint64 ContractChoice = 0, AccountChoice = 0;
};

class OutInvoiceContract : public OutCommandTest
{
protected:
    // The base SetUp comes first, since the inserts need its database. The rest follows the
    // references: organisation, city and bank, then the accounts, then the contract that points to
    // one of them.
    void SetUp() override
    {
        OutCommandTest::SetUp();
        org = Insert(QStringLiteral("insert into orgs (name) values ('Покупатель')"));
        const qint64 city = Insert(QStringLiteral("insert into cities (name) values ('Тверь')"));
        const qint64 bank = Insert(QStringLiteral("insert into banks (name, bik, corr_account, id_cities) values "
                                                  "('Банк', '044525225', '30101810400000000225', ?)"),
                                   {city});
        // This account has a comment and the next has none, which gives the two forms of the
        // account text: comment and number, or the number alone.
        main = Insert(QStringLiteral("insert into orgs_accounts (id_orgs, id_banks, account, comments) values (?, ?, '123', 'основной')"),
                      {org, bank});
        bare = Insert(QStringLiteral("insert into orgs_accounts (id_orgs, id_banks, account) values (?, ?, '456')"), {org, bank});
        contract = Insert(QStringLiteral("insert into out_orgs_contracts (id_orgs, number_doc, date_doc, comments, id_orgs_accounts) "
                                         "values (?, '15', '2024-02-01', 'поставка 2', ?)"),
                          {org, main});
    }
    qint64 org = 0, main = 0, bare = 0, contract = 0;
};

// The contract's own account is a default: it fills an empty choice but does not replace one made
// earlier.
TEST_F(OutInvoiceContract, ContractFillsAnEmptyAccountOnly)
{
    Picking c(dm);
    c.ContractChoice = contract;
    c.EditContractsButtonClick(org);
    // The prefix stops before the date, so the test does not depend on the date's format.
    EXPECT_TRUE(c.ContractsText.startsWith(QStringLiteral("15 (поставка 2) от ")));
    EXPECT_EQ(c.FID_ORGS_ACCOUNTS, main);
    EXPECT_EQ(c.AccountsText, QStringLiteral("основной : 123"));
    EXPECT_TRUE(c.Changed);
    // An account chosen before stays.
    Picking d(dm);
    d.FID_ORGS_ACCOUNTS = bare;
    d.ContractChoice = contract;
    d.EditContractsButtonClick(org);
    EXPECT_EQ(d.FID_ORGS_ACCOUNTS, bare);
    // The account id was set directly, so the text is brought up to date from it by this call.
    d.CheckShetAccounts();
    EXPECT_EQ(d.AccountsText, QStringLiteral("456"));
    // "Без выбора" empties both texts' sources; no counterparty refuses.
    d.AccountChoice = 0;
    d.EditOrgsAccountsButtonClick(org);
    EXPECT_EQ(d.AccountsText, QString());
    // Without a counterparty both handlers give the same notice, hence the list of two equal
    // entries.
    d.EditContractsButtonClick(0);
    d.EditOrgsAccountsButtonClick(0);
    EXPECT_EQ(d.Notices, QStringList(2, QStringLiteral("0|Не указан контрагент|")));
}

// The last argument decides whether a refusal is also shown; the result is false either way. The
// notice is the rule's text with the goods' name appended.
TEST_F(OutInvoiceContract, RefusedBatchNamesTheGoodsOnlyWithHints)
{
    Picking c(dm);
    c.Rules.BlockDifferentInfoPreq = true;
    EXPECT_FALSE(c.CheckInfoPreq(QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("Аспирин"), false));
    EXPECT_TRUE(c.Notices.isEmpty());
    EXPECT_FALSE(c.CheckInfoPreq(QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("Аспирин"), true));
    EXPECT_EQ(c.Notices, QStringList{QStringLiteral("0|Нельзя в накладную с меткой \"Заявка\" выбирать товар с отличающейся "
                                                    "пометкой \"Заявка\" : Аспирин|")});
    EXPECT_TRUE(c.CheckInfoPreq(QStringLiteral("15"), QStringLiteral("15"), QStringLiteral("Аспирин"), true));
}

// Drives the real dialog through its three buttons, starting from the account main each time.
TEST_F(OutInvoiceContract, AccountPickerAnswers)
{
    // Builds an answer for one dialog: it checks the grid, selects a row unless Row is -1, and
    // clicks the button with the given caption. It returns the result that the click left in the
    // form, so the form's own handlers are tested.
    const auto press = [](const char* Button, int Row) {
        return [Button, Row](QDialog* d) {
            auto* f = qobject_cast<TGetOrgAccountForm*>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            // The organisation is given by the caller and must not be changed in the picker.
            EXPECT_FALSE(f->EditOrg->isEnabled());
            EXPECT_EQ(f->GridSheta->item(0, 1)->text(), QStringLiteral("Банк"));
            EXPECT_EQ(f->GridSheta->item(0, 5)->text(), QStringLiteral("Тверь"));
            if (Row >= 0)
                f->GridSheta->selectRow(Row);
            for (QPushButton* b : f->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8(Button))
                    b->click();
            return f->result();
        };
    };
    // The answers are used in order, one for each GetOrgAccountID call below. Row 1 is the second
    // account, bare.
    TModalAnswers answers({press("Принять", 1), press("Без выбора", -1), press("Отмена", -1)});
    EXPECT_EQ(GetOrgAccountID(org, main, dm.FibDB()), bare);
    EXPECT_EQ(GetOrgAccountID(org, main, dm.FibDB()), 0);
    // Cancelling returns the account passed in, unlike the button before it, which returns 0.
    EXPECT_EQ(GetOrgAccountID(org, main, dm.FibDB()), main);
    // An organisation without accounts: "Принять" keeps the dialog open.
    TGetOrgAccountForm empty(dm.FibDB());
    // An id that has no accounts, so the grid stays empty.
    empty.SetOrg(contract + 1000);
    empty.BtnOkClick();
    // Accepting would have set the result to 1; 0 shows that the click did not close the dialog.
    EXPECT_EQ(empty.result(), 0);
}

} // namespace
