// The fixture of the marks tests: a temporary program folder and a data module on a fresh database
// from the schema scripts; notices and settings cleared at the end.
#ifndef MARKING_TESTS_MARKSDATABASETEST_H
#define MARKING_TESTS_MARKSDATABASETEST_H

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>

class MarksDatabaseTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
    }
    void TearDown() override
    {
        CloseHints();
        FreeAppIniFile();
    }
    // The statement's returned value (an id).
    qint64 Exec(const char* Sql, const QVariantList& Params = {})
    {
        return FibExecSQL(QString::fromUtf8(Sql), Params, &base.db()).toLongLong();
    }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
};

#endif // MARKING_TESTS_MARKSDATABASETEST_H
