/*
 * Runs the editor of contract types in both directions: values typed in the form are inserted and
 * the stored row compared, then a row is read back into a fresh form. A second test adds a service
 * line to a type through its modal dialog. One element object stands between form and table, so
 * its values are cleared before each insert.
 */
#include "settlements/ContractSpecEditors.h"
#include "settlements/ContractTypes.h"
#include "settlements/tests/ContractsFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimeEdit>

namespace {

using ContractTypesTest = ContractsTest;

TEST_F(ContractTypesTest, EmptyLimitsAndHoursAreNullAZeroLimitStays)
{
    QObject owner;
    auto* e = CreateRefElement<Tr7RefElementOutOrgsContractTypes>(&owner);
    // An empty limit is stored as null but a typed 0 stays 0, so the two can be told apart. The
    // last column is the reverse of the enabled box: left unticked it gives 1, ticked it gives 0.
    // A summary of 1500 is 15000000 raw, with four decimals.
    const struct {
        const char* name;
        const char* maxSleep;
        bool startTime;
        QVariantList stored;  // max_sleep_days, min_sleep_days, time_start, summary, days, iscommon, isdisabled
    } cases[] = {
        {"Пустой", "", false, {VarNull(), VarNull(), VarNull(), VarNull(), VarNull(), 0, 1}},
        {"Без заморозок", "0", true,
         {0, 3, QTime(9, 30), QVariant::fromValue(Currency::fromRaw(15000000)), 30, 1, 0}},
    };
    for (const auto& c : cases) {
        TEditOutOrgsContractTypesForm f;
        f.EditName->setText(QString::fromUtf8(c.name));
        f.EditMaxSleepDays->setText(QString::fromLatin1(c.maxSleep));
        if (c.startTime) {
            f.EditMinSleepDays->setText(QStringLiteral("3"));
            f.EditStartTime->setTime(QTime(9, 30));  // ticks its box
            f.EditSummary->setText(QStringLiteral("1500"));
            f.EditDaysEnd->setText(QStringLiteral("30"));
            f.EditIsCommon->setChecked(true);
            f.EditEnabled->setChecked(true);
        }
        EXPECT_EQ(f.CheckStartTime->isChecked(), c.startTime);
        e->ClearValues();
        e->OnSetValues(&f, true);
        e->Insert();
        EXPECT_EQ(values(QStringLiteral("select max_sleep_days, min_sleep_days, time_start, summary, days, iscommon, "
                                        "isdisabled from out_orgs_contract_types where name = ?"),
                         {QString::fromUtf8(c.name)}),
                  c.stored)
            << c.name;
    }
    // Read back into the editor: the null limit stays empty, the zero shows 0.
    const qint64 id = value(QStringLiteral("select id from out_orgs_contract_types where name = 'Без заморозок'")).toLongLong();
    // The order matters: the id chooses the row, GetFieldValues reads it into the element, and
    // OnGetValues copies it to the form.
    e->SetIDInt(id);
    e->GetFieldValues();
    TEditOutOrgsContractTypesForm shown;
    e->OnGetValues(&shown, false);
    EXPECT_EQ(shown.EditMaxSleepDays->text(), QStringLiteral("0"));
    EXPECT_EQ(shown.EditSummary->text(), QStringLiteral("1500.00"));
    EXPECT_TRUE(shown.CheckStartTime->isChecked());
    EXPECT_FALSE(shown.CheckEndTime->isChecked());
}

TEST_F(ContractTypesTest, TypicalServiceLineOfAType)
{
    QObject owner;
    auto* e = CreateRefElement<Tr7RefElementOutOrgsContractTypes>(&owner);
    e->SetIDInt(501);
    e->ClearValuesDetail();
    // Set up before the dialog opens, this answer fills it and accepts. The price is typed with a
    // comma and must be stored as 250.5.
    TModalAnswers answers({[](QDialog* d) {
        auto* f = qobject_cast<TEditOrgsSpecSJForm*>(d);
        f->SetID_SERVICE_JOBS(402);
        f->EditPrice->setText(QStringLiteral("250,5"));
        return int(QDialog::Accepted);
    }});
    EXPECT_TRUE(e->InsertDialogdetail());
    // The price singles out the new line: those of the fixture cost 100, 200 and 300, and the one
    // at 200 is also of service 402.
    EXPECT_EQ(values(QStringLiteral("select id_service_jobs, price, quantity from out_orgs_ctypes_spec_sj where "
                                    "id_out_orgs_contract_types = 501 and price = 250.5")),
              (QVariantList{402, QVariant::fromValue(Currency::fromRaw(2505000)), VarNull()}));
    // A contract made earlier from the type keeps its own lines.
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_ctypes_spec_sj where id_out_orgs_contract_types = 501")),
              4);
}

} // namespace
