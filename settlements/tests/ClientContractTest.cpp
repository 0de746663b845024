/*
 * Exercises the client (Out) and supplier (In) sides of contract handling against a test database,
 * first through CheckContractValues, SaveContract and ReadContract, then through the two editor
 * forms and the modal EditContractIn. A test fills a TContractValues or the form's widgets, saves,
 * and checks the outcome mostly by querying the tables. The id ties the steps together: a save
 * without one inserts a contract, and the id it yields makes the next save change that row. The
 * tests lean on rows present beforehand, such as organisations 101 and 103, manager 90 and
 * contract type 501.
 */
#include "settlements/ClientContract.h"
#include "settlements/ClientContractEditor.h"
#include "settlements/SupplierContractEditor.h"
#include "dbkit/kmIniUnitDB.h"
#include "shell/MyDBIniUnit.h"
#include "settlements/tests/ContractsFixture.h"

#include "gui/kmComboEdit.h"
#include "invoices_out/OutInvoiceContract.h"
#include "testkit/ModalAnswers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

using ClientContractTest = ContractsTest;

// A valid client contract for the tests to vary. The blanks around the number and the comment
// reveal which fields a save trims, and the fields left unassigned reveal which columns become
// null.
TContractValues clientContract()
{
    TContractValues v;
    v.idOrgs = 101;
    v.dateDoc = QDate(2026, 3, 2);
    v.numberDoc = QStringLiteral(" 7/А  ");
    v.comments = QStringLiteral("  абонемент  ");
    // Raw Currency units are ten-thousandths: 30000000 / 10000 = 3000, the amount compared below
    // as Currency::fromInt(3000).
    v.summary = Currency::fromRaw(30000000);
    return v;
}

TEST_F(ClientContractTest, SaveRulesOfBothSides)
{
    const QString both = QStringLiteral("В целях избежания путаницы разрешено указывать либо дату окончания договора, "
                                        "либо срок действия договора в днях, но не одновременно оба параметра");
    // An empty refusal means the values pass. A daysEnd of 0 counts as no term, so on the client
    // side an end date of 1 April is accepted with 0 days and refused with 30.
    const struct {
        TContractSide side;
        qint64 org;
        QDate date, end;
        int days;
        QString refusal;
    } cases[] = {
        {TContractSide::Out, 0, QDate(2026, 3, 2), {}, 0, QStringLiteral("Необходимо указать покупателя/клиента")},
        {TContractSide::In, 0, QDate(2026, 3, 2), {}, 0, QStringLiteral("Необходимо указать поставщика")},
        {TContractSide::Out, 101, {}, {}, 0, QStringLiteral("Необходимо указать дату договора")},
        {TContractSide::Out, 101, QDate(2026, 3, 2), QDate(2026, 4, 1), 30, both},
        {TContractSide::Out, 101, QDate(2026, 3, 2), QDate(2026, 4, 1), 0, QString()},
        {TContractSide::Out, 101, QDate(2026, 3, 2), {}, 30, QString()},
        // A supplier contract may state both.
        {TContractSide::In, 103, QDate(2026, 3, 2), QDate(2026, 4, 1), 30, QString()},
    };
    for (const auto& c : cases) {
        TContractValues v;
        v.idOrgs = c.org;
        v.dateDoc = c.date;
        v.dateEnd = c.end;
        v.daysEnd = c.days;
        EXPECT_EQ(CheckContractValues(c.side, v), c.refusal) << c.org << ' ' << c.days;
    }
}

TEST_F(ClientContractTest, ValuesAreStoredAsTheEditorGivesThem)
{
    TContractValues v = clientContract();
    v.mdlpContractType = 8;
    v.timeStart = QTime(8, 30);
    const qint64 out = SaveContract(&db(), TContractSide::Out, v);
    // Fields that were never assigned must arrive as null, not as 0 or midnight: here discount,
    // mdlp_source_type and time_end.
    EXPECT_EQ(values(QStringLiteral("select number_doc, comments, discount, mdlp_contract_type, mdlp_source_type, "
                                    "time_start, time_end, summary from out_orgs_contracts where id = ?"),
                     {out}),
              (QVariantList{QStringLiteral("7/А"), QStringLiteral("абонемент"), VarNull(), 8, VarNull(),
                            QTime(8, 30), VarNull(), QVariant::fromValue(Currency::fromInt(3000))}));
    // A typed 0 discount stays 0; the id is kept, so the row is changed, not added.
    v.id = out;
    // Assigning a zero Currency differs from leaving the field unassigned, which gave null above.
    // A save that tested for zero instead of absence would lose the typed 0.
    v.discount = Currency();
    EXPECT_EQ(SaveContract(&db(), TContractSide::Out, v), out);
    EXPECT_EQ(value(QStringLiteral("select discount from out_orgs_contracts where id = ?"), {out}),
              QVariant::fromValue(Currency()));
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts")), 1);

    // A supplier's number keeps its blanks; a bonus of 0 is null.
    TContractValues in = clientContract();
    in.idOrgs = 103;
    in.dateEnd = QDate(2026, 12, 31);
    // An end date together with a term is the pair the client side refuses. Here both must reach
    // the row: the term is checked by the query, the end date by ReadContract.
    in.daysEnd = 300;
    const qint64 supplier = SaveContract(&db(), TContractSide::In, in);
    EXPECT_EQ(values(QStringLiteral("select number_doc, comments, bonus_percent, days_end from in_orgs_contracts "
                                    "where id = ?"),
                     {supplier}),
              (QVariantList{QStringLiteral(" 7/А  "), QStringLiteral("абонемент"), VarNull(), 300}));
    const auto read = ReadContract(&db(), TContractSide::In, supplier);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dateEnd, QDate(2026, 12, 31));
}

// Type 501 carries three service lines. The insert copies them to the contract, and a later save
// under the same id must not copy them again, or the count would be 6 instead of 3.
TEST_F(ClientContractTest, TypeServiceLinesAreCopiedOnceWithTheRow)
{
    TContractValues v = clientContract();
    v.idContractType = 501;
    const qint64 id = SaveContract(&db(), TContractSide::Out, v);
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec_sj where id_out_orgs_contracts = ?"), {id}), 3);
    // The sum, 15, catches lines copied with a wrong quantity, which the row count alone would
    // miss.
    EXPECT_EQ(count(QStringLiteral("select sum(quantity) from out_orgs_spec_sj where id_out_orgs_contracts = ?"), {id}),
              4 + 5 + 6);
    v.id = id;
    v.summary = Currency::fromInt(2500);
    SaveContract(&db(), TContractSide::Out, v);
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec_sj where id_out_orgs_contracts = ?"), {id}), 3);
}

// The contract row and its service lines must stand or fall together. The save is broken at its
// last line, both tables are checked to be empty, and the same form is then used again to show
// that it can still save.
TEST_F(ClientContractTest, FailureAfterTheRowLeavesNoContract)
{
    // The third service line is refused: the contract and the two lines before it go back.
    exec(QStringLiteral("create exception e_contract_test 'отказ'"));
    exec(QStringLiteral("create trigger t_contract_test for out_orgs_spec_sj before insert as begin if "
                        "(new.quantity = 6) then exception e_contract_test; end"));
    TEditContractOutForm form(*dm);
    form.Prepare(true, 0, 101);
    SetContractComboID(form.EditContractType, 501);
    EXPECT_FALSE(form.TrySave());
    // The form must not keep the id of the row that was rolled back: with an id set, the retry
    // below would try to change a contract that does not exist instead of inserting one.
    EXPECT_EQ(form.ID(), 0);
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Ошибка|")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec_sj")), 0);
    // The trigger goes first because Firebird refuses to drop an exception that a trigger still
    // uses.
    exec(QStringLiteral("drop trigger t_contract_test"));
    exec(QStringLiteral("drop exception e_contract_test"));
    // The OK after the failure writes one contract with its three lines, and a further OK changes it.
    EXPECT_TRUE(form.TrySave());
    EXPECT_TRUE(form.TrySave());
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec_sj")), 3);
}

// Checks the stored procedure that yields a contract's last day. An explicit end date comes back
// as it is, a term is counted from the start and lengthened by the freeze days, and with neither
// the last day is null.
TEST_F(ClientContractTest, EstimatedEndFollowsTermAndFreezes)
{
    const qint64 byEnd = contract(101, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 1, 31));
    const qint64 byTerm = contract(101, QDate(2026, 1, 1), QDate(2026, 1, 10), {}, 30);
    const qint64 noEnd = contract(101, QDate(2026, 1, 1), QDate(2026, 1, 10));
    // The first freeze, 5 to 9 January, lies before the start on 10 January and still counts, so
    // the totals are 5 + 3 = 8 days in 2 freezes.
    for (const auto& [date, days] : {std::pair{QDate(2026, 1, 5), 5}, std::pair{QDate(2026, 1, 20), 3}})
        exec(QStringLiteral("insert into out_orgs_contracts_sleep (id_out_orgs_contracts, date_start, days) values (?, ?, ?)"),
             {byTerm, date, days});
    // For byTerm the start day is the first of the 30 days: 10 January + 29 = 8 February, and the
    // 8 freeze days move that to 16 February.
    const struct {
        qint64 id;
        QVariantList expected;  // days, count, last day
    } cases[] = {
        {byEnd, {0, 0, QDate(2026, 1, 31)}},
        {byTerm, {8, 2, QDate(2026, 2, 8).addDays(8)}},
        {noEnd, {0, 0, VarNull()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(values(QStringLiteral("select d.result_days_sleep, d.result_count_sleep, d.result_last_dt from "
                                        "out_orgs_contracts a left join get_out_orgs_contracts_last_dt(a.id,true,"
                                        "a.date_start,a.date_end,a.days_end) d on 1=1 where a.id = ?"),
                         {c.id}),
                  c.expected)
            << c.id;
    // Freezes and payment links go with their contract.
    exec(QStringLiteral("insert into in_payment_joins (id_out_orgs_contracts, summary) values (?, 10)"), {byTerm});
    // Only the contract is deleted, so clearing the dependent rows is left to the database. Whole
    // tables can be counted because no other contract here has a freeze or a payment link.
    exec(QStringLiteral("delete from out_orgs_contracts where id = ?"), {byTerm});
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts_sleep")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from in_payment_joins")), 0);
}

TEST_F(ClientContractTest, EditorTakesTypeDefaultsOnlyForANewChoice)
{
    TEditContractOutForm form(*dm);
    form.Prepare(true, 0, 0);
    SetContractComboID(form.EditOrg, 101);  // chosen: its manager comes with it
    EXPECT_EQ(ContractComboID(form.EditManager), 90);
    // Choosing the type fills the term, amount, visitor count and start time. It brings no end
    // time, so that box must stay unticked.
    SetContractComboID(form.EditContractType, 501);
    EXPECT_EQ(form.EditDaysEnd->text(), QStringLiteral("30"));
    EXPECT_EQ(form.EditSummary->text(), QStringLiteral("3000.00"));
    EXPECT_EQ(form.EditVisitorsCount->text(), QStringLiteral("12"));
    EXPECT_TRUE(form.CheckStartTime->isChecked());
    EXPECT_EQ(form.EditStartTime->time(), QTime(8, 0));
    EXPECT_FALSE(form.CheckEndTime->isChecked());
    form.BtnAddNum->click();
    EXPECT_FALSE(form.EditNumberDoc->text().isEmpty()) << notices().join(u'\n').toStdString();
    form.Button1->click();
    EXPECT_EQ(ContractDate(form.EditDateStart), ContractDate(form.EditDateDoc));
    ASSERT_TRUE(form.TrySave());
    const qint64 id = form.ID();
    EXPECT_EQ(values(QStringLiteral("select id_manager, id_out_orgs_contract_types, days_end from out_orgs_contracts "
                                    "where id = ?"),
                     {id}),
              (QVariantList{90, 501, 30}));
    // A stored contract keeps its own values when its type is shown.
    exec(QStringLiteral("update out_orgs_contracts set days_end = 45, summary = 100 where id = ?"), {id});
    TEditContractOutForm stored(*dm);
    stored.Prepare(false, id, 101);
    // 45 and 100 differ from the type's 30 and 3000, so defaults applied while loading would show
    // up here.
    EXPECT_EQ(stored.EditDaysEnd->text(), QStringLiteral("45"));
    EXPECT_EQ(stored.EditSummary->text(), QStringLiteral("100.00"));
    EXPECT_FALSE(stored.EditOrg->isEnabled());
    // Both an end and a term: refused, nothing more written.
    SetContractDate(stored.EditDateEnd, QDate(2026, 5, 1));
    // The stored term of 45 days is still in the form, so the end date just set completes the
    // refused pair.
    EXPECT_FALSE(stored.TrySave());
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts")), 1);
}

} // namespace

namespace {

TEST_F(ClientContractTest, EditorPlansContactsAfterTheSaveAndFollowsThePayDeadlineSetting)
{
    {
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.SetOutOrgsContractsDefaultDaysPayDeadline(10);
        shared.SetAddContactDogDay5(true);
    }
    TEditContractOutForm form(*dm);
    form.Prepare(true, 0, 0);
    SetContractComboID(form.EditOrg, 101);
    SetContractDate(form.EditDateDoc, QDate(2026, 4, 1));
    // The deadline follows the document date by the configured number of days: 1 April + 10 = 11
    // April.
    EXPECT_EQ(ContractDate(form.EditPayDeadline), QDate(2026, 4, 11));
    SetContractDate(form.EditDateStart, QDate(2026, 4, 2));
    ASSERT_TRUE(form.TrySave());
    // The contact falls 5 days after the start, 2 April + 5 = 7 April. Manager 90 was never typed
    // in: he came with organisation 101.
    EXPECT_EQ(values(QStringLiteral("select code, date_doc, id_manager from contacts where id_out_orgs_contracts = ?"),
                     {form.ID()}),
              (QVariantList{QStringLiteral("DATESTART5"), QDate(2026, 4, 7), 90}));
    // A second OK changes the same contract and adds no contact.
    ASSERT_TRUE(form.TrySave());
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts")), 1);
    {
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.SetOutOrgsContractsDefaultDaysPayDeadline(-1);
    }
    // With -1 the deadline stops following the document date and keeps its old value. The form was
    // opened before the setting changed, so the setting has to be looked up when the date changes,
    // not remembered from Prepare.
    SetContractDate(form.EditDateDoc, QDate(2026, 5, 1));
    EXPECT_EQ(ContractDate(form.EditPayDeadline), QDate(2026, 4, 11));
    // A contract dated before the edit limit opens with "Принять" disabled.
    TFbDBIniFile(dm->FibDB(), QStringLiteral("INI"))
        .WriteString(QStringLiteral("common"), QStringLiteral("mindatedocsedit"), QStringLiteral("01.06.2026"));
    TEditContractOutForm old(*dm);
    old.Prepare(false, form.ID(), 101);
    // The stored document date is still 1 April, since the move to 1 May was never saved, and it
    // lies before the limit of 1 June.
    EXPECT_FALSE(old.BtnOk->isEnabled());
}

// The picker can end in two ways that change the field: Accepted takes the located account and
// mrNo clears it. The queued answers serve the two clicks in that order.
TEST_F(ClientContractTest, EditorChoosesTheDefaultAccountInTheAccountsPicker)
{
    FibExecSQL(QStringLiteral("insert into orgs_accounts (id, id_orgs, account, comments) values (61, 101, '123', 'основной')"), {},
               &db());
    FibExecSQL(QStringLiteral("insert into orgs_accounts (id, id_orgs, account) values (62, 101, '456')"), {}, &db());
    TEditContractOutForm form(*dm);
    form.Prepare(true, 0, 0);
    SetContractComboID(form.EditOrg, 101);
    auto* choose = form.EditShetAccounts->parentWidget()->findChild<QPushButton*>();
    ASSERT_NE(choose, nullptr);
    TModalAnswers answers({[](QDialog* d) {
                               auto* picker = qobject_cast<TGetOrgAccountForm*>(d);
                               // The ASSERT macros of gtest need a function returning void, so a
                               // wrong dialog is reported by EXPECT and an early return. Returning
                               // Rejected still ends the modal call.
                               EXPECT_NE(picker, nullptr);
                               if (!picker)
                                   return int(QDialog::Rejected);
                               EXPECT_EQ(picker->windowTitle(), QStringLiteral("Счета организации"));
                               picker->Locate(61);
                               return int(QDialog::Accepted);
                           },
                           [](QDialog*) { return int(TGetOrgAccountForm::mrNo); }});
    choose->click();
    EXPECT_EQ(form.EditShetAccounts->text(), QStringLiteral("основной : 123"));
    choose->click();
    EXPECT_TRUE(form.EditShetAccounts->text().isEmpty());
}

// The lambda plays the user inside the modal call. EditContractIn returns the new id after an
// accepted save and 0 after a cancel, even when the contract shown already exists.
TEST_F(ClientContractTest, SupplierEditorSavesWhatItShows)
{
    qint64 saved = 0;
    {
        // This queue has its own scope so that it is gone before the second one is set up.
        TModalAnswers answers({[](QDialog* d) {
            auto* f = qobject_cast<TEditContractInForm*>(d);
            f->EditNumberDoc->setText(QStringLiteral("П-1 "));
            SetContractDate(f->EditDateEnd, QDate(2026, 12, 31));
            f->EditDaysEnd->setText(QStringLiteral("30"));
            f->EditBonusPercent->setText(QStringLiteral("2,5"));
            f->EditMDLP_SOURCE_TYPE->setCurrentIndex(2);
            return int(QDialog::Accepted);
        }});
        saved = EditContractIn(*dm, false, 0, 103);
    }
    ASSERT_NE(saved, 0);
    // The comma in "2,5" is read as the decimal separator, giving 25000 raw units, or 2.5. On
    // reopening, the field shows the same value with a point and two decimals.
    EXPECT_EQ(values(QStringLiteral("select id_orgs, number_doc, days_end, bonus_percent, mdlp_source_type from "
                                    "in_orgs_contracts where id = ?"),
                     {saved}),
              (QVariantList{103, QStringLiteral("П-1 "), 30, QVariant::fromValue(Currency::fromRaw(25000)), 2}));
    // Shown again as stored; cancelling writes nothing.
    TModalAnswers answers({[](QDialog* d) {
        auto* f = qobject_cast<TEditContractInForm*>(d);
        EXPECT_EQ(f->EditBonusPercent->text(), QStringLiteral("2.50"));
        EXPECT_FALSE(f->EditOrg->isEnabled());
        return int(QDialog::Rejected);
    }});
    EXPECT_EQ(EditContractIn(*dm, false, saved, 103), 0);
}

} // namespace
