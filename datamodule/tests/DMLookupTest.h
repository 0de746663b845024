// The fixture of the look-up tests: a data module connected to the suite's database, the
// workstation settings in memory through a registered host, the shared settings in the database's
// table, and the notices the look-ups show collected.
#ifndef DATAMODULE_TESTS_DMLOOKUPTEST_H
#define DATAMODULE_TESTS_DMLOOKUPTEST_H

#include "core/ScopedValue.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/NoticeHook.h"
#include "testkit/DataModuleTest.h"

#include <QMultiHash>
#include <QStringList>
#include <memory>

// The host of the look-ups: the log-in the HTTP client sends, the rights of the shell's check (the
// keys each group may use) and the archive operator's name.
class TLookupHost : public TestDMHost
{
public:
    QString UserName, Password;
    QMultiHash<qint64, QString> Rights;
    QString ArchiveOperator;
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

class DMLookupTest : public DataModuleTestWith<TLookupHost>
{
protected:
    struct TNotice
    {
        QString Text, Header;
        int Kind = 0;
    };

    void SetUp() override
    {
        exec(QStringLiteral("delete from ini"));
        connectDM();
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

    QList<TNotice> notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString& header,
                                                                        int, int kind) {
                                                    notices.append({text, header, kind});
                                                }};
};

#endif // DATAMODULE_TESTS_DMLOOKUPTEST_H
