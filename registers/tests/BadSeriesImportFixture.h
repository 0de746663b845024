// The rejected-series tests: a database from the schema scripts with the central data module
// connected to it, a program folder of their own (settings, temporary files) and a user.
#ifndef REGISTERS_TESTS_BADSERIESIMPORTFIXTURE_H
#define REGISTERS_TESTS_BADSERIESIMPORTFIXTURE_H

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesSources.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A progress that asks to stop once the first row is done.
class TStopAfterFirstRow : public IProgress
{
public:
    void setMax(qint64) override {}
    void setPosition(qint64 Position) override { m_position = Position; }
    void setText(const QString&, const QString&) override {}
    bool stopRequested() override { return m_position > 0; }

private:
    qint64 m_position = 0;
};

class BadSeriesImportBase : public DataModuleTest
{
protected:
    void SetUp() override
    {
        clear({"BAD_SERIES_REG", "BAD_SERIES", "BAD_S_LETTERS"});
        QDir().mkpath(appFolder.path() + QStringLiteral("/temp"));
        connectDM();
    }
    void TearDown() override
    {
        DataModuleTest::TearDown();
        FreeAppIniFile();
    }

    static qint64 count(const QString& sql) { return value(sql).toLongLong(); }
    // The message of what Body raises, "(no error)" when it raises nothing.
    static QString message(const std::function<void()>& Body)
    {
        try {
            Body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // The workstation's mail settings pointed at a sink on 127.0.0.1.
    static void useMailSink(int Port)
    {
        TAppIniFile& ini = AppIniFile();
        ini.WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("internet"), QStringLiteral("smtpport"), Port);
        ini.WriteString(QStringLiteral("internet"), QStringLiteral("MyMailAddress"), QStringLiteral("shop@example.org"));
    }
    // The files the program left in its local temporary folder.
    QStringList tempFiles() const { return QDir(tempFolder()).entryList(QDir::Files); }
    QString tempFolder() const { return appFolder.path() + QStringLiteral("/temp"); }

    // A preliminary table with the rows given as (NAME, SERIA, MESS, extra fields "F=V;...").
    static void fillTable(TClientDataSet& Table, const QList<QStringList>& Rows)
    {
        InitBadSeriesReadTable(&Table);
        for (const QStringList& r : Rows) {
            Table.Append();
            const char* const names[] = {"NAME", "SERIA", "MESS"};
            for (int i = 0; i < 3 && i < r.size(); ++i)
                if (!r.at(i).isNull())
                    Table.FieldByName(QLatin1String(names[i]))->SetAsString(r.at(i));
            for (int i = 3; i < r.size(); ++i) {
                const qsizetype eq = r.at(i).indexOf(QLatin1Char('='));
                Table.FieldByName(r.at(i).left(eq))->SetAsString(r.at(i).mid(eq + 1));
            }
            Table.Post();
        }
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/ostprice")};
    const TScopedSetting<QString> localTemp{SetLocalTempDirValue, appFolder.path() + QStringLiteral("/temp")};
    TestUser user{QCoreApplication::instance()};
};

#endif // REGISTERS_TESTS_BADSERIESIMPORTFIXTURE_H
