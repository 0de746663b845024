/*
 * Runs the exchange with the trade program in the way the workstation's settings choose: the
 * dialog, an external program or one of two kinds of script. SyncTrade is the entry point, reached
 * also from a main window action, and it turns a failure into a notification. The dialog has no
 * separate run flag: the caption of BtnDo tells idle from running, and both closing and the stop
 * check read it.
 */
#include "exchange/SyncTrade.h"

#include "core/Exception.h"
#include "core/kmShellUnit.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "exchange/ExchangeRegistration_p.h"
#include "exchange/r7CreateBDEPacketsUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormSaver.h"
#include "scripting/FastScriptUnit.h"
#include "services/ActiveProcessUnit.h"
#include "services/ActiveScriptUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These texts are also state values: FormCloseQuery and CheckNotStop compare the button's caption
// with them, so a caption set from another literal would break both checks.
const QString SyncCaption = QStringLiteral("Синхронизировать");
const QString StopCaption = QStringLiteral("СТОП!");

} // namespace

// The main window's exchange actions.
void RegisterSyncTradeCommands()
{
    // DM is read when the action runs, not when it is registered, so registration may come before
    // the data module exists.
    RegisterMainCommand(QStringLiteral("ActionSyncTrade1"), [](TMainOstPriceForm*) { SyncTrade(DM, true, true, true); });
    RegisterMainCommand(QStringLiteral("ActionExportPacketToAll"), [](TMainOstPriceForm*) { CreateUpdatePackets(true); });
}

TTarvelSyncForm::TTarvelSyncForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("TTarvelSyncForm"));
    SetCaption(QStringLiteral("Синхронизация с Ostrel"));
    SetFormStyle(fsStayOnTop);
    setMinimumSize(400, 400);
    resize(513, 443);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    BtnDo = new QPushButton(SyncCaption, this);
    BtnDo->setFixedSize(146, 28);
    BtnDo->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    top->addWidget(BtnDo);
    top->addStretch();
    top->addWidget(BtnClose);
    main->addLayout(top);
    EditLog = new QTextEdit(this);
    EditLog->setReadOnly(true);
    main->addWidget(EditLog, 1);
    auto* bottom = new QHBoxLayout;
    ProgressBar = new QProgressBar(this);
    ProgressBar->setValue(0);
    ProgressBar->hide();
    LabProgress = new QLabel(this);
    bottom->addWidget(ProgressBar);
    bottom->addWidget(LabProgress, 1);
    main->addLayout(bottom);
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TTarvelSyncForm::Timer1Timer);
    Timer1->start();
    connect(BtnDo, &QPushButton::clicked, this, &TTarvelSyncForm::BtnDoClick);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    OnCloseQuery = [this](QObject*, bool& CanClose) { FormCloseQuery(CanClose); };
    kmFormSaver1 = new TkmFormSaver(this);
}

void TTarvelSyncForm::BtnDoClick()
{
    // The exchange itself belongs to the trade program: a run does nothing here.
}

bool TTarvelSyncForm::CheckNotStop()
{
    QCoreApplication::processEvents();
    return BtnDo->text() == StopCaption;
}

// Any caption other than SyncCaption counts as a run: the button is clicked for the user and the
// close is refused, so the window has to be closed again later. A disabled button ignores click(),
// but the close is refused all the same.
void TTarvelSyncForm::FormCloseQuery(bool& CanClose)
{
    if (BtnDo->text() == SyncCaption)
        return;
    BtnDo->click();
    CanClose = false;
}

void TTarvelSyncForm::Timer1Timer()
{
    // Runs every 5 seconds and brings both buttons back if BtnDo was left disabled, so the window
    // cannot stay locked for longer than one interval.
    if (!BtnDo->isEnabled()) {
        BtnDo->setEnabled(true);
        BtnClose->setEnabled(true);
    }
}

void ShowOstrelSync(const QString& AliasName)
{
    auto* f = new TTarvelSyncForm;
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->AliasName = AliasName;
    QCoreApplication::processEvents();
    f->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The form deletes itself on close, and its destruction ends the loop. A close refused by
    // FormCloseQuery destroys nothing, so the call goes on waiting.
    QObject::connect(f, &QObject::destroyed, &loop, &QEventLoop::quit);
    f->show();
    loop.exec();
}

QString DoOstrelSync(const QString& AliasName, bool DoToOstrel, bool DoFromOstrel)
{
    QString error;
    {
        TTarvelSyncForm f;
        f.show();
        f.repaint();
        f.AliasName = AliasName;
        f.FDoToOstrel = DoToOstrel;
        f.FDoFromOstrel = DoFromOstrel;
        // click() calls the slot directly and returns after it, so the alias and the directions
        // are set before this line and the error text is read after it.
        f.BtnDo->click();
        error = f.ErrorMSG();
    }
    QCoreApplication::processEvents();
    return error;
}

void SyncTrade(TDM* Dm, bool ShowDialog, bool DoToTrade, bool DoFromTrade)
{
    TWaitCursor cursor;
    TActiveProcess busy;
    try {
        TAppIniFile& ini = AppIniFile();
        const QString file = ini.GetFullIntegrationFile();
        // Numbers outside 1 to 4 do nothing. The direction flags reach the scripts as variables
        // and the unattended dialog as fields; the external program and the interactive dialog do
        // not get them.
        switch (ini.GetFullIntegrationCommand()) {
        case 1:
            if (ShowDialog) {
                ShowOstrelSync(ini.GetFullIntegrationOstrelAlias());
            } else {
                const QString err = DoOstrelSync(ini.GetFullIntegrationOstrelAlias(), DoToTrade, DoFromTrade);
                if (!err.isEmpty())
                    throw Exception(err);
            }
            break;
        case 2:
            FileExecuteWait(file, esNormal);
            break;
        case 3: {
            TActiveScript script;
            script.SetUseGlobalException(false);
            script.SetVariable(QStringLiteral("DoToTrade"), DoToTrade);
            script.SetVariable(QStringLiteral("DoFromTrade"), DoFromTrade);
            script.ExecScript(UnquoteString(file));
            if (!script.ErrorMsg().isEmpty())
                throw Exception(script.ErrorMsg() + QStringLiteral(" в позиции ") + script.ErrorPos());
            break;
        }
        case 4:
            // A file that does not exist is passed over without a notification.
            if (QFileInfo::exists(UnquoteString(file))) {
                TMyFastScript script;
                script.LoadFromFile(file);
                // The engine resolves names at compile time: the variables are declared first.
                script.SetVariable(QStringLiteral("DoToTrade"), QStringLiteral("Boolean"), DoToTrade);
                script.SetVariable(QStringLiteral("DoFromTrade"), QStringLiteral("Boolean"), DoFromTrade);
                if (!script.Compile())
                    script.RaiseErrorStr();
                script.Execute();
                if (!script.ErrorMsg.isEmpty())
                    script.RaiseErrorStr();
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // The message is taken inside the handler, while the exception is still current. Without a
        // data module the error ends here unreported.
        if (Dm)
            Dm->CreateNotify(0, QStringLiteral("Ошибка при синхронизации с торговой программой: ") + CurrentExceptionMessage(),
                             QString(), QString(), atError);
    }
}
