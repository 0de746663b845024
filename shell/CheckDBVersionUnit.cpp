#include "shell/CheckDBVersionUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/ActiveProcessUnit.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/AppParamStrUnit.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

const char* const kUpgradeLockName = "DB_VERSION_UPGRADE";

namespace {

const QString UpdateLogFolder = QStringLiteral("update_logs/");

IDMFibInterface* fibInterface(QObject* Sender)
{
    if (Sender)
        if (auto* fib = qobject_cast<IDMFibInterface*>(Sender))
            return fib;
    return FindDMFibInterface();
}

QList<TFbSchemaScript> missingScripts(const QList<int>& Applied)
{
    QList<TFbSchemaScript> out;
    for (const TFbSchemaScript& s : SchemaScripts())
        if (!Applied.contains(s.version))
            out << s;
    return out;
}

// Writes the log of each script while the schema layer runs them, and passes the progress on.
class TUpdateLogProgress : public IProgress
{
public:
    TUpdateLogProgress(QList<TFbSchemaScript> Pending, IProgress* Outer)
        : FPending(std::move(Pending)), FOuter(Outer) {}

    void setMax(qint64 max) override
    {
        if (FOuter)
            FOuter->setMax(max);
    }
    void setPosition(qint64 position) override
    {
        if (position > 0 && FLog)
            FLog->AddStr(QStringLiteral("Обновление прошло успешно!"));
        if (FOuter)
            FOuter->setPosition(position);
    }
    // Called before each script, in the order of FPending.
    void setText(const QString& text, const QString& advancedText) override
    {
        ++FIndex;
        const int version = FIndex < FPending.size() ? FPending[FIndex].version : 0;
        FLog = std::make_unique<TLogFile>(UpdateLogFileName(version), true, 10000000);
        FLog->AddStr(QStringLiteral("Стартуем..."));
        if (FOuter)
            FOuter->setText(text, advancedText);
    }
    bool stopRequested() override { return false; }

    TLogFile* Log() const { return FLog.get(); }

private:
    QList<TFbSchemaScript> FPending;
    IProgress* FOuter;
    int FIndex = -1;
    std::unique_ptr<TLogFile> FLog;
};

// The named lock of the run, held on the connection that is upgraded.
class TUpgradeLock
{
public:
    explicit TUpgradeLock(TFbDatabase* DB) : FDB(DB) {}
    ~TUpgradeLock()
    {
        if (FHeld)
            TDBUnify::UnLockparam(FDB, QString::fromLatin1(kUpgradeLockName), false);
    }
    bool Take()
    {
        FHeld = TDBUnify::LockParam(FDB, QString::fromLatin1(kUpgradeLockName));
        return FHeld;
    }

private:
    TFbDatabase* FDB;
    bool FHeld = false;
};

bool lockTableExists(TFbDatabase* DB)
{
    return !VarIsClear(FIBQueryValue(
        QStringLiteral("select 1 from rdb$relations where rdb$relation_name = 'LOCKERS'"), QVariantList(), DB));
}

} // namespace

QString UpdateLogFileName(int Version)
{
    const QString folder = GetLogFilesDir() + UpdateLogFolder;
    QDir().mkpath(folder);
    const QString name = QStringLiteral("update_database.%1.log").arg(Version);
    if (!QFileInfo::exists(folder + name))
        return folder + name;
    return GetUniqueFileName(folder, name);
}

int ExecuteUpdate(QObject* Sender)
{
    IDMFibInterface* fib = fibInterface(Sender);
    if (!fib || !fib->GetFibDB())
        throw Exception(QStringLiteral("Не найден интерфейс доступа к данным (ExecuteUpdate)"));
    TFbDatabase* db = fib->GetFibDB();
    const QList<TFbSchemaScript> pending = missingScripts(AppliedSchemaScripts(*db));
    TMyWait* wait = nullptr;
    std::unique_ptr<TMyWait> waitOwner;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        waitOwner = std::make_unique<TMyWait>(QStringLiteral("Обновление до версии %1").arg(SchemaVersionMax()));
        wait = waitOwner.get();
        wait->SetProgressBarMax(int(pending.size()));
    }
    TUpdateLogProgress progress(pending, wait);
    try {
        return UpgradeSchema(*db, &progress);
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        if (!progress.Log())
            throw;
        progress.Log()->AddStr(QStringLiteral("Ошибка: ") + message);
        throw Exception(QStringLiteral("Ошибка при исполнении скрипта, смотрите лог выполнения в файле ")
                        + progress.Log()->Filename() + QStringLiteral("\n") + message);
    }
}

bool CheckConnections(QObject* Sender)
{
    IDMFibInterface* fib = fibInterface(Sender);
    if (!fib)
        throw Exception(QStringLiteral("Не найден интерфейс DBFibInterface в программе (CheckConnections)"));
    if (fib->GetOtherConnectionsCount(fib->GetFibDB()) == 0)
        return true;
    for (;;) {
        TConfirmExitDBForm form(fib);
        if (ShowModal(&form) != QDialog::Accepted)
            return false;
        if (form.CheckConnections())
            return true;
    }
}

// ---- TConfirmExitDBForm ---------------------------------------------------------------------------

TConfirmExitDBForm::TConfirmExitDBForm(IDMFibInterface* Dm, QWidget* Owner) : QDialog(Owner), FDM(Dm)
{
    if (!FDM)
        throw Exception(QStringLiteral("Не найден интерфейс доступа к данным (ConfirmExit)"));
    setObjectName(QStringLiteral("ConfirmExitDBForm"));
    setWindowTitle(QStringLiteral("Подтверждение операции:"));
    auto* text = new QLabel(QStringLiteral(
        "К базе данных подключены другие пользователи. Для выполнения операции все они должны завершить работу "
        "с программой. Им отправлено предупреждение о необходимости выйти из программы."), this);
    text->setWordWrap(true);
    auto* caption = new QLabel(QStringLiteral("Количество текущих подключений: "), this);
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    QFont bold = LabelCount->font();
    bold.setBold(true);
    LabelCount->setFont(bold);
    Button1 = new QPushButton(QStringLiteral("Отключить всех вручную!"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    ButtonContinue = new QPushButton(QStringLiteral("Продолжить"), this);
    ButtonContinue->setObjectName(QStringLiteral("ButtonContinue"));
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    Timer = new QTimer(this);
    Timer->setInterval(3000);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(caption);
    countRow->addWidget(LabelCount);
    countRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(ButtonContinue);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(countRow);
    layout->addLayout(buttons);
    resize(460, 160);

    connect(Button1, &QPushButton::clicked, this, &TConfirmExitDBForm::Button1Click);
    connect(ButtonContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer, &QTimer::timeout, this, &TConfirmExitDBForm::TimerTimer);
}

bool TConfirmExitDBForm::CheckConnections()
{
    TFbDatabase* db = FDM->GetFibDB();
    FDM->DropOtherConnections(db);
    const int count = FDM->GetOtherConnectionsCount(db);
    LabelCount->setText(QString::number(count));
    if (count == 0)
        return true;
    FDM->ExecSQL(QStringLiteral("execute block as begin post_event 'Need shutdown'; end;"), QVariantList(), nullptr);
    return false;
}

void TConfirmExitDBForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    QTimer::singleShot(0, this, &TConfirmExitDBForm::FormShow);
}

void TConfirmExitDBForm::FormShow()
{
    Timer->start();
    TimerTimer();
}

void TConfirmExitDBForm::TimerTimer()
{
    if (!isVisible())
        return;
    try {
        if (CheckConnections())
            accept();
    } catch (const std::exception& e) {
        Timer->stop();
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при проверке подключений"), -1, nkError);
    }
}

void TConfirmExitDBForm::Button1Click()
{
    if (GetConfirm(QStringLiteral("Вы уверены, что хотите отключить всех пользователей, подключенных к этой базе "
                                  "данных?"))
        != mrOk)
        return;
    FDM->FreeConnections(FDM->GetFibDB(), false);
    if (CheckConnections())
        accept();
}

// ---- The check ------------------------------------------------------------------------------------

namespace ClassHelper {

void CheckDatabaseVersion(QObject* Sender)
{
    auto* fib = Sender ? qobject_cast<IDMFibInterface*>(Sender) : nullptr;
    if (!fib)
        return;
    {
        const TAppParamStr params;
        if (params.Find(QStringLiteral("NOCHECKDBVERSION")))
            return;
        if (!params.MainScript(0).isEmpty() && params.HasExit())
            return;
    }
    TActiveProcess busy;
    bool reconnect = false;
    try {
        TFbDatabase* db = fib->GetFibDB();
        if (!db || !db->connected())
            return;
        const QList<int> applied = AppliedSchemaScripts(*db);
        const int current = applied.isEmpty() ? 0 : applied.last();
        if (current == 0 || missingScripts(applied).isEmpty())
            return;
        const int required = SchemaVersionMax();
        const QString versions = QStringLiteral("Версия текущей базы данных (") + QString::number(current)
            + QStringLiteral(") ниже версии,") + QChar(u'\r') + QStringLiteral("требуемой данной версией программы (")
            + QString::number(required) + u')';
        IInterfaceUserProgram* user = nullptr;
        if (!FindUserProgramInterface(nullptr, user) || !user->IsAdmin()) {
            ShowNotice(versions + QChar(u'\r') + QChar(u'\r') + QStringLiteral("Обновить базу данных может только администратор."),
                       QStringLiteral("Проверка версии базы данных"), -1, nkWarning);
            return;
        }
        if (GetConfirm(versions + QChar(u'\r') + QChar(u'\r') + QStringLiteral("Произвести обновление версии базы данных?")) != mrOk)
            return;
        {
            TUpgradeLock lock(db);
            if (lockTableExists(db) && !lock.Take()) {
                ShowNotice(QStringLiteral("Обновление базы данных уже выполняется на другом рабочем месте."),
                           QStringLiteral("Проверка версии базы данных"), -1, nkWarning);
                return;
            }
            // Another workstation may have finished it meanwhile.
            if (missingScripts(AppliedSchemaScripts(*db)).isEmpty())
                return;
            reconnect = true;
            fib->DropOtherConnections(db);
            if (!CheckConnections(Sender))
                throw EAbort(QString());
            ExecuteUpdate(Sender);
        }
        reconnect = false;
        fib->Connect(true);
        ShowNotice(QStringLiteral("Обновление базы завершено"), QStringLiteral(" "), -1, nkInformation);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при проверке версии базы данных"), -1, nkError);
    }
    if (reconnect) {
        try {
            fib->Connect(true);
        } catch (const std::exception& e) {
            ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при проверке версии базы данных"), -1, nkError);
        }
    }
}

} // namespace ClassHelper
