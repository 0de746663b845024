// A database from the schema scripts with a data module connected to it, and the rows that the
// tests of the service jobs share: two clients, two performers, a type and two services.
#ifndef CLIENTS_TESTS_SERVICEJOBSFIXTURE_H
#define CLIENTS_TESTS_SERVICEJOBSFIXTURE_H

#include "clients/ServiceJobJournalQuery.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "testkit/DataModuleTest.h"

#include <functional>
#include <gtest/gtest.h>

// Tests derive from this fixture, call its SetUp first, and then add journal entries and their
// clients with addEntry and addClient. The two service rows differ on purpose: 401 has a performer
// and a type, while 402 has neither, so joins on those columns also meet nulls.
class ServiceJobsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // The names run from referring tables to the ones they refer to: SERVICE_JOB_JOURNAL_CL
        // holds ids of SERVICE_JOB_JOURNAL, which in turn holds ids of SERVICE_JOBS. Keep that
        // order when a table is added.
        clear({"VISITORS", "SERVICE_JOB_JOURNAL_CL", "SERVICE_JOB_JOURNAL", "SERVICE_JOB_TMPL", "SERVICE_JOBS",
               "SERVICE_JOB_TYPES", "ORGS", "RANKS"});
        exec(QStringLiteral("insert into orgs (id, name) values (101, 'Иванов Пётр')"));
        exec(QStringLiteral("insert into orgs (id, name) values (102, 'Сидорова Анна')"));
        exec(QStringLiteral("insert into orgs (id, name, is_performer) values (201, 'Тренер Смирнов', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_performer) values (202, 'Тренер Орлова', 1)"));
        exec(QStringLiteral("insert into service_job_types (id, name) values (301, 'Групповые')"));
        exec(QStringLiteral("insert into service_jobs (id, name, price, id_performer, id_service_job_types, isdisabled) "
                            "values (401, 'Йога', 500, 201, 301, 0)"));
        exec(QStringLiteral("insert into service_jobs (id, name, price, isdisabled) values (402, 'Бассейн', 300, 0)"));
        connectDM();
    }

    static qint64 count(const QString& sql) { return value(sql).toLongLong(); }
    // Returns the text of a thrown Exception, or "(no error)" when the body ends normally, so a
    // comparison with an expected message fails if nothing was thrown. Other exception types pass
    // through to the test.
    static QString message(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // The values of column Column of every row of the select, in order.
    static QVariantList column(const TServiceJobSql& s, const QString& Column)
    {
        // The query is declared last and so is destroyed first, while its transaction still
        // exists.
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(s.sql);
        // Names and values are paired by index, so paramValues must be at least as long as
        // paramNames.
        for (int i = 0; i < s.paramNames.size(); ++i)
            q.setParam(s.paramNames[i], s.paramValues[i]);
        QVariantList values;
        for (q.execute(); !q.eof(); q.next())
            values << q.value(Column);
        return values;
    }
    // Goes through column, so the order of the select is kept and can be tested. A null becomes 0.
    static QList<qint64> ids(const TServiceJobSql& s, const QString& Column = QStringLiteral("ID"))
    {
        QList<qint64> r;
        for (const QVariant& v : column(s, Column))
            r << v.toLongLong();
        return r;
    }
    QString jobFields() { return dm->GetFieldsSQL(QStringLiteral("SERVICE_JOBS"), QStringLiteral("sj"), QStringLiteral("sj"), true); }
    // The date is ISO text and the start is hh:mm. A performer of 0 is stored as null, not as an
    // id.
    static void addEntry(qint64 id, qint64 job, const QString& date, const QString& start = QStringLiteral("10:00"),
                         qint64 performer = 0)
    {
        exec(QStringLiteral("insert into service_job_journal (id, id_service_jobs, date_doc, time_start, id_performer) "
                            "values (?, ?, ?, ?, ?)"),
             {id, job, QDate::fromString(date, Qt::ISODate), QTime::fromString(start, QStringLiteral("hh:mm")),
              performer == 0 ? QVariant::fromValue(nullptr) : QVariant(performer)});
    }
    // A contract of 0 is stored as null, as is a summary that is not given.
    static void addClient(qint64 id, qint64 entry, qint64 org, const QVariant& summary = QVariant::fromValue(nullptr),
                          qint64 contract = 0)
    {
        exec(QStringLiteral("insert into service_job_journal_cl (id, id_service_job_journal, id_orgs, summary, "
                            "id_out_orgs_contracts) values (?, ?, ?, ?, ?)"),
             {id, entry, org, summary, contract == 0 ? QVariant::fromValue(nullptr) : QVariant(contract)});
    }
};

#endif // CLIENTS_TESTS_SERVICEJOBSFIXTURE_H
