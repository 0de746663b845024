// A database from the schema scripts with the data module connected, a logged-in test user and a
// year of invoices (2024): two storages of one chain, customers, a private person, a consignee,
// a supplier and a consignor, two users, two reasons, two sources of financing, a waybill with a
// standard route, a boolean additional field of each kind, and rows at the VAT rates 0, 10 and 20
// of the enumeration "nds" and at 18, which is not in it.
//
// Each month: two incoming invoices (1000 + 2m + k) of four rows (rates 0, 10, 10/20, 18 as
// accounting/sale), and four outgoing invoices (5000 + 4m + k) of k + 1 rows shipped from the
// month's first incoming invoice; the fourth outgoing one goes to a private person, is unshipped and
// counts its quantity in halves.
#ifndef JOURNALS_TESTS_INVOICESLISTFIXTURE_H
#define JOURNALS_TESTS_INVOICESLISTFIXTURE_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "journals/InvoicesListQuery.h"
#include "journals/InvoicesListTotals.h"
#include "journals/JournalsRegistration.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Gives the register tests a seeded year of invoices and the means to compare a register with
// plain SQL. The data is seeded once per suite and shared by its tests, so a test that adds or
// changes documents has to put the database back itself. The connection, the notices, the
// temporary folder and the user are set up anew for each test. run() builds a register query and
// executes it in a transaction that is rolled back, ids() collects what it lists, and idsOf() and
// money() get the expected values straight from the tables.
class InvoicesListTest : public DataModuleTest
{
protected:
    // Hides the base's static method of the same name, so it has to call that one itself, and
    // first: Seed needs the database to exist.
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        Seed();
    }

    // The ids are computed, so a test can tell a document's month and place from its number. With
    // m counted from 0, incoming 1005 is 1000 + 2*2 + 1, the second one of March, and outgoing
    // 5030 is 5000 + 4*7 + 2, the third one of August. A row's id is its document's id times ten
    // plus j, so 10000 is the first row of invoice 1000.
    static void Seed()
    {
        // Tables that refer to others stand ahead of the tables they refer to, for instance rows
        // ahead of their invoices and those ahead of the organisations.
        clear({"WAYBILL_ROWS", "WAYBILLS", "STD_WAYBILLS", "OUT_INVOICES_ADV_VALUES", "IN_INVOICES_ADV_VALUES",
               "OUT_INVOICES_ADV_NAMES", "IN_INVOICES_ADV_NAMES", "IN_INVOICES_ROWS_JOIN", "OUT_INVOICES_ROWS",
               "OUT_INVOICES", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "GOODS", "DOC_REASONS", "ORGS"});
        // Compared in upper case so that an entry spelled in another case goes too and the new one
        // is the sole "nds".
        exec("delete from enums where upper(name) = 'NDS'");
        exec("insert into enums (name, fvalues) values ('nds', '0,10,20')");
        exec("insert into orgs (id, name) values (31, 'Сеть')");
        // Refers to organisation 31 as its parent, so that one is inserted first. Storage 12 has
        // no parent.
        exec("insert into orgs (id, name, id_parent_org, inn) values (11, 'Аптека 1', 31, '7701')");
        exec("insert into orgs (id, name, inn) values (12, 'Склад 2', '7702')");
        exec("insert into orgs (id, name, smallname, inn) values (21, 'ООО \"Ромашка\"', 'Ромашка', '5001')");
        exec("insert into orgs (id, name, smallname) values (22, 'Бета', 'Б')");
        exec("insert into orgs (id, name) values (23, 'Поставщик')");
        exec("insert into orgs (id, name) values (24, 'Грузополучатель')");
        exec("insert into orgs (id, name) values (25, 'Агент Смит')");
        exec("insert into orgs (id, name) values (26, 'Фонд ОМС')");
        exec("insert into orgs (id, name) values (27, 'Бюджет города')");
        exec("insert into orgs (id, name) values (28, 'Отправитель')");
        // The users are not among the tables cleared above, so these ids may already exist;
        // matching on id updates such a row where an insert would fail.
        exec("update or insert into db_users (id, name) values (41, 'Кассир Анна') matching (id)");
        exec("update or insert into db_users (id, name) values (42, 'Петров') matching (id)");
        exec("insert into doc_reasons (id, code, name) values (51, 'SALE', 'Продажа')");
        exec("insert into doc_reasons (id, code, name) values (52, 'RET', 'Возврат')");
        exec("insert into goods (id, code, name) values (71, '1001', 'Аспирин')");
        exec("insert into goods (id, code, name) values (72, '1002', 'Бинт')");
        exec("insert into goods (id, code, name) values (73, '1003', 'Йод')");
        exec("insert into goods (id, code, name) values (74, '1004', 'Вата')");
        exec("insert into std_waybills (id, name) values (602, 'Маршрут 1')");
        exec("insert into waybills (id, date_doc, number_doc, id_std_waybills) values (601, '2024-06-01', 'ПЛ-1', 602)");
        // The ids 91 and 92 return in the register's column names, ADVINFO91 and ADVINFO92.
        exec("insert into out_invoices_adv_names (id, name, typeid, isenabled) values (91, 'Оплачено', 1, 1)");
        exec("insert into in_invoices_adv_names (id, name, typeid, isenabled) values (92, 'Проверено', 1, 1)");
        // One server-side block makes 24 incoming and 48 outgoing invoices. Outgoing invoice k has
        // k + 1 rows of quantity k + 1, so a month has 1 + 2 + 3 + 4 = 10 of them; at k = 3 the
        // quantity 4 over quantity_dnmr 2 counts as 2. Field 91 gets values in the months with
        // even m alone, '1' or '0', whereas field 92 holds the word 'True', so both spellings of a
        // boolean occur. Waybill rows of outgoing invoices take the ids 105000 to 105044, and
        // 200000 for the incoming one stays clear of them.
        exec(R"(execute block as
declare m int; declare k int; declare j int; declare iid bigint; declare oid bigint; declare rid bigint;
declare d date; declare nds_in int; declare nds_out int;
begin
  m = 0;
  while (m < 12) do begin
    k = 0;
    while (k < 2) do begin
      iid = 1000 + m * 2 + k;
      d = dateadd(m month to date '2024-01-03') + k * 10;
      insert into in_invoices (id, date_doc, time_doc, number_doc, id_storage, id_orgs, id_orgs_consignor, id_db_users,
        id_doc_reasons, dt_accepted, id_orgs_source_of_finance, number_fact_orgs, date_shipping, info_preq)
      values (:iid, :d, '10:00', 'П-' || :iid, iif(:k = 0, 11, 12), iif(mod(:m, 3) = 2, null, 23),
        iif(:k = 1, 28, null), iif(:k = 0, 41, 42), iif(mod(:m, 2) = 0, 51, 52), iif(:k = 0, :d + 1, null),
        iif(mod(:m, 3) = 0, 26, iif(mod(:m, 3) = 1, 27, null)), iif(:k = 0, 'СФ-' || :iid, null), :d,
        iif(:k = 1, 'заявка', null));
      j = 0;
      while (j < 4) do begin
        rid = iid * 10 + j;
        nds_out = decode(j, 0, 0, 1, 10, 2, 20, 18);
        nds_in = iif(j = 2, 10, nds_out);
        insert into cards (id, id_goods, price, nds) values (:rid, 71 + :j, 10 + :j + :m, :nds_in);
        insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, price_out,
          nds, nds_out)
        values (:rid, :iid, 71 + :j, :rid, 100 + :k, 1, 12 + :j + :m, 15 + :j + :m, :nds_in, :nds_out);
        j = j + 1;
      end
      update in_invoices set summary_price = (select sum(price * quantity) from in_invoices_rows where id_in_invoices = :iid),
        summary_price_out = (select sum(price_out * quantity) from in_invoices_rows where id_in_invoices = :iid),
        summary_nds = 0, summary_nds_out = 0 where id = :iid;
      k = k + 1;
    end
    k = 0;
    while (k < 4) do begin
      oid = 5000 + m * 4 + k;
      d = dateadd(m month to date '2024-01-05') + k * 7;
      insert into out_invoices (id, date_doc, time_doc, number_doc, id_storage, id_orgs, name_org, id_orgs_consignee,
        id_orgs_agent, id_db_users, id_doc_reasons, date_shipping, number_fact, discount_percent, info_preq,
        cash_serial_num, cash_session)
      values (:oid, :d, dateadd(:k * 3 hour to time '08:00'), 'Р-' || :oid, iif(mod(:k, 2) = 0, 11, 12),
        decode(:k, 0, 21, 1, 22, 2, 21, null), iif(:k = 3, 'Иванов', null), iif(:k = 1, 24, null),
        iif(:k = 2, 25, null), iif(:k < 2, 41, 42), iif(:k = 3, 52, 51), iif(:k = 3, null, :d),
        iif(mod(:k, 2) = 0, 'СФ-' || :oid, null), decode(:k, 1, 5, 2, -3, 0), iif(:k = 0, 'заявка', null),
        iif(:k = 3, 'KKT-1', null), iif(:k = 3, '7', null));
      j = 0;
      while (j <= k) do begin
        rid = oid * 10 + j;
        insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, price, nds)
        values (:rid, :oid, (1000 + :m * 2) * 10 + :j, 71 + :j, 1 + :k, iif(:k = 3, 2, 1), 20 + :j + :m,
          decode(:j, 0, 0, 1, 10, 2, 20, 18));
        j = j + 1;
      end
      update out_invoices set summary_price = (select sum(price * quantity / quantity_dnmr) from out_invoices_rows
        where id_out_invoices = :oid), summary_nds = 0 where id = :oid;
      if (k = 0) then
        insert into waybill_rows (id, id_waybills, id_out_invoices) values (:oid + 100000, 601, :oid);
      if (mod(m, 2) = 0) then
        insert into out_invoices_adv_values (id, id_out_invoices, id_out_invoices_adv_names, fvalue)
        values (:oid, :oid, 91, iif(:k < 2, '1', '0'));
      k = k + 1;
    end
    insert into in_invoices_adv_values (id, id_in_invoices, id_in_invoices_adv_names, fvalue)
    values (:m + 1, 1000 + :m * 2, 92, 'True');
    m = m + 1;
  end
  insert into waybill_rows (id, id_waybills, id_in_invoices) values (200000, 601, 1000);
end)");
    }

    void SetUp() override
    {
        RegisterJournals();
        RegisterInvoicesIn();
        RegisterInvoicesOut();
        connectDM();
        // Drops the notices left over from connecting or from before, so that notices() shows what
        // the test itself caused.
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        // Comes after the base has shut down and while appFolder still exists, since members are
        // destroyed after TearDown.
        FreeAppIniFile();
    }

    // The whole year.
    static TInvoicesListFilter Year()
    {
        TInvoicesListFilter f;
        f.minDate = QDate(2024, 1, 1);
        f.maxDate = QDate(2024, 12, 31);
        // The same order that ilOpenYear chooses in the windows.
        f.order = 9;
        return f;
    }

    // Runs the register's query with its id sets in one transaction; Read sees the open dataset.
    void run(const TInvoicesListQuery& Query, const TInvoicesListFilter& Filter,
             const std::function<void(TDataSet*)>& Read)
    {
        // The VAT rates and the additional fields are passed in because the query's columns depend
        // on them.
        TInvoicesListSql s = Query.Build(Filter, dm->GetEnumNDSArr(), adv(Query));
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.ensureStarted();
        // The id sets are saved through the transaction that reads them, and before the query is
        // opened, because the query looks them up in the database.
        s.ids.Save(&tr);
        TFbDataSet ds(&tr);
        ds.SetSQL(s.Text());
        for (const auto& [name, v] : s.params)
            ds.Query()->setParam(name, v);
        ds.Open();
        // The dataset is closed right after this call, so Read must copy out what it needs.
        Read(&ds);
        ds.Close();
        // Removes the saved id sets again, so one run leaves nothing behind for the next.
        tr.rollback();
    }
    // The document ids the query lists, in its order.
    QList<qint64> ids(const TInvoicesListQuery& Query, const TInvoicesListFilter& Filter)
    {
        QList<qint64> r;
        run(Query, Filter, [&](TDataSet* ds) {
            for (ds->First(); !ds->Eof(); ds->Next())
                r << ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        });
        return r;
    }
    // The ids a plain select over the header table gives, ascending.
    static QList<qint64> idsOf(const QString& Sql)
    {
        // Takes the first column in the order in which the select returns it; nothing is sorted
        // here.
        QList<qint64> r;
        for (const QVariantList& row : SelectRows(db(), Sql))
            r << row.value(0).toLongLong();
        return r;
    }
    ArrAdvInfoTypes adv(const TInvoicesListQuery& Query)
    {
        ArrAdvInfoTypes a;
        // The table of field names is derived from the query's own, so one helper serves both
        // kinds of invoice.
        LoadAdvInfoTypes(Query.Table() + QStringLiteral("_adv_names"), true, a, dm->FibDB());
        return a;
    }
    // Money as the database sums it, for comparison with the register's totals.
    static Currency money(const QString& Sql)
    {
        const QVariant v = value(Sql);
        // A sum over no rows is null in SQL and counts as zero here.
        return v.isNull() || !v.isValid() ? Currency() : Currency::fromDouble(v.toDouble());
    }
    // "header|message" of every notice on screen.
    static QStringList notices()
    {
        QStringList texts;
        // A notice without a header gives a text that starts with the bar.
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText() + u'|' + a->MessageText();
        return texts;
    }

    // Declared before the two settings that use its path, so it is created before them and removed
    // after them. The application's files and temporary tables thus stay in a folder of the test's
    // own.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, appFolder.path() + QStringLiteral("/tmp")};
    // Has qApp as its parent but is deleted by the fixture's destructor, which also detaches it
    // from qApp; the next test creates a new one.
    TestUser* user = new TestUser(qApp);

public:
    ~InvoicesListTest() override { delete user; }
};

#endif // JOURNALS_TESTS_INVOICESLISTFIXTURE_H
