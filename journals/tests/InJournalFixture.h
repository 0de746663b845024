// A database from the schema scripts with the central data module connected to it and a logged-in
// test user, for the incoming-goods journal and the goods-code sets: goods with codes and names
// (one with a quote), producers with a country, storages and suppliers.
#ifndef JOURNALS_TESTS_INJOURNALFIXTURE_H
#define JOURNALS_TESTS_INJOURNALFIXTURE_H

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class InJournalTest : public DatabaseTest
{
protected:
    class THost : public IDMHost
    {
    public:
        TMemIniFile Ini{QString()};
        TCustomIniFile* AppIni() override { return &Ini; }
    };

    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        exec(QStringLiteral("insert into countries (id, name) values (1, 'Германия')"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (11, 'Байер', 1)"));
        exec(QStringLiteral("insert into producers (id, name) values (12, 'Фармстандарт')"));
        exec(QStringLiteral("insert into orgs (id, name) values (21, 'Склад Центр')"));
        exec(QStringLiteral("insert into orgs (id, name) values (22, 'Склад Север')"));
        exec(QStringLiteral("insert into orgs (id, name) values (31, 'Поставщик Протек')"));
        exec(QStringLiteral("insert into orgs (id, name) values (32, 'Поставщик Катрен')"));
        const struct { int id; const char* code; const char* name; } goods[] = {
            {101, "AB100", "Аспирин таб."}, {102, "AB200", "Анальгин таб."}, {103, "AC100", "Амоксициллин"},
            {104, "XY1", "Бинт стерильный"}, {105, "XY2", "Вата O'Brien"}, {106, "AB*", "Звёздочка"},
        };
        for (const auto& g : goods)
            exec(QStringLiteral("insert into goods (id, code, name) values (?, ?, ?)"),
                 {g.id, QString::fromUtf8(g.code), QString::fromUtf8(g.name)});
    }

    void SetUp() override
    {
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
    // "header|message" of every notice on screen.
    static QStringList notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText() + u'|' + a->MessageText();
        return texts;
    }
    // Saves a picture of the widget when OST_SHOTS_DIR names a folder.
    static void saveShot(QWidget* Widget, const char* Name)
    {
        const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
    }

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    ~InJournalTest() override { delete user; }
};

#endif // JOURNALS_TESTS_INJOURNALFIXTURE_H
