#include "settlements/SettlementsLoad.h"

#include "core/Exception.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>

TDBThread* StartSettlementsLoad(QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table, const QString& SQL,
                                const TSettlementsParams& Params, const QString& WaitCaption,
                                const QString& StartError, std::function<void()> Done, const TIDArray* IDs)
{
    SetChildControlsEnabled(Form, emRememberDisable, true);
    auto* thread = new TDBThread(true, enUIB);
    try {
        if (Grid)
            Grid->SetDataSet(nullptr);
        Table->Close();
        Table->FieldDefs().Clear();
        thread->SetReturnData(Table);
        thread->SetSQLText(SQL);
        for (const auto& [name, value] : Params)
            thread->SetParam(name, value);
        if (IDs)
            thread->IDArr().Add(IDs);
        // With the debug flag file the query goes to the SQL log under the window's class.
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(Form->metaObject()->className()));
        thread->setProperty("settlementsStart", QDateTime::currentMSecsSinceEpoch());
        thread->SetWaitForm(new TMyWaitOpening(WaitCaption));
        thread->SetFreeWaitForm(true);
        thread->OnTerminate = [Done = std::move(Done)](QObject*) { Done(); };
    } catch (const std::exception& e) {
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(Form, emRestore, true);
        CreateHintE(ExceptionMessage(e), StartError);
        return nullptr;
    }
    return thread;
}

bool SettlementsLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& EndError)
{
    SetChildControlsEnabled(Form, emRestore, true);
    if (Thread) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() - Thread->property("settlementsStart").toLongLong();
        SaveToLog(QStringLiteral("CheckTimes"), QString::fromLatin1(Form->metaObject()->className()) + QStringLiteral(": ")
                                                    + QString::number(ms / 1000.0, 'f', 3) + QStringLiteral("с."));
    }
    if (Thread && !Thread->Terminated() && !Thread->FatalException() && Thread->ExceptionMessage().isEmpty()
        && Table->Active())
        return true;
    if (Thread && !Thread->ExceptionMessage().isEmpty())
        CreateHintE(Thread->ExceptionMessage(), EndError);
    return false;
}

void WaitForSettlementsLoad(QObject* Guard, const std::function<bool()>& Running)
{
    const QPointer<QObject> guard(Guard);
    while (guard && Running() && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(2);
    }
}

void FitSettlementColumns(TkmDBGrid* Grid, int MaxWidth)
{
    for (int i = 0; i < Grid->Columns().Count(); ++i)
        if (Grid->Columns()[i]->Width() > MaxWidth)
            Grid->Columns()[i]->SetWidth(MaxWidth);
}

void SetSettlementColumns(TkmDBGrid* Grid, std::initializer_list<TSettlementColumn> Columns)
{
    Grid->Columns().Clear();
    for (const TSettlementColumn& c : Columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Caption));
        if (c.Width > 0)
            column->SetWidth(c.Width);
    }
}
