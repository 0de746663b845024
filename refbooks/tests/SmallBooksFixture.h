// A database from the schema scripts with the central data module connected to it, for the tests of
// the small books, their list windows and edit forms.
#ifndef REFBOOKS_TESTS_SMALLBOOKSFIXTURE_H
#define REFBOOKS_TESTS_SMALLBOOKSFIXTURE_H

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class SmallBooksTest : public DatabaseTest
{
protected:
    class THost : public IDMHost
    {
    public:
        TMemIniFile Ini{QString()};
        TCustomIniFile* AppIni() override { return &Ini; }
    };

    void SetUp() override
    {
        for (const char* table : {"VALUTA_RATE", "VALUTA", "BANKS", "CITIES", "COUNTRIES", "ORGS", "ORGS_GROUPS",
                                  "CERTIFIERS_CODES", "CERTIFIERS", "DB_USERS", "DB_USERS_GROUPS", "ENUMS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
    }
    void TearDown() override { dm.reset(); }

    static void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &db()); }
    static QVariant value(const QString& sql, const QVariantList& values = {})
    {
        return FIBQueryValue(sql, values, &db());
    }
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
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TDM> dm;
    QObject owner;
};

#endif // REFBOOKS_TESTS_SMALLBOOKSFIXTURE_H
