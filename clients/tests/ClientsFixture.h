// A database from the schema scripts with the central data module connected to it, a logged-in
// test user and program folders of the test's own, for the clients' windows and books.
#ifndef CLIENTS_TESTS_CLIENTSFIXTURE_H
#define CLIENTS_TESTS_CLIENTSFIXTURE_H

#include "gui/tests/NoticeTestSupport.h"
#include "testkit/WindowShots.h"
#include "testkit/ModalAnswers.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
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

class ClientsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        clear({"CONTACTS_CHECK", "CONTACTS", "CONTACT_TYPES", "OUT_ORGS_CONTRACTS", "ORGS_IMAGES", "ORGS_ADV", "ORGS",
               "ENUMS"});
        connectDM();
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        FreeAppIniFile();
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

    QObject owner;
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    ~ClientsTest() override { delete user; }
};

#endif // CLIENTS_TESTS_CLIENTSFIXTURE_H
