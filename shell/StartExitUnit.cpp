#include "shell/StartExitUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmStylesUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/ActiveProcessUnit.h"
#include "services/EMailSenderUnit.h"
#include "services/ExitSignals.h"
#include "services/LogFileUnit.h"
#include "shell/AppParamStrUnit.h"
#include "shell/CheckDBVersionUnit.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/FirstStartUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/UpdateWorkFilesUnit.h"
#include "shell/r7LabelUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

TActiveProcess* StartupBusyMarker = nullptr;
QString CurrentStyleName;
QString UpdatedWorkFiles;

namespace {

const QString StartExitLogName = QStringLiteral("StartExit");

// The data module, owned by the application; what it takes from the layers above comes from the
// host the program registered (app/main.cpp).
TDM* createDataModule() { return new TDM(QCoreApplication::instance()); }

// The main window's close ends the message loop (the window itself only answers the query).
void quitWithMainWindow(TMainOstPriceForm* Form)
{
    TCloseQueryProc query = Form->OnCloseQuery;
    Form->OnCloseQuery = [query](QObject* Sender, bool& CanClose) {
        if (query)
            query(Sender, CanClose);
        if (CanClose)
            QTimer::singleShot(0, qApp, [] { ApplicationTerminate(); });
    };
}

// Test hook: the tests of the built program set OST_TEST_BACKGROUND_QUERY to a select that a
// background query thread runs once the message loop runs after the log-in, so that the program
// has a query running when they ask it to end. Nothing else sets it.
void startTestBackgroundQuery(TDM& Dm)
{
    const QString sql = qEnvironmentVariable("OST_TEST_BACKGROUND_QUERY");
    if (sql.isEmpty())
        return;
    auto* thread = new TDBThread(Dm, false, enUIB);
    thread->SetSQLText(sql);
}

// After the message loop: the data module stops the background queries, closes its connections
// (their transactions rolled back) and goes; then the engine is shut down.
void closeDatabase(TDM* Dm)
{
    try {
        if (Dm) {
            Dm->CloseForExit();
            delete Dm;
        }
    } catch (...) {
        LogCurrentException(QStringLiteral("closing the database at exit"));
    }
    FbShutdown();
}

} // namespace

void WriteStartExitLog(const QString& Text)
{
    try {
        TLogFile log(StartExitLogName, false, 10000000);
        log.AddStr(Text);
    } catch (...) {
        // The log is a diagnostic: failing to write it stops nothing.
    }
}

void SleepOnStart()
{
    const TAppParamStr params;
    if (!params.Find(QStringLiteral("SLEEP")))
        return;
    int seconds = 0;
    if (!TryStrToInt(params.GetValues(QStringLiteral("SLEEP")), seconds) || seconds <= 0)
        return;
    QThread::sleep(seconds);
}

int OstPriceMain()
{
    // 12-hour times read and written with an empty AM and "PM".
    FormatSettings.TimeAMString.clear();
    FormatSettings.TimePMString = QStringLiteral("PM");

    WriteStartExitLog(QStringLiteral("Старт с командной строкой: ") + MaskedCommandLine(AppCommandLine()));
    ProgramKind = 3;

    // The desktop session or the system asks the program to end (SIGTERM, SIGINT, SIGHUP): the
    // session's end, an exit without questions. A second signal ends the process at once.
    TExitSignals exitSignals;
    QObject::connect(&exitSignals, &TExitSignals::exitRequested, &exitSignals, [] {
        AppQuitFlag = true;
        ApplicationTerminate();
    });

    TAppIniFile& settings = AppIniFile();
    // The mail sender's settings for the whole run.
    const TScopedSetting<TCustomIniFile*> mailSettings(SetMailSettingsIni, &settings);
    InstallGlobalExceptionHandler();
    InstallHints();
    SleepOnStart();

    std::unique_ptr<TActiveProcess> busy = std::make_unique<TActiveProcess>();
    StartupBusyMarker = busy.get();
    QApplication::setQuitOnLastWindowClosed(false);

    CurrentStyleName = settings.GetCurrentStyleFile();
    TkmStyleUtils::ApplyStyle(CurrentStyleName, false);

    bool exitMode = false;
    bool autoMode = false;
    bool noSysTray = false;
    QPointer<TMainOstPriceForm> mainForm;
    QPointer<TDM> dm;
    {
        std::unique_ptr<TR7LabelForm> splash = std::make_unique<TR7LabelForm>(nullptr);

        dm = createDataModule();
        FBUserProgram();
        LoadLoginSecrets(settings);

        const TAppParamStr params;
        exitMode = params.HasExit();
        autoMode = params.Auto();
        noSysTray = params.NoSysTray();
        QString database = params.Database();
        QString userName = params.UserName();
        QString password = params.Password();
        PrepareFirstStart(params, settings, database, userName, password);

        if (LoginUserProgram(autoMode, autoMode, userName, password, database, params.Server(), params.NoSave())) {
            dm->Connect(false);
            // What other workstations left of the balance changes.
            dm->Stock().ApplyLeftovers();
            SetGlobalExceptHook([dm](QObject* Sender, const std::exception& E) {
                if (dm)
                    dm->SaveExceptionData(Sender, E);
            });

            if (!exitMode) {
                {
                    TMyWait wait(QStringLiteral("Идет проверка рабочих файлов"), nullptr, nullptr, false, false,
                                 wpDefault, true, true);
                    UpdateWorkFiles(GetDBFilesInterface(dm), QStringLiteral("exe\\"), &wait, UpdatedWorkFiles);
                }
                if (!UpdatedWorkFiles.isEmpty()) {
                    kmMessage(QStringLiteral("Рабочие файлы программы обновлены (") + UpdatedWorkFiles
                                  + QStringLiteral("), перезагрузите программу"),
                              QStringLiteral("!"));
                    ApplicationTerminate();
                }
            }

            // The program's title is the main window's caption; Qt's display name would end the
            // title of every window and dialog with it.
            mainForm = new TMainOstPriceForm(nullptr);
            mainForm->setAttribute(Qt::WA_DeleteOnClose, false);
            quitWithMainWindow(mainForm);
            mainForm->SetTrayIconActive(autoMode && !exitMode && !noSysTray);

            if (dm->FibDB() && dm->FibDB()->connected())
                AddToProcessStack(dm, 0, NotifyEvent(&ClassHelper::CheckDatabaseVersion));
            if (!autoMode && !exitMode && settings.ReadBool(QStringLiteral("common"), QStringLiteral("auto_multiprice_open"), false)) {
                try {
                    QPointer<TMainOstPriceForm> form = mainForm;
                    AddToProcessStack(nullptr, 0, TNotifyEvent{QByteArrayLiteral("ActionMultiPrice"), [form](QObject*) {
                                                                   if (form)
                                                                       if (QAction* a = form->Action(QStringLiteral("ActionMultiPrice")))
                                                                           a->trigger();
                                                               }});
                } catch (const std::exception& e) {
                    CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии мультипрайса: "));
                }
            }
            startTestBackgroundQuery(*dm);
        }
    }

    RunMainScripts();

    StartupBusyMarker = nullptr;
    busy.reset();
    if (exitMode) {
        RunProcessStack(true);
        ApplicationTerminate();
    }

    int code = 0;
    if (mainForm && !ApplicationTerminated()) {
        if (!autoMode && !exitMode)
            mainForm->show();
        code = QApplication::exec();
    }
    delete mainForm.data();
    closeDatabase(dm);

    WriteStartExitLog(QStringLiteral("Выход"));
    return code;
}
