// Book tests on the shared database with a data module connected to it.
#ifndef REFBOOKS_TESTS_REFDMTEST_H
#define REFBOOKS_TESTS_REFDMTEST_H

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <functional>
#include <initializer_list>
#include <memory>

class RefDMTest : public DatabaseTest
{
protected:
    class THost : public IDMHost
    {
    public:
        TMemIniFile Ini{QString()};
        TCustomIniFile* AppIni() override { return &Ini; }
    };

    // Empties the tables in the order given, then connects a new data module to the database.
    void ConnectDM(std::initializer_list<const char*> EmptiedTables = {})
    {
        for (const char* table : EmptiedTables)
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
    }
    void TearDown() override { dm.reset(); }

    static void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &db()); }
    static QVariant value(const QString& sql, const QVariantList& values = {}) { return FIBQueryValue(sql, values, &db()); }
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

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    QObject owner;
};

#endif // REFBOOKS_TESTS_REFDMTEST_H
