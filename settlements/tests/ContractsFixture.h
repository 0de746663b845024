// A database from the schema scripts with the central data module connected to it, a logged-in
// test user, program folders of the test's own, and the rows the contract tests share: two
// clients (one with a manager), a supplier, a storage, two services and a contract type with
// three service lines.
#ifndef SETTLEMENTS_TESTS_CONTRACTSFIXTURE_H
#define SETTLEMENTS_TESTS_CONTRACTSFIXTURE_H

#include "gui/tests/NoticeTestSupport.h"
#include "testkit/WindowShots.h"
#include "testkit/ModalAnswers.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "settlements/ContractsControls.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The books of the clients' library that the contract windows bind by class name, as plain books
// over their tables (that library stands above this one).
class tr7RefElementManagers : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementManagers(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
};
class tr7RefElementServiceJobs : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementServiceJobs(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("SERVICE_JOBS"); }
};
inline const bool contractsTestBooksRegistered = [] {
    RegisterRefElementClass<tr7RefElementManagers>();
    RegisterRefElementClass<tr7RefElementServiceJobs>();
    return true;
}();

class ContractsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        clear({"CONTACTS", "VISITORS", "SERVICE_JOB_JOURNAL_CL", "SERVICE_JOB_JOURNAL", "IN_PAYMENT_JOINS",
               "OUT_ORGS_SPEC_SJ", "OUT_ORGS_SPEC", "IN_ORGS_SPEC", "OUT_ORGS_CONTRACTS_SLEEP", "OUT_ORGS_CONTRACTS",
               "IN_ORGS_CONTRACTS", "OUT_ORGS_CTYPES_SPEC_SJ", "OUT_ORGS_CONTRACT_TYPES", "OUT_ORGS_CONTRACT_TYPES_GR",
               "SERVICE_JOBS", "ORGS_ACCOUNTS", "ORGS", "INI"});
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (90, 'Менеджер Орлов', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, id_manager, birthday) values "
                            "(101, 'Иванов Пётр', 1, 90, '1990-02-28')"));
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (102, 'Сидорова Анна', 1)"));
        exec(QStringLiteral("insert into orgs (id, name) values (103, 'Поставщик Фарм')"));
        exec(QStringLiteral("insert into orgs (id, name) values (104, 'Аптека на Мира')"));
        exec(QStringLiteral("insert into service_jobs (id, name, price, isdisabled) values (401, 'Йога', 500, 0)"));
        exec(QStringLiteral("insert into service_jobs (id, name, price, isdisabled) values (402, 'Бассейн', 300, 0)"));
        exec(QStringLiteral("insert into out_orgs_contract_types (id, name, days, summary, visitors_count, time_start, "
                            "isdisabled, iscommon) values (501, 'Абонемент', 30, 3000, 12, '08:00', 0, 0)"));
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("insert into out_orgs_ctypes_spec_sj (id_out_orgs_contract_types, id_service_jobs, "
                                "price, quantity) values (501, ?, ?, ?)"),
                 {i == 1 ? 402 : 401, 100 * (i + 1), 4 + i});
        connectDM();
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        FreeAppIniFile();
    }

    static QVariant insertReturning(const QString& sql, const QVariantList& values = {})
    {
        return FibExecSQL(sql, values, &db());
    }
    static QVariantList values(const QString& sql, const QVariantList& params = {})
    {
        return FIBQueryValues(sql, params, &db());
    }
    static qint64 count(const QString& sql, const QVariantList& values = {}) { return value(sql, values).toLongLong(); }
    // The message of what body raises, "(no error)" when it raises nothing.
    static QString message(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // A contract row of client idOrgs written straight into the table; its id.
    static qint64 contract(qint64 idOrgs, const QDate& dateDoc, const QVariant& dateStart = {},
                           const QVariant& dateEnd = {}, const QVariant& daysEnd = {}, const QVariant& summary = 0)
    {
        return FibExecSQL(QStringLiteral("insert into out_orgs_contracts (id_orgs, date_doc, date_start, date_end, days_end, "
                                    "summary) values (?, ?, ?, ?, ?, ?) returning id"),
                     {idOrgs, dateDoc, dateStart.isValid() ? dateStart : VarNull(),
                      dateEnd.isValid() ? dateEnd : VarNull(), daysEnd.isValid() ? daysEnd : VarNull(), summary},
                          &db())
            .toLongLong();
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    ~ContractsTest() override { delete user; }
};

#endif // SETTLEMENTS_TESTS_CONTRACTSFIXTURE_H
