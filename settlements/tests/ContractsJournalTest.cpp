/*
 * Tests the journal of client contracts from its filter to its window. A filter becomes a select
 * with parameters, which is run directly to check conditions, order and computed columns, and is
 * also loaded by the window, which fills its table and totals. The window's actions are then tried
 * on the current row: delete, pay, print, export and freeze, and after them the dialog that
 * chooses a contract line. The windows load in the background, so a test pumps events until
 * loading ends before it looks at rows. Answers to modal dialogs have to be set up before the
 * action that opens them.
 */
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "core/kmVariants.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "reports/RepoManagerUnit.h"
#include "settlements/ContractFreezeDialog.h"
#include "settlements/ContractsJournalForm.h"
#include "settlements/ContractsJournalQuery.h"
#include "settlements/PaymentDocForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SelectContractOut.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/tests/ContractsFixture.h"
#include "testkit/PumpUntil.h"

#include "gui/kmComboEdit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Adds three contracts to the shared rows. The first is of client 101 and runs to 2099, with a
// type, a manager and a storage; b is of client 102, ended in 2025 and has no type; c is of client
// 101, with no end and a type that is common and disabled. Their dates of contract rise in this
// order, so a list by date gives a, b, c.
class ContractsJournalTest : public ContractsTest
{
protected:
    void SetUp() override
    {
        // The base set-up clears the tables and connects the data module, so it has to run before
        // any row is added here.
        ContractsTest::SetUp();
        exec(QStringLiteral("insert into out_orgs_contract_types (id, name, isdisabled, iscommon) values (502, 'Общий', 1, 1)"));
        a = contract(101, QDate(2026, 1, 10), QDate(2026, 1, 10), QDate(2099, 12, 31), {}, 1000);
        exec(QStringLiteral("update out_orgs_contracts set id_out_orgs_contract_types = 501, id_manager = 90, id_storage = "
                            "104, visitors_count = 10, number_doc = 'A', mdlp_contract_type = 7 where id = ?"),
             {a});
        // Its term lies wholly in 2025, before its own date of contract, so it counts as finished
        // on any later day, while the end in 2099 keeps the first contract active.
        b = contract(102, QDate(2026, 2, 1), QDate(2025, 1, 1), QDate(2025, 12, 31), {}, 500);
        exec(QStringLiteral("update out_orgs_contracts set number_doc = 'B', pay_deadline = '2099-01-01' where id = ?"), {b});
        c = contract(101, QDate(2026, 3, 1), QDate(2026, 3, 1), {}, {}, 300);
        exec(QStringLiteral("update out_orgs_contracts set id_out_orgs_contract_types = 502, number_doc = 'C' where id = ?"),
             {c});
    }
    // The ids the filter's select lists, in its order.
    QList<qint64> listed(const TContractsJournalFilter& f, qint64 id = 0)
    {
        // A non-zero id asks for that one contract, and 0 leaves the choice to the filter. The
        // rows are read in the order of the select, so comparing the ids checks the sorting too.
        const TContractsSql s = BuildContractsJournalSQL(f, id);
        auto rows = dm->ReadQuery(s.sql, s.paramNames, s.paramValues);
        QList<qint64> ids;
        for (rows->First(); !rows->Eof(); rows->Next())
            ids << rows->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
        return ids;
    }
    qint64 a = 0, b = 0, c = 0;
};

TEST_F(ContractsJournalTest, FiltersBecomeConditionsThatRun)
{
    // Changes one setting of a default filter, so each case below differs from "all" by a single
    // condition.
    auto with = [](auto change) {
        TContractsJournalFilter f;
        change(f);
        return f;
    };
    // The two type filters treat a contract without a type differently: b is left out of "all but
    // common", yet it is listed under active types. c has no end, so it is active, and it drops
    // out once a lower bound for the end is set. A lower bound includes its own day: minDate 1
    // February still lists b. Typed names match in part, as "Мира" finds the storage "Аптека на
    // Мира".
    const struct {
        const char* name;
        TContractsJournalFilter filter;
        QList<qint64> ids;
    } cases[] = {
        {"all", {}, {a, b, c}},
        {"client by id", with([](auto& f) { f.org.id = 101; }), {a, c}},
        {"client by typed name", with([](auto& f) { f.org.text = QStringLiteral("Сидор"); }), {b}},
        {"common type", with([](auto& f) { f.isCommon = 1; }), {c}},
        {"all but common, typeless too", with([](auto& f) { f.isCommon = 2; }), {a}},
        {"active", with([](auto& f) { f.status = 1; }), {a, c}},
        {"finished, never one without an end", with([](auto& f) { f.status = 2; }), {b}},
        {"active types", with([](auto& f) { f.typeStatus = 1; }), {a, b}},
        {"deactivated types", with([](auto& f) { f.typeStatus = 2; }), {c}},
        {"manager", with([](auto& f) { f.manager.id = 90; }), {a}},
        {"storage by typed name", with([](auto& f) { f.storage.text = QStringLiteral("Мира"); }), {a}},
        {"type by typed name", with([](auto& f) { f.contractType.text = QStringLiteral("Абон"); }), {a}},
        {"date of contract", with([](auto& f) { f.minDate = QDate(2026, 2, 1); }), {b, c}},
        {"start", with([](auto& f) { f.maxDateStart = QDate(2026, 1, 31); }), {a, b}},
        {"estimated end", with([](auto& f) { f.minDateEnd = QDate(2026, 1, 1); }), {a}},
        {"type tree", with([](auto& f) { f.typeTreeCondition = QStringLiteral("a.id_out_orgs_contract_types in (502)"); }),
         {c}},
        {"descending", with([](auto& f) { f.order = 1; }), {c, b, a}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(listed(k.filter), k.ids) << k.name;
    // With an id given, the default filter, which would list all three, no longer widens the
    // result.
    EXPECT_EQ(listed({}, b), QList<qint64>{b});
}

// Contracts of one day follow their numbers, not the order they were made in, both ways.
TEST_F(ContractsJournalTest, SameDayContractsFollowTheirNumbers)
{
    // Made after b on the same day, but its number AB sorts before B: by id the two would stand as
    // b, d, by number they stand as d, b. Descending order turns both date and number round.
    const qint64 d = contract(102, QDate(2026, 2, 1), QDate(2026, 2, 1), {}, {}, 100);
    exec(QStringLiteral("update out_orgs_contracts set number_doc = 'AB' where id = ?"), {d});
    TContractsJournalFilter descending;
    descending.order = 1;
    EXPECT_EQ(listed({}), (QList<qint64>{a, d, b, c}));
    EXPECT_EQ(listed(descending), (QList<qint64>{c, b, d, a}));
}

TEST_F(ContractsJournalTest, PaidSumsBalancesAndVisitsOutsideFreezes)
{
    // Together with the next payment this makes 250.5 + 100 = 350.5 paid, which leaves 1000 -
    // 350.5 = 649.5 as the balance.
    exec(QStringLiteral("insert into in_payment_joins (id_out_orgs_contracts, summary) values (?, 250.5)"), {a});
    exec(QStringLiteral("insert into in_payment_joins (id_out_orgs_contracts, summary) values (?, 100)"), {a});
    // The freeze also moves the end of the contract by its five days: 31 December 2099 becomes 5
    // January 2100 in last_dt.
    exec(QStringLiteral("insert into out_orgs_contracts_sleep (id_out_orgs_contracts, date_start, days) values (?, "
                        "'2026-01-18', 5)"),
         {a});
    // Before the start, inside the freeze (18th to 22nd), on the unfreeze day, and two counted ones.
    for (const char* at : {"2026-01-05 10:00", "2026-01-12 10:00", "2026-01-20 10:00", "2026-01-22 23:00",
                           "2026-01-23 09:00"})
        exec(QStringLiteral("insert into visitors (id_orgs, dt_start, dt_end) values (101, ?, ?)"),
             {QString::fromLatin1(at), QString::fromLatin1(at)});
    // The select is wrapped as a subquery to pick out the computed columns. The visits name the
    // client and not a contract, so the contract's start and freeze decide which of them count:
    // those of the 12th and the 23rd. That makes 2, and 10 - 2 = 8 are left.
    const TContractsSql s = BuildContractsJournalSQL({}, a);
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select summary_pay, summary_balance, visitors_count_fixed, visitors_count_balance, days_sleep, "
                       "count_sleep, last_dt, mdlp_contract_type_text from (") + s.sql + u')',
        s.paramValues, &db());
    EXPECT_EQ(row, (QVariantList{QVariant::fromValue(Currency::fromRaw(3505000)),
                                 QVariant::fromValue(Currency::fromRaw(6495000)), 2, 8, 5, 1,
                                 QDate(2100, 1, 5), QStringLiteral("7: Договор консигнации")}));
}

// Needs no database: the sums are built from values passed in, and the day is fixed.
TEST(ContractsTotals, EmptyDeadlineCountsAsOverdue)
{
    const QDate today(2026, 6, 15);
    TContractTotals t;
    t.add(Currency::fromInt(100), Currency::fromInt(100), Currency(), QDate(), today);
    t.add(Currency::fromInt(80), Currency::fromInt(50), Currency::fromInt(30), today.addDays(1), today);
    t.add(Currency::fromInt(30), Currency::fromInt(30), Currency(), today.addDays(-1), today);
    t.add(Currency::fromInt(10), Currency::fromInt(-10), Currency::fromInt(20), QDate(), today);
    EXPECT_EQ(t.summary, Currency::fromInt(220));
    EXPECT_EQ(t.balance, Currency::fromInt(170));
    EXPECT_EQ(t.pay, Currency::fromInt(50));
    // Overdue takes the 100 without a deadline and the 30 due yesterday. The 50 due tomorrow is
    // not late yet, and the balance of -10 is left out although its deadline is empty; with it the
    // sum would be 120.
    EXPECT_EQ(t.expired, Currency::fromInt(130));
}

TEST_F(ContractsJournalTest, WindowLoadsTheClientsContractsAndRefusesADeleteWithLines)
{
    // This line is what will block the delete of the contract further down.
    exec(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, price, quantity) values "
                        "(?, 401, 500, 8)"),
         {a});
    exec(QStringLiteral("insert into out_orgs_contracts_sleep (id_out_orgs_contracts, date_start, days) values (?, "
                        "'2026-02-01', 7)"),
         {a});
    auto* form = new TContractsOutForm;
    form->resize(1400, 800);
    form->show();
    SetContractComboID(form->EditOrg, 101);
    // An empty lower date leaves the date of contract unbounded, so the contracts of January are
    // listed whatever date the form starts with.
    SetContractDate(form->EditMindate, QDate());
    form->Open(0, true);
    // Open returns while rows are still being loaded, so events are pumped until the load ends;
    // the counts and totals below need the whole list.
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    ASSERT_TRUE(form->Table()->Active());
    EXPECT_EQ(form->Table()->RecordCount(), 2);
    EXPECT_EQ(form->PageControl->currentIndex(), 2);
    EXPECT_EQ(form->Totals().summary, Currency::fromInt(1300));
    // Plain or non-breaking spaces may part the thousands, so both are removed before the texts
    // are compared.
    EXPECT_EQ(form->LabelSummary->text().remove(QChar(0xA0)).remove(u' '), QStringLiteral("1300,00"));
    // Positioned on the first row; its freeze and service line show beside and below.
    EXPECT_EQ(form->CurrentID(), a);
    EXPECT_EQ(form->Sleep()->RecordCount(), 1);
    EXPECT_EQ(form->ServiceLines()->RecordCount(), 1);
    EXPECT_EQ(form->LabelDaysSleep->text(), QStringLiteral("7"));
    PumpEvents(50);
    saveShot(form, "s55a-contracts-journal.png");
    {
        // Answers the delete's question with 1, the value of QDialog::Accepted. The object lives
        // in this block only, around the one call it serves.
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDeleteExecute();
    }
    // A notice is compared as caption and text with a bar between them. The refusal has to arrive
    // as the readable message, not as the raw error text.
    EXPECT_TRUE(notices().contains(
        QStringLiteral("Ошибка|Необходимо удалить сначала все спецификации по услугам на данных договор")))
        << notices().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts where id = ?"), {a}), 1);
    // Without lines the contract goes, and its row with it, without a reload.
    form->Table()->Locate(QStringLiteral("ID"), c);
    {
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDeleteExecute();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_contracts where id = ?"), {c}), 0);
    EXPECT_EQ(form->Table()->RecordCount(), 1);
    // The sum is still the 1000 + 300 of the load, although the contract of 300 has left the list.
    EXPECT_EQ(form->Totals().summary, Currency::fromInt(1300));
    delete form;
}

// "Оплата": the incoming-payment editor for the row's client, its contract and its balance; the
// payment it saves is this contract's.
TEST_F(ContractsJournalTest, PayOpensThePaymentEditorOfTheContractWithItsBalance)
{
    auto* form = new TContractsOutForm;
    form->show();
    SetContractComboID(form->EditOrg, 101);
    SetContractDate(form->EditMindate, QDate());
    form->Open(0, true);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), a));
    // Nothing has been paid on this contract, so the balance is its whole summary of 1000. It is
    // taken from the row, to be compared with what the editor shows.
    const Currency balance = AsCurrency(form->Table()->FieldByName(QStringLiteral("SUMMARY_BALANCE"))->Value());
    ASSERT_GT(balance, Currency());
    QStringList seen;
    {
        // Any other dialog is closed with the list left empty, so the comparison at the end fails
        // and no null pointer is used.
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TEditPayForm*>(d);
            if (!f)
                return int(QDialog::Rejected);
            seen << QString::number(f->ThisTypeDOc) << QString::number(f->ThisDoc)
                 << QString::number(SettlementComboID(f->EditOrg));
            // Compares amounts and not texts, so the way the field writes the number does not
            // matter. A text that cannot be read gives an empty optional, which is equal to no
            // balance.
            seen << QString::number(ParseMoneyText(f->EditSumma->text()) == std::optional<Currency>(balance));
            return int(QDialog::Rejected);
        }});
        form->ActionPayExecute();
    }
    EXPECT_EQ((QStringList{QStringLiteral("2"), QString::number(a), QStringLiteral("101"), QStringLiteral("1")}), seen);
    delete form;
}

TEST_F(ContractsJournalTest, PrintsAndColoursOfFinishedContracts)
{
    auto* form = new TContractsOutForm;
    {
        // The list of answers is empty because no dialog may open: printing before data is loaded
        // has to end in a notice.
        TModalAnswers none({});
        form->ActionPrintExecute();
        EXPECT_EQ(none.Asked, 0);
        EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Данные не открыты")));
    }
    SetContractDate(form->EditMindate, QDate());
    // The finished contract has to be the current row, as the second print expects its id and the
    // colour check at the end its finished state.
    form->Open(b, true);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    ASSERT_EQ(form->CurrentID(), b);
    const struct {
        QAction* action;
        const char* group;
        const char* variable;
        QVariant value;
    } prints[] = {
        {form->ActionPrint, "СписокИсхДоговоров", "VarStatusName", QStringLiteral("Все")},
        {form->ActionPrintDogovor, "ДоговорПокупатель", "VARID", b},
    };
    for (const auto& p : prints) {
        QString group;
        QVariant value;
        // The report manager is looked up as a child of the form and read while its dialog is up.
        // The variable is found by name without regard to case, and its value sits in the object
        // attached to that name. With no manager found the group stays empty and the check after
        // the trigger fails.
        TModalAnswers answers({[&](QDialog*) {
            if (auto* m = form->findChild<TRepoManager*>()) {
                group = m->GroupName;
                for (int i = 0; i < m->VarList().Count(); ++i)
                    if (m->VarList().Names(i).compare(QLatin1String(p.variable), Qt::CaseInsensitive) == 0)
                        value = m->VarList().Objects(i).value<TVarListObject>().Value;
            }
            return int(QDialog::Rejected);
        }});
        p.action->trigger();
        EXPECT_EQ(group, QString::fromUtf8(p.group));
        // Compared as text, since one expected value is a string and the other a number.
        EXPECT_EQ(value.toString(), p.value.toString()) << p.group;
    }
    // A finished contract takes the grey text of the finished rule.
    TGridFont font;
    // The colours start as the plain ones, so grey can only come from the handler, which is called
    // directly without painting the grid.
    font.Color = clWindowText;
    TColor background = TColor(0xFFFFFF);
    form->Grid->OnGetCellParams(form->Grid, form->Table()->FindField(QStringLiteral("NAME_ORG")), font, background, false);
    EXPECT_EQ(font.Color, TColor(0x808080));
    delete form;
}

TEST_F(ContractsJournalTest, ExportScriptOfTheSharedListRunsWithTheContract)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("contracts_export.pas"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script reports by raising an exception whose text then shows up in a notice, so the
    // notice proves which values the three variables held when it ran.
    file.write("begin\n  RaiseException('ID=' + IntToStr(VarID_Detail) + ';' + VarORG_NAME + ';' + VarStatusName);\nend.\n");
    file.close();
    // Stores the script's path in the database's own settings table. This has to happen before the
    // form is made, because its menu is examined right after that.
    TFbDBIniFile(dm->FibDB(), QStringLiteral("INI"))
        .WriteString(QStringLiteral("export_contractsout_scripts"), QStringLiteral("Выгрузка"), script);
    auto* form = new TContractsOutForm;
    QList<QAction*> items;
    // In this loop a is a menu action and hides the fixture's contract of the same name.
    for (QAction* a : form->ExportMenu->actions())
        if (!a->isSeparator())
            items << a;
    ASSERT_EQ(items.size(), 1);
    // Triggered before the journal is opened, the item has no row to hand over and gives a notice
    // instead.
    items.first()->trigger();
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Реестр не открыт.")));
    SetContractComboID(form->EditOrg, 102);
    SetContractDate(form->EditMindate, QDate());
    form->Open(0, true);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    CloseHints();
    items.first()->trigger();
    // Client 102 has one contract, so b is the current row, and "Все" is the status name while no
    // status is chosen.
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("ID=") + QString::number(b) + QStringLiteral(";Сидорова Анна;Все")))
        << notices().join(u'\n').toStdString();
    EXPECT_EQ(form->ExportMenu->defaultAction(), items.first());
    delete form;
}

TEST_F(ContractsJournalTest, TypeTreeAndTypeFieldFollowEachOther)
{
    // Added before the form is made, so that its tree already holds this type.
    exec(QStringLiteral("insert into out_orgs_contract_types (id, name, isdisabled, iscommon) values (503, 'Разовый', 0, 0)"));
    TContractsOutForm form;
    // Nodes whose stored id is 0 are passed over; what is left are types 501, 502 and 503, with
    // the disabled 502 among them.
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(form.ListContractTypes); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() != 0)
            items << *it;
    ASSERT_EQ(items.size(), 3);
    // Sets the tick as a change of the item's state. The form reacts at once, so the checks that
    // follow need no pumping of events.
    auto tick = [&items](qint64 id, bool on) {
        for (QTreeWidgetItem* item : items)
            if (item->data(0, Qt::UserRole).toLongLong() == id)
                item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    EXPECT_EQ(form.Filter().typeTreeCondition, QString());
    tick(502, true);
    // A single ticked type is shown in the field; when a second is ticked the field goes back to
    // 0, as it holds one type only.
    EXPECT_EQ(ContractComboID(form.EditContractType), 502);
    tick(503, true);
    EXPECT_EQ(ContractComboID(form.EditContractType), 0);
    TContractsJournalFilter two = form.Filter();
    // The lower date is emptied in this copy of the filter, so the types alone limit the list. No
    // contract has type 503, which leaves c.
    two.minDate = QDate();
    EXPECT_EQ(two.typeTreeCondition, QStringLiteral("a.id_out_orgs_contract_types in (502,503)"));
    EXPECT_EQ(listed(two), (QList<qint64>{c}));
    tick(501, true);
    // With every type ticked there is no condition, the same as with none. A list of all three ids
    // would drop contracts without a type, since in SQL a null is not in any list.
    EXPECT_EQ(form.Filter().typeTreeCondition, QString());
    // Choosing a type in the field leaves it alone ticked.
    SetContractComboID(form.EditContractType, 501);
    // All three types were ticked before the field was set, so the choice has to untick the other
    // two.
    int ticked = 0;
    for (QTreeWidgetItem* item : items)
        ticked += item->checkState(0) == Qt::Checked ? 1 : 0;
    EXPECT_EQ(ticked, 1);
}

TEST_F(ContractsJournalTest, FreezesAddedWithinTheTypesLimits)
{
    // The type allows 30 days and the contract has used 20, which leaves the 10 that the panel
    // shows and the dialog accepts.
    exec(QStringLiteral("update out_orgs_contract_types set max_sleep_days = 30 where id = 501"));
    exec(QStringLiteral("insert into out_orgs_contracts_sleep (id_out_orgs_contracts, date_start, days) values (?, "
                        "'2026-02-01', 20)"),
         {a});
    auto* form = new TContractsOutForm;
    form->show();
    SetContractComboID(form->EditOrg, 101);
    SetContractDate(form->EditMindate, QDate());
    form->Open(a, true);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    ASSERT_EQ(form->CurrentID(), a);
    EXPECT_EQ(form->LabelMaxSleep->text(), QStringLiteral("30"));
    EXPECT_EQ(form->LabelRestSleep->text(), QStringLiteral("10"));
    // 11 days are refused and the dialog shown again; 10 are written and the row and panel follow.
    {
        // The answers are used in order, one for each dialog: 11 is over the 10 left and brings
        // the dialog back, 10 just fits. Asked confirms that it was shown twice.
        TModalAnswers answers({[](QDialog* d) {
                                            auto* f = qobject_cast<TEditOutOrgsSleepForm*>(d);
                                            f->EditDays->setValue(11);
                                            return int(QDialog::Accepted);
                                        },
                                        [](QDialog* d) {
                                            qobject_cast<TEditOutOrgsSleepForm*>(d)->EditDays->setValue(10);
                                            return int(QDialog::Accepted);
                                        }});
        form->ActionAddSleepExecute();
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Превышено максимально количество дней заморозки для данного "
                                                  "типа договоров. Допустимо не более 10")));
    EXPECT_EQ(count(QStringLiteral("select sum(days) from out_orgs_contracts_sleep where id_out_orgs_contracts = ?"), {a}),
              30);
    EXPECT_EQ(form->Sleep()->RecordCount(), 2);
    EXPECT_EQ(form->LabelRestSleep->text(), QStringLiteral("0"));
    // The row in the list holds 20 + 10 days as the database does, without another Open.
    EXPECT_EQ(AsInteger(form->Table()->FieldByName(QStringLiteral("DAYS_SLEEP"))->AsVariant()), 30);
    delete form;
}

TEST_F(ContractsJournalTest, ChoiceReturnsContractLineAndPrice)
{
    // The contract gets a line of each service, so the choice of this line cannot succeed by it
    // being the only one.
    const qint64 yoga = insertReturning(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, "
                                             "price, quantity) values (?, 401, 450.5, 8) returning id"),
                              {a})
                            .toLongLong();
    exec(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, price, quantity) values "
                        "(?, 402, 300, 2)"),
         {a});
    // A service required: contracts without a line of it are not listed.
    const TContractsSql s = SelectContractsSQL(101, 401, QDate(), QDate(), 0, 0);
    // The contract is listed once although it has two lines, and the client's other contract,
    // which has none, is left out.
    EXPECT_EQ(FIBQueryValues(QStringLiteral("select count(*), min(id) from (") + s.sql + u')', s.paramValues, &db()),
              (QVariantList{1, a}));

    // These variables are passed in and changed by the choice. The price starts at 1, so a 450.5
    // afterwards can only have come from the chosen line.
    qint64 contractId = 0, spec = 0, org = 101;
    Currency price = Currency::fromInt(1);
    {
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TSelectContractOutForm*>(d);
            // The dialog may already be loading when the answer runs, and that load has to end
            // before the date is emptied and Open called again. EXPECT is used because the ASSERT
            // macros cannot stand in a function that returns a value.
            EXPECT_TRUE(PumpUntil([f] { return !f->Loading(); }, 20000));
            SetContractDate(f->EditMindate, QDate());
            f->Open();
            EXPECT_TRUE(PumpUntil([f] { return !f->Loading(); }, 20000));
            f->Lines()->Locate(QStringLiteral("ID"), yoga);
            f->BtnOkClick();
            // The OK handler decides the outcome, so the dialog's own result is handed on;
            // returning Accepted here would hide a refused choice.
            return f->result();
        }});
        EXPECT_TRUE(SelectContractOut(contractId, spec, org, price, 401));
    }
    EXPECT_EQ(contractId, a);
    EXPECT_EQ(spec, yoga);
    EXPECT_EQ(org, 101);
    EXPECT_EQ(price, Currency::fromRaw(4505000));
    // "Без выбора" clears contract and line and keeps the client; "Отмена" changes nothing.
    {
        TModalAnswers answers({[](QDialog*) { return TSelectContractOutForm::NoChoice; },
                                        [](QDialog*) { return int(QDialog::Rejected); }});
        EXPECT_TRUE(SelectContractOut(contractId, spec, org, price, 401));
        EXPECT_EQ(contractId, 0);
        EXPECT_EQ(spec, 0);
        EXPECT_EQ(org, 101);
        // Made non-zero again, because a cancel that wrongly cleared the contract would go
        // unnoticed if it were still 0.
        contractId = a;
        EXPECT_FALSE(SelectContractOut(contractId, spec, org, price, 401));
        EXPECT_EQ(contractId, a);
    }
}

TEST_F(ContractsJournalTest, ChoiceRefusesALineOfAnotherServiceOrWithoutUnits)
{
    const qint64 pool = insertReturning(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, "
                                             "price, quantity) values (?, 402, 300, 2) returning id"),
                              {a})
                            .toLongLong();
    // This line is of the wanted service but has no units, while the one above has units but is of
    // another service, so each meets a refusal of its own.
    exec(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, price, quantity) values "
                        "(?, 401, 500, 0)"),
         {a});
    TSelectContractOutForm form;
    // A chosen line is checked against this service, and its name, "Йога", appears in the refusal.
    form.SetID_SERVICE_JOBS(401);
    form.SetID_ORG(101);
    form.SetID(a);
    SetContractDate(form.EditMindate, QDate());
    form.resize(900, 600);
    form.show();
    form.Open();
    ASSERT_TRUE(PumpUntil([&form] { return !form.Loading(); }, 20000));
    ASSERT_TRUE(form.Lines()->Active());
    form.Lines()->Locate(QStringLiteral("ID"), pool);
    form.BtnOkClick();
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Необходимо выбирать только данные, связанные с услугой: Йога")))
        << notices().join(u'\n').toStdString();
    form.Lines()->Locate(QStringLiteral("ID_SERVICE_JOBS"), 401);
    form.BtnOkClick();
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Остаток единиц по спецификации не позволяет ее выбрать")));
    // Neither click has accepted the dialog: 0 is the result of one that was not.
    EXPECT_EQ(form.result(), 0);
}

} // namespace

// The journal shows its first contracts while the rest still come (more than the loader may hold
// untaken twice over), with the filters off; once all are in, the totals, the current row and the
// page are those of the whole list.
TEST_F(ContractsJournalTest, FirstContractsShowWhileTheRestComeAndTheEndIsThatOfTheWholeList)
{
    // Twice the sum of the first page and the loader's two limits, so the load cannot be over by
    // the time the first rows are looked at.
    constexpr int Many = 2 * (kSettlementsFirstRows + TDBThread::HandOverAhead + TDBThread::HandOverBatch);
    // One block makes all the rows inside the database, not with a call for each. Their date, 5
    // January, is earlier than that of the fixture's contracts, so they fill the top of the list,
    // and each adds 2 to the sum.
    exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                        "insert into out_orgs_contracts (id_orgs, date_doc, summary) values (101, '2026-01-05', 2); "
                        "i = i + 1; end end")
             .arg(Many));
    auto* form = new TContractsOutForm;
    form->resize(1400, 800);
    form->show();
    SetContractComboID(form->EditOrg, 101);
    SetContractDate(form->EditMindate, QDate());
    // Kept to check later that the end of the load puts the grid back as it was, whichever state
    // that is.
    const bool readOnly = form->Grid->ReadOnly();
    form->Open(0, true);
    ASSERT_TRUE(form->Loading());
    ASSERT_TRUE(
        PumpPostedUntil([form] { return form->Grid->DataSet() == form->Table() && !form->Table()->IsEmpty(); }));
    EXPECT_TRUE(form->Loading());
    EXPECT_LT(form->Table()->RecordCount(), Many + 2);
    EXPECT_TRUE(form->Grid->isEnabled());
    // During the load the rows can be looked at but not edited, and the client field is locked, so
    // the filter cannot change under a running query.
    EXPECT_TRUE(form->Grid->ReadOnly());
    EXPECT_FALSE(form->EditOrg->isEnabled());
    // The sum stays at zero until the list is complete, so a part of it is not taken for the
    // whole.
    EXPECT_EQ(Currency(), form->Totals().summary);

    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }));
    EXPECT_EQ(readOnly, form->Grid->ReadOnly());
    EXPECT_TRUE(form->EditOrg->isEnabled());
    EXPECT_EQ(Many + 2, form->Table()->RecordCount());
    // 2 for each of the new rows, and 1000 + 300 for the client's two contracts from the fixture.
    EXPECT_EQ(Currency::fromInt(2 * Many + 1300), form->Totals().summary);
    EXPECT_EQ(2, form->PageControl->currentIndex());
    // The form's own filter, run as a query, gives the id to expect. The current row must be that
    // first one, at record number 1, even though more rows came in after it was first shown.
    EXPECT_EQ(listed(form->Filter()).constFirst(), form->CurrentID());
    EXPECT_EQ(1, form->Table()->RecNo());
    delete form;
}
