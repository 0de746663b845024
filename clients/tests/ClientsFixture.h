// A database from the schema scripts with the central data module connected to it, a logged-in
// test user and program folders of the test's own, for the clients' windows and books.
#ifndef CLIENTS_TESTS_CLIENTSFIXTURE_H
#define CLIENTS_TESTS_CLIENTSFIXTURE_H

#include "gui/tests/NoticeTestSupport.h"
#include "testkit/WindowShots.h"
#include "testkit/ModalAnswers.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class ClientsTest : public DatabaseTest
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
        for (const char* table : {"CONTACTS_CHECK", "CONTACTS", "CONTACT_TYPES", "OUT_ORGS_CONTRACTS", "ORGS_IMAGES",
                                  "ORGS_ADV", "ORGS", "ENUMS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        dm.reset();
        FreeAppIniFile();
    }

    static void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &db()); }
    static QVariant value(const QString& sql, const QVariantList& values = {}) { return FIBQueryValue(sql, values, &db()); }
    static QVariantList values(const QString& sql, const QVariantList& params = {})
    {
        return FIBQueryValues(sql, params, &db());
    }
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
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    ~ClientsTest() override { delete user; }
};

#endif // CLIENTS_TESTS_CLIENTSFIXTURE_H
