// The program's session for a test: the program's folder (its settings' place) under Folder; LogIn()
// logs an administrator without a group (every right) in to a database and connects the data module
// as the program does, after the log-in. End() (or the destructor) logs out and frees them.
#ifndef APP_TESTS_PROGRAMSESSION_H
#define APP_TESTS_PROGRAMSESSION_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/DataModuleTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <memory>

class TProgramSession
{
public:
    explicit TProgramSession(const QString& Folder)
    {
        QDir().mkpath(Folder + QStringLiteral("/bin"));
        m_exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, Folder + QStringLiteral("/bin/ostprice"));
    }
    ~TProgramSession() { End(); }
    TProgramSession(const TProgramSession&) = delete;
    TProgramSession& operator=(const TProgramSession&) = delete;

    TDM* LogIn(const QString& Database)
    {
        {
            TFBUserProgram* u = FBUserProgram();
            QMutexLocker lock(&u->CS);
            u->FUserNameLoc = QStringLiteral("Админ");
            u->FUserGroup = 0;
            u->FUserLevel = 0;
            u->FDataBaseName = Database;
            u->Flogged = true;
        }
        m_dm = ConnectedDM(Database);
        return m_dm.get();
    }

    void End()
    {
        if (!m_exe)
            return;
        CloseHints();
        {
            TFBUserProgram* u = FBUserProgram();
            QMutexLocker lock(&u->CS);
            u->Flogged = false;
        }
        m_dm.reset();
        FreeAppIniFile();
        m_exe.reset();
    }

private:
    std::unique_ptr<TScopedSetting<QString>> m_exe;
    std::unique_ptr<TDM> m_dm;
};

#endif // APP_TESTS_PROGRAMSESSION_H
