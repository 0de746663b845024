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
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"
#include "refbooks/tests/RefDMTest.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class SmallBooksTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"VALUTA_RATE", "VALUTA", "BANKS", "CITIES", "COUNTRIES", "ORGS", "ORGS_GROUPS",
                                  "CERTIFIERS_CODES", "CERTIFIERS", "DB_USERS", "DB_USERS_GROUPS", "ENUMS"});
    }
    void TearDown() override
    {
        dm.reset();
        FreeAppIniFile();
    }


    // The windows keep their settings beside a program of their own.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

#endif // REFBOOKS_TESTS_SMALLBOOKSFIXTURE_H
