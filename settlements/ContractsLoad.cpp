/*
 * Runs a contracts query in the background and settles the form afterwards. StartContractsLoad
 * disables the form's controls, empties the table, prepares the thread and hands it over together
 * with the closing callback. ContractsLoadEnded enables the controls again and judges the result,
 * so each successful start must be followed by it.
 */
#include "settlements/ContractsLoad.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "settlements/SettlementsLoad.h"

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

TDBThread* StartContractsLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table, const TContractsSql& Sql,
                              const QString& WaitCaption, const QString& BuildError, std::function<void()> Done)
{
    SetChildControlsEnabled(Form, emRememberDisable, true);
    auto* thread = new TDBThread(Dm, true, enUIB);
    try {
        const QString name = QString::fromLatin1(Form->metaObject()->className());
        // The grid lets go first, so that it doesn't draw from a table whose fields are being
        // removed.
        if (Grid)
            Grid->SetDataSet(nullptr);
        Table->Close();
        Table->FieldDefs().Clear();
        thread->SetReturnData(Table);
        thread->SetSQLText(Sql.sql);
        for (int i = 0; i < Sql.paramNames.size(); ++i)
            thread->SetParam(Sql.paramNames[i], Sql.paramValues[i]);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(name);
        thread->SetWaitForm(new TMyWaitOpening(WaitCaption));
        thread->SetFreeWaitForm(true);
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // The shared pointer keeps the timer alive after this function returns. The time is logged
        // before Done, so Done's own work isn't included.
        HandSettlementsRowsOver(Form, thread, Grid, Table, [timer, name, Done = std::move(Done)] {
            SaveToLog(QStringLiteral("CheckTimes"), name + QStringLiteral(": ")
                                                        + FormatFloat(QStringLiteral(",0.000"), timer->elapsed() / 1000.0)
                                                        + QStringLiteral("с."));
            Done();
        });
    } catch (const std::exception& e) {
        // Self-deletion is switched off first, so that the delete below is the only one.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(Form, emRestore, true);
        CreateHintE(ExceptionMessage(e), BuildError);
        return nullptr;
    }
    return thread;
}

bool ContractsLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& EndError)
{
    SetChildControlsEnabled(Form, emRestore, true);
    // An active table alone proves nothing, since a cancelled or failed load may already have
    // delivered some rows. A cancelled load without an error message returns false silently.
    if (Thread && !Thread->Terminated() && !Thread->FatalException() && Thread->ExceptionMessage().isEmpty()
        && Table->Active())
        return true;
    if (Thread && !Thread->ExceptionMessage().isEmpty())
        CreateHintE(Thread->ExceptionMessage(), EndError);
    return false;
}
