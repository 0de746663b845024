// The report variables of the incoming invoice window against a golden list.
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/tests/InInvoicePrintTestSupport.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"
#include "core/kmVariants.h"
#include "core/TStringList.h"
#include "invoices_in/InInvoiceState.h"

#include <QLabel>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Checks the full set of variables an invoice window offers to reports, then their delivery to a
// report manager. The invoice is filled from three sides: columns written by SQL before the window
// opens, header values set through the window's state, and additional values set on its control
// bar. RepoVariables() is then compared with the expected list by order, type and value. Last,
// NeedRepoData() is called once with an object owned by a manager and once with an object that has
// no owner.
class InInvoiceRepoDataTest : public InInvoicePrintFixture
{
};

QString describe(const QVariant& v)
{
    // The type name is printed with the value because a mismatch may lie in the type alone: an int
    // 1 gives "int(1)" and a qint64 1 gives "qlonglong(1)". An invalid variant has no type name,
    // hence the fallback.
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "invalid"),
                                        v.toString());
}

TEST_F(InInvoiceRepoDataTest, EveryVariableOfAFixtureInvoice)
{
    // The ids become the suffixes of the VARAdvInfo_ variables. Values are set below for 1, 4 and
    // 5 only; 2 and 3 stay untouched to show what a blank one yields: false for typeid 1 and a
    // pair of quotes for typeid 0.
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Примечание', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 1, 'Срочно', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (3, 0, 'Пусто', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (4, 3, 'Дата приемки', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (5, 2, 'Температура', 1)");
    // Written before SetActiveID so that the window loads these columns with the invoice; they
    // come back as VARNUMBER_DOC_ORGS, VARINFOPREQ, VARTIME_DOC and VARID_USER_OLD.
    exec("update in_invoices set number_doc_orgs = 'Н-12', info_preq = 'заявка 5', time_doc = '10:30:00', "
         "id_db_users = 1 where id = 101");
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    ASSERT_TRUE(f->IsOpened());
    // This one pick feeds two pairs of variables: 1005 and its name are expected under both
    // SUBAGENT and MANAGER.
    f->State().SetPick(TInHeaderPick::Manager, 1005);
    f->State().SetPick(TInHeaderPick::Finance, 1006);
    f->State().SetText(TInHeaderText::NumberFactOrgs, QStringLiteral("СФ-12"));
    f->State().SetText(TInHeaderText::InfoOrg, QStringLiteral("по доверенности"));
    f->State().SetDate(TInHeaderDate::DateDocOrgs, QDate(2026, 3, 4));
    // The apostrophe is there to exercise quoting: text values come out wrapped in single quotes
    // with inner ones doubled, so O'Brien is expected as 'O''Brien'.
    SetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1, QStringLiteral("O'Brien"));
    SetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 4, QDate(2026, 5, 6));
    SetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 5, 12.5);
    AddRow(*f->Data(), 11, 2, QStringLiteral("S1"));
    TClientDataSet* rows = f->Data()->TaThis();
    rows->Edit();
    // With the quantity of 2 added above, this makes 2 * 617.25 = 1234.50, the amount the expected
    // list spells out in words.
    rows->FieldByName(QStringLiteral("PRICE"))->SetValue(617.25);
    rows->Post();
    // Runs after Post so that it sees the finished row, and before the expected list is built,
    // since that list reads the counter labels of the same view.
    f->RowsView()->ShowSummary();

    const QDate today = QDate::currentDate();
    // A variant holding a null QDateTime, not an invalid variant: a blank date must still carry
    // the date type, or the type comparison below fails.
    const QVariant none = QDateTime();
    const QString empty;
    // Order matters here, and so do the literal types: ids are qint64 while the flags are plain
    // int. A time without a date sits on 1899-12-30, the zero day of Delphi's TDateTime, and the
    // deadline entry treats that same day as no date. Storage 1001 was seeded without requisites
    // and no second organization was set, so their ids are 0 and their texts empty. Entries read
    // from labels and controls only prove that the variable agrees with what the window shows, so
    // the list must be built after the window is filled.
    const QList<QPair<QString, QVariant>> golden = {
        {"VARDATE_DOC", QDateTime(today, QTime(0, 0))},
        {"VARTIME_DOC", QDateTime(QDate(1899, 12, 30), QTime(10, 30))},
        {"VARNUMBER_DOC", QStringLiteral("77")},
        {"VARID", qint64(101)},
        {"VARID_USER_OLD", qint64(1)},
        {"VARNAME_USER_OLD", empty},
        {"VARNUMBER_DOC_ORGS", QStringLiteral("Н-12")},
        {"VARNUMBER_FACT_ORGS", QStringLiteral("СФ-12")},
        {"VARINFOPREQ", QStringLiteral("заявка 5")},
        {"VARID_CONTRACTS", qint64(0)},
        {"VARID_SUBAGENT", qint64(1005)},
        {"VARNAME_SUBAGENT", QStringLiteral("Агент Иванов")},
        {"VARID_MANAGER", qint64(1005)},
        {"VARNAME_MANAGER", QStringLiteral("Агент Иванов")},
        {"VARID_FINANCE", qint64(1006)},
        {"VARNAME_FINANCE", QStringLiteral("Бюджет")},
        {"VARPAY_DEADLINE", InControl<QDateEdit>(f, "SROKEdit")->date() == QDate(1899, 12, 30) ? none : QVariant(QDateTime(InControl<QDateEdit>(f, "SROKEdit")->date(), QTime(0, 0)))},
        {"VARISPRIHOD", 1},
        {"VARISINPUT", 1},
        {"VARISOUTPUT", 0},
        {"VARDATE_DOC_ORGS", QDateTime(QDate(2026, 3, 4), QTime(0, 0))},
        {"VARDATE_FACT_ORGS", none},
        {"VARID_ORG", qint64(1003)},
        {"VARNAME_ORG", QStringLiteral("ООО \"Фарма\"")},
        {"VARINN_ORG", QStringLiteral("7701234567")},
        {"VARKPP_ORG", QStringLiteral("770101001")},
        {"VAROKPO_ORG", QStringLiteral("12345678")},
        {"VAROKONH_ORG", QStringLiteral("71100")},
        {"VARID_COUNTRY_ORG", qint64(643)},
        {"VARNAME_COUNTRY_ORG", QStringLiteral("Россия")},
        {"VARID_CITIES_ORG", qint64(77)},
        {"VARNAME_CITY_ORG", QStringLiteral("Москва")},
        {"VARADDRESS_ORG", QStringLiteral("ул. Лесная, 5")},
        {"VARDEFAULT_ID_ACCOUNT_ORG", qint64(41)},
        {"VARDEFAULT_ACCOUNT_ORG", QStringLiteral("40702810000000000001")},
        {"VARDEFAULT_CORR_ACCOUNT_ORG", QStringLiteral("30101810400000000001")},
        {"VARDEFAULT_ID_BANK_ORG", qint64(31)},
        {"VARDEFAULT_NAME_BANK_ORG", QStringLiteral("Банк \"Северный\"")},
        {"VARDEFAULT_NAME_CITY_ORG", QStringLiteral("Москва")},
        {"VARDEFAULT_ID_CITY_ORG", qint64(77)},
        {"VARDEFAULT_INN_BANK_ORG", QStringLiteral("7700000001")},
        {"VARDEFAULT_BIK_BANK_ORG", QStringLiteral("044525001")},
        {"VARMDLPSentTypeORG", InControl<QLabel>(f, "LabSentTypeORG")->text()},
        {"VARMDLPSentTypeInvoice", QStringLiteral("-")},
        {"VARCntMarking", f->RowsView()->LabCntMarking->text()},
        {"VARCntMarkingRows", f->RowsView()->LabCNTMarkingRows->text()},
        {"VARCntMarks", f->RowsView()->LabCntMarks->text()},
        {"VARID_STORAGE", qint64(1001)},
        {"VARNAME_STORAGE", QStringLiteral("Склад А")},
        {"VARINN_STORAGE", empty},
        {"VARKPP_STORAGE", empty},
        {"VAROKPO_STORAGE", empty},
        {"VAROKONH_STORAGE", empty},
        {"VARID_COUNTRY_STORAGE", qint64(0)},
        {"VARNAME_COUNTRY_STORAGE", empty},
        {"VARID_CITIES_STORAGE", qint64(0)},
        {"VARNAME_CITY_STORAGE", empty},
        {"VARADDRESS_STORAGE", empty},
        {"VARDEFAULT_ID_ACCOUNT_STORAGE", qint64(0)},
        {"VARDEFAULT_ACCOUNT_STORAGE", empty},
        {"VARDEFAULT_CORR_ACCOUNT_STORAGE", empty},
        {"VARDEFAULT_ID_BANK_STORAGE", qint64(0)},
        {"VARDEFAULT_NAME_BANK_STORAGE", empty},
        {"VARDEFAULT_NAME_CITY_STORAGE", empty},
        {"VARDEFAULT_ID_CITY_STORAGE", qint64(0)},
        {"VARDEFAULT_INN_BANK_STORAGE", empty},
        {"VARDEFAULT_BIK_BANK_STORAGE", empty},
        {"VARID_ORG2", qint64(0)},
        {"VARNAME_ORG2", empty},
        {"VARINN_ORG2", empty},
        {"VARKPP_ORG2", empty},
        {"VAROKPO_ORG2", empty},
        {"VAROKONH_ORG2", empty},
        {"VARID_COUNTRY_ORG2", qint64(0)},
        {"VARNAME_COUNTRY_ORG2", empty},
        {"VARID_CITIES_ORG2", qint64(0)},
        {"VARNAME_CITY_ORG2", empty},
        {"VARADDRESS_ORG2", empty},
        {"VARDEFAULT_ID_ACCOUNT_ORG2", qint64(0)},
        {"VARACCOUNT_DEFAULT_ORG2", empty},
        {"VARDEFAULT_CORR_ACCOUNT_ORG2", empty},
        {"VARDEFAULT_ID_BANK_ORG2", qint64(0)},
        {"VARDEFAULT_NAME_BANK_ORG2", empty},
        {"VARDEFAULT_NAME_CITY_ORG2", empty},
        {"VARDEFAULT_ID_CITY_ORG2", qint64(0)},
        {"VARDEFAULT_INN_BANK_ORG2", empty},
        {"VARDEFAULT_BIK_BANK_ORG2", empty},
        {"VARID_DOC_REASON", qint64(5)},
        {"VARNAME_DOC_REASON", QStringLiteral("Приход")},
        {"VARADV_ORG", QStringLiteral("по доверенности")},
        {"VARADV_STORAGE", empty},
        {"VARADV_DOC_REASON", empty},
        {"VARSUMMARY_INVOICE_IN_WORDS", QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 копеек.")},
        {"VARAdvInfo_1", QStringLiteral("'O''Brien'")},
        {"VARAdvInfo_2", false},
        {"VARAdvInfo_3", QStringLiteral("''")},
        {"VARAdvInfo_4", QDateTime(QDate(2026, 5, 6), QTime(0, 0))},
        {"VARAdvInfo_5", 12.5},
    };
    const QList<QPair<QString, QVariant>> actual = f->RepoVariables();
    QStringList names, goldenNames;
    for (const auto& [name, value] : actual)
        names << name;
    for (const auto& [name, value] : golden)
        goldenNames << name;
    // Comparing the names as whole lists reports a missing, extra or moved variable by name. It
    // does not stop the test, so the values are still compared.
    EXPECT_EQ(names, goldenNames);
    // The shorter length bounds the loop because the lists may differ in size. Pairs are matched
    // by position, so one missing variable also makes the later ones fail.
    for (int i = 0; i < qMin(actual.size(), golden.size()); ++i) {
        const QVariant& a = actual[i].second;
        const QVariant& g = golden[i].second;
        // The types are compared explicitly because QVariant equality converts between numeric
        // types and would accept an int 1 for a qint64 1.
        EXPECT_TRUE(a.metaType() == g.metaType() && a == g)
            << actual[i].first.toStdString() << ": " << describe(a).toStdString() << " expected " << describe(g).toStdString();
    }

    // The data request sets them on the manager that owns the asking component, and copies the rows.
    TRepoManager manager(f);
    // Being the manager's child is what lets NeedRepoData find the manager. It has to be declared
    // after the manager: it is then destroyed first and detaches itself, whereas otherwise the
    // manager would delete an object living on the stack.
    QObject engine(&manager);
    f->NeedRepoData(&engine);
    const TStringList& vars = manager.VarList();
    const int i = vars.IndexOfName(QStringLiteral("VARAdvInfo_1"));
    // A name that is not found gives a negative index, so the test stops here before using it in
    // Objects().
    ASSERT_GE(i, 0);
    // The value is held as a variant in the object attached to the entry, still with its quotes.
    EXPECT_EQ(vars.Objects(i).value<TVarListObject>().Value, QVariant(QStringLiteral("'O''Brien'")));
    ASSERT_TRUE(f->CDSPrint);
    // One row is expected, the one added above.
    EXPECT_EQ(f->CDSPrint->RecordCount(), 1);
    // Without a parent there is no manager to fill, and the request must throw instead of passing
    // silently.
    QObject stray;
    EXPECT_THROW(f->NeedRepoData(&stray), Exception);
}

} // namespace
