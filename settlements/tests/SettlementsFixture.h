// A database from the schema scripts for the payment tests, with short writers of the rows the
// payments meet: counterparties, contracts, service participations, invoices and payments.
#ifndef SETTLEMENTS_TESTS_SETTLEMENTSFIXTURE_H
#define SETTLEMENTS_TESTS_SETTLEMENTSFIXTURE_H

#include "gui/tests/NoticeTestSupport.h"
#include "testkit/WindowShots.h"
#include "testkit/ModalAnswers.h"
#include "core/Currency.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <QStringList>
#include <QVariant>

// The writers insert rows under ids the test picks, so expectations can name them. Sides cross
// over: client documents are in the OUT tables and are paid by IN payments, supplier documents the
// other way round. A writer does not create the rows it points to, so plant the counterparty,
// basis, contract or payment before whatever refers to it.
class SettlementsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // Pointing rows are listed ahead of the rows they point to: links, then payments, journal
        // entries, invoices, contracts and last the bases. A new table belongs before those it
        // refers to.
        clear({"IN_PAYMENT_JOINS", "OUT_PAYMENT_JOINS", "IN_PAYMENTS", "OUT_PAYMENTS", "SERVICE_JOB_JOURNAL_CL",
               "SERVICE_JOB_JOURNAL", "SERVICE_JOBS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_ROWS",
               "IN_INVOICES", "OUT_ORGS_CONTRACTS", "IN_ORGS_CONTRACTS", "DOC_REASONS"});
        // Counterparties go after every document that names them. Ids above 99 are left alone.
        exec(QStringLiteral("delete from orgs where id between 1 and 99"));
        for (qint64 id : {1, 2, 3, 9})
            exec(QStringLiteral("insert into orgs (id, name) values (?, ?)"), {id, QStringLiteral("Орг %1").arg(id)});
    }

    // Exact money from its decimal text ("60", "0.0049", "-30.5").
    static QVariant money(const char* text)
    {
        // The sign is taken off first, as "-0.5" would otherwise lose it: its whole part "-0"
        // parses to plain 0.
        QString t = QString::fromLatin1(text);
        const bool negative = t.startsWith(u'-');
        if (negative)
            t = t.mid(1);
        const int dot = t.indexOf(u'.');
        // The raw value counts ten-thousandths, and the fraction is padded on the right to four
        // digits: "30.5" gives 300000 + 5000 = 305000, "0.0049" gives 49. Give at most four
        // decimals, because padding does not shorten a longer fraction.
        const qint64 raw = (dot < 0 ? t : t.left(dot)).toLongLong() * 10000
                           + (dot < 0 ? 0 : t.mid(dot + 1).leftJustified(4, u'0').toLongLong());
        return QVariant::fromValue(Currency::fromRaw(negative ? -raw : raw));
    }
    // Counted from zero: day(0) is 2024-03-01 and day(30) is 2024-03-31.
    static QDate day(int d) { return QDate(2024, 3, 1).addDays(d); }

    // Client (OUT) or supplier (IN) contract.
    static void contract(bool Client, qint64 ID, qint64 Org, QDate Date, const char* Summary, QDate Deadline = {})
    {
        // Without a valid deadline the column is set to null rather than to some date.
        exec(QStringLiteral("insert into %1_orgs_contracts (id, id_orgs, date_doc, number_doc, summary, pay_deadline) "
                            "values (?, ?, ?, ?, ?, ?)")
                 .arg(Client ? u"out" : u"in"),
             {ID, Org, Date, QStringLiteral("Д-%1").arg(ID), money(Summary),
              Deadline.isValid() ? QVariant(Deadline) : QVariant::fromValue(nullptr)});
    }
    // A service participation of Org in a journal entry of that date.
    static void service(qint64 ID, qint64 Org, QDate Date, const char* Summary, qint64 Contract = 0, bool Cancelled = false)
    {
        // The journal entry takes the participation's id plus 1000 and is inserted first, since
        // the participation refers to it. The date and the cancellation, set to noon of that day,
        // are kept on the entry, not on the participation.
        exec(QStringLiteral("insert into service_job_journal (id, date_doc, cancelled_dt) values (?, ?, ?)"),
             {ID + 1000, Date, Cancelled ? QVariant(QDateTime(Date, QTime(12, 0))) : QVariant::fromValue(nullptr)});
        exec(QStringLiteral("insert into service_job_journal_cl (id, id_service_job_journal, id_orgs, summary, "
                            "id_out_orgs_contracts) values (?, ?, ?, ?, ?)"),
             {ID, ID + 1000, Org, money(Summary), Contract ? QVariant(Contract) : QVariant::fromValue(nullptr)});
    }
    static void payment(bool In, qint64 ID, qint64 Org, QDate Date, const char* Summary, int Type = 0,
                        bool WithoutJoins = false)
    {
        // In the statement tests type 0 reads as cash and type 1 as cashless.
        exec(QStringLiteral("insert into %1_payments (id, id_orgs, date_doc, summary, type_doc, is_without_joins) "
                            "values (?, ?, ?, ?, ?, ?)")
                 .arg(In ? u"in" : u"out"),
             {ID, Org, Date, money(Summary), Type, WithoutJoins ? 1 : 0});
    }
    // A link of an incoming (IN) or outgoing payment to a contract (Kind 2), participation (3) or
    // invoice row (1).
    static void link(bool In, qint64 ID, qint64 Payment, int Kind, qint64 Doc, const char* Summary)
    {
        // An incoming payment links to OUT documents and an outgoing one to IN documents. Any Kind
        // other than 2 or 3 is taken as an invoice row, so Doc must then be the row's id, not the
        // invoice's.
        const QString column = Kind == 2   ? (In ? QStringLiteral("id_out_orgs_contracts") : QStringLiteral("id_in_orgs_contracts"))
                               : Kind == 3 ? QStringLiteral("id_service_job_journal_cl")
                                           : (In ? QStringLiteral("id_out_invoices_rows") : QStringLiteral("id_in_invoices_rows"));
        exec(QStringLiteral("insert into %1_payment_joins (id, id_%1_payments, %2, summary) values (?, ?, ?, ?)")
                 .arg(In ? u"in" : u"out", column),
             {ID, Payment, Doc, money(Summary)});
    }
    // A basis of invoices: kind 0 a plain one, 1 or 2 its invoice_type.
    static void reason(qint64 ID, int InvoiceType)
    {
        exec(QStringLiteral("insert into doc_reasons (id, name, code, is_money_client, is_money_supplier, invoice_type) "
                            "values (?, ?, ?, 1, 1, ?)"),
             {ID, QStringLiteral("Основание %1").arg(ID), QStringLiteral("R%1").arg(ID), InvoiceType});
    }
    // A client (OUT) or supplier (IN) invoice with one row.
    static void invoice(bool Client, qint64 ID, qint64 Org, QDate Date, const char* Summary, qint64 Reason,
                        QDate Deadline = {})
    {
        const QString p = Client ? QStringLiteral("out") : QStringLiteral("in");
        // The amount is written to the header alone, and the shipping date equals the document
        // date.
        exec(QStringLiteral("insert into %1_invoices (id, id_orgs, date_doc, number_doc, summary_price, id_doc_reasons, "
                            "pay_deadline, date_shipping) values (?, ?, ?, ?, ?, ?, ?, ?)")
                 .arg(p),
             {ID, Org, Date, QStringLiteral("Н-%1").arg(ID), money(Summary), Reason,
              Deadline.isValid() ? QVariant(Deadline) : QVariant::fromValue(nullptr), Date});
        // The row's id is the invoice's plus one: a link to invoice 300 has to name 301.
        exec(QStringLiteral("insert into %1_invoices_rows (id, id_%1_invoices) values (?, ?)").arg(p), {ID + 1, ID});
    }

    // Counterparty 1 has a document of every source of the statement, counterparty 2 one contract.
    static void plantEverySource()
    {
        // One basis for each invoice_type. The statement shows invoices of type 2 as returns, and
        // the client invoice of type 1 does not appear in it.
        reason(7, 0);
        reason(8, 1);
        reason(9, 2);
        contract(true, 101, 1, day(1), "200", day(3));
        // Belongs to counterparty 2, so it would surface in a statement that failed to filter by
        // counterparty.
        contract(true, 102, 2, day(1), "500");
        payment(false, 20, 1, day(2), "30", 1);
        contract(false, 201, 1, day(4), "70");
        payment(true, 10, 1, day(5), "100");
        // Pays 60 of the contract's 200 and leaves 40 of payment 10 unlinked.
        link(true, 501, 10, 2, 101, "60");
        invoice(true, 300, 1, day(6), "90", 7, day(30));
        invoice(true, 310, 1, day(6), "11", 8);
        invoice(true, 320, 1, day(6), "15", 9);
        invoice(false, 400, 1, day(7), "40", 7);
        invoice(false, 410, 1, day(8), "5", 9);
        service(103, 1, day(9), "25");
        // Dated well after the other documents, so that an end date can cut off both this payment
        // and its link. It has a link of 20 although it is marked as being without links.
        payment(true, 11, 1, day(20), "50", 0, true);
        link(true, 502, 11, 2, 101, "20");
    }

    // "document:amount" of every link of the payment, in the order of the link ids.
    static QStringList links(bool In, qint64 Payment)
    {
        const QString p = In ? QStringLiteral("in") : QStringLiteral("out");
        // link() fills a single document column, so coalesce yields that document's id.
        const QString doc = In ? QStringLiteral("coalesce(id_out_orgs_contracts, id_service_job_journal_cl, id_out_invoices_rows)")
                               : QStringLiteral("coalesce(id_in_orgs_contracts, id_in_invoices_rows)");
        QStringList out;
        // The column list and prefix go in first and the payment id in a second step; neither text
        // contains a percent sign that the second step could replace.
        for (const QVariantList& row : SelectRows(db(), QStringLiteral("select %1, summary from %2_payment_joins where "
                                                                       "id_%2_payments = %3 order by id")
                                                            .arg(doc, p)
                                                            .arg(Payment)))
            out << row[0].toString() + u':' + row[1].value<Currency>().toString();
        return out;
    }
};

// The same database with the central data module connected, a logged-in test user and program
// folders of the test's own, for the windows.
class SettlementsWindowTest : public SettlementsTest
{
protected:
    void SetUp() override
    {
        SettlementsTest::SetUp();
        // Done before the data module connects, so that settings stored by an earlier test are
        // gone by then.
        exec(QStringLiteral("delete from ini where fsection = 'common'"));
        connectDM();
        CloseHints();
    }
    void TearDown() override
    {
        // Hints are closed while the data module is still up. The ini file is released last, when
        // the temporary folder still exists, as members outlive TearDown().
        CloseHints();
        DataModuleTest::TearDown();
        FreeAppIniFile();
    }

    QTemporaryDir appFolder;
    // Must stay declared after appFolder, whose path it uses; members are also destroyed in
    // reverse order, so this setting ends before the folder is removed.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    // The user lasts through TearDown() and goes with the fixture, so each test gets a new one and
    // refusals set in one test do not reach the next.
    ~SettlementsWindowTest() override { delete user; }
};

#endif // SETTLEMENTS_TESTS_SETTLEMENTSFIXTURE_H
