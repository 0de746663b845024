// The fixture of the look-up tests: a data module connected to the suite's database, the
// workstation settings in memory through a registered host, the shared settings in the database's
// table, and the notices the look-ups show collected.
#ifndef DATAMODULE_TESTS_DMLOOKUPTEST_H
#define DATAMODULE_TESTS_DMLOOKUPTEST_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QMultiHash>
#include <QStringList>
#include <memory>

class DMLookupTest : public DatabaseTest
{
protected:
    struct TNotice
    {
        QString Text, Header;
        int Kind = 0;
    };

    class THost : public IDMHost
    {
    public:
        TMemIniFile Ini{QString()};
        QString UserName, Password;
        // The rights of the shell's check: the keys each group may use; the archive operator's name.
        QMultiHash<qint64, QString> Rights;
        QString ArchiveOperator;
        TCustomIniFile* AppIni() override { return &Ini; }
        void CurrentUserLogin(QString& User, QString& Secret) override
        {
            User = UserName;
            Secret = Password;
        }
        bool CheckGroupAccess(const QString& Key, qint64 GroupID) override { return Rights.contains(GroupID, Key); }
        bool IsArchiveOperator(const QString& Name) override
        {
            return !ArchiveOperator.isEmpty() && Name.compare(ArchiveOperator, Qt::CaseInsensitive) == 0;
        }
    };

    void SetUp() override
    {
        exec(QStringLiteral("delete from ini"));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        dm->UIBDB()->setDatabaseName(database().path());
        dm->FibDB()->setDatabaseName(database().path());
        dm->Connect(false);
    }
    void TearDown() override { dm.reset(); }

    // A statement on the suite's own connection, committed.
    static void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &db()); }
    static QVariant value(const QString& sql, const QVariantList& values = {})
    {
        return FIBQueryValue(sql, values, &db());
    }
    // Empties the tables before a case.
    static void clear(const QStringList& tables)
    {
        for (const QString& t : tables)
            exec(QStringLiteral("delete from ") + t);
    }
    // A shared setting (table INI), through the module's store so its cache sees it.
    void share(const QString& section, const QString& key, const QString& value)
    {
        dm->Ini()->WriteString(section, key, value);
    }
    void workstation(const QString& section, const QString& key, const QString& value)
    {
        host.Ini.WriteString(section, key, value);
    }

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    QList<TNotice> notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString& header,
                                                                        int, int kind) {
                                                    notices.append({text, header, kind});
                                                }};
    std::unique_ptr<TDM> dm;
};

#endif // DATAMODULE_TESTS_DMLOOKUPTEST_H
