#include "shell/RezervUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "dbkit/FbService.h"
#include "dbkit/kmDBDataSet.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString BackupSection = QStringLiteral("bd_backup");
const QString BackupDirKey = QStringLiteral("Dir");
const QString StopCaption = QStringLiteral("СТОП!");

} // namespace

TRezervForm::TRezervForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("RezervForm"));
    SetCaption(QStringLiteral("Резервные копии"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    resize(640, 420);

    auto* layout = new QVBoxLayout(this);
    PanelTop = new QFrame(this);
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    Label1 = new QLabel(QStringLiteral("Каталог для резервной копии \n"
                                       "(каталог, видимый и доступный с сервера Firebird): "), PanelTop);
    left->addWidget(Label1);
    auto* dirRow = new QHBoxLayout;
    EditDir = new QLineEdit(PanelTop);
    EditDir->setObjectName(QStringLiteral("EditDir"));
    BtnDir = new QToolButton(PanelTop);
    BtnDir->setText(QStringLiteral("..."));
    dirRow->addWidget(EditDir, 1);
    dirRow->addWidget(BtnDir);
    left->addLayout(dirRow);
    top->addLayout(left, 1);
    BtnBackup = new QPushButton(QStringLiteral("Создать\nрезервную\nкопию"), PanelTop);
    BtnBackup->setObjectName(QStringLiteral("BtnBackup"));
    BtnBackup->setDefault(true);
    BtnBackup->setMinimumSize(110, 64);
    top->addWidget(BtnBackup);
    layout->addWidget(PanelTop);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo, 1);

    connect(BtnDir, &QToolButton::clicked, this, &TRezervForm::chooseDir);
    connect(BtnBackup, &QPushButton::clicked, this, &TRezervForm::BtnBackupClick);

    EditDir->setText(AppIniFile().ReadString(BackupSection, BackupDirKey, GetAppLocalDataFolder()));
}

TRezervForm::~TRezervForm()
{
    try {
        AppIniFile().WriteString(BackupSection, BackupDirKey, EditDir->text());
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm"));
    }
}

QString TRezervForm::BackupFileName(const QString& Dir, const QString& ArchFilename, const QDateTime& Start)
{
    QString folder = Dir;
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    if (!ArchFilename.isEmpty())
        return folder + QFileInfo(QString(ArchFilename).replace(u'\\', u'/')).fileName();
    return folder + ExtractFileNameWithoutExt(AppExeFileName()) + QStringLiteral("_data_")
           + FormatDateTime(QStringLiteral("dd.mm.yyyy-hh.nn"), Start) + QStringLiteral(".fbk");
}

QString TRezervForm::CenteredLine(const QString& Text)
{
    const int free = qMax(0, 40 - int(Text.size()));
    const int before = free / 2;
    return QString(before, u'=') + Text + QString(free - before, u'=');
}

void TRezervForm::BtnBackupClick()
{
    if (BtnBackup->text() == StopCaption) {
        BtnBackup->setText(QStringLiteral("Остановка..."));
        BtnBackup->setEnabled(false);
        return;
    }
    if (!FRunning)
        run();
}

void TRezervForm::run()
{
    const TClassList topControls = {&QLineEdit::staticMetaObject, &QToolButton::staticMetaObject};
    SetChildControlsEnabledOfClasses(PanelTop, emRememberDisable, topControls, true);
    FRunning = true;
    FBackupResult.clear();
    FCaption = BtnBackup->text();
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        FLogFile = std::make_unique<TLogFile>(GetLogFilesDir() + QStringLiteral("backup/backup_")
                                              + FormatDateTime(QStringLiteral("dd.mm.yyyy-hh.nn"), start)
                                              + QStringLiteral(".log"));
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm"));
    }
    BtnBackup->setText(StopCaption);
    try {
        const QString dir = EditDir->text().trimmed();
        if (dir.isEmpty()) {
            FBackupResult = QStringLiteral("Не указан каталог для сохранения резервной копии");
            addLine(FBackupResult);
            ShowNotice(FBackupResult, QStringLiteral("Внимание!"), -1, nkError);
        } else {
            const QString file = BackupFileName(dir, FArchFilename, start);
            if (QFileInfo::exists(file) && !QFile::remove(file))
                throw Exception(QStringLiteral("Не могу удалить файл ") + file);
            Memo->clear();
            TFBUserProgram* user = FBUserProgram();
            TFbService service;
            service.setServer(user->ServerName());
            service.setUserName(user->GetUserName());
            service.setPassword(user->Password());
            addLine(CenteredLine(QStringLiteral(" Старт ")));
            service.backup(ExpandDatabaseFileName(user->DatabaseName()), file, this);
            addLine(CenteredLine(QStringLiteral(" Файл создан ")));
            addLine(QStringLiteral("Время, затраченное на создание резервной копии: %1")
                        .arg(TimeToStr(QTime(0, 0).addMSecs(int(elapsed.elapsed())))));
            addLine(CenteredLine(QStringLiteral(" Архивация данных завершена ")));
            ShowNotice(QStringLiteral("Операция завершена."), QStringLiteral("Резервное копирование"), 180);
        }
    } catch (const EAbort& e) {
        FBackupResult = e.message();
        addLine(QString());
        addLine(QStringLiteral("Остановлено пользователем: ") + FBackupResult);
    } catch (...) {
        FBackupResult = CurrentExceptionMessage();
        if (FBackupResult.isEmpty())
            FBackupResult = QStringLiteral("Ошибка");
        addLine(QString());
        addLine(QStringLiteral("Ошибка: ") + FBackupResult);
    }
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
    BtnBackup->setText(FCaption);
    BtnBackup->setEnabled(true);
    FLogFile.reset();
    SetChildControlsEnabledOfClasses(PanelTop, emRestore, topControls, true);
    FRunning = false;
}

void TRezervForm::addLine(const QString& Line)
{
    QString shown = Line;
    if (FLogFile) {
        try {
            shown = FLogFile->AddStr(Line);
        } catch (...) {
            LogCurrentException(QStringLiteral("TRezervForm"));
        }
    }
    Memo->appendPlainText(shown);
}

void TRezervForm::setText(const QString& text, const QString&)
{
    addLine(text);
    // The engine writes thousands of lines: painting after each would cost more than the backup.
    if (!FEventsTimer.isValid() || FEventsTimer.elapsed() >= 50) {
        QCoreApplication::processEvents();
        FEventsTimer.start();
    }
}

bool TRezervForm::stopRequested()
{
    return !BtnBackup->isEnabled();
}

void TRezervForm::chooseDir()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Укажите каталог для резервной копии"),
                                                             EditDir->text());
    if (!chosen.isEmpty())
        EditDir->setText(chosen);
}

void TRezervForm::closeEvent(QCloseEvent* e)
{
    if (FRunning) {
        e->ignore();
        return;
    }
    TForm::closeEvent(e);
}

QString BackupDatabase(const QString& OutputDir, bool ShowForm, const QString& pArchFilename)
{
    try {
        const auto form = std::make_unique<TRezervForm>();
        if (ShowForm)
            form->show();
        form->EditDir->setText(OutputDir);
        form->FArchFilename = pArchFilename;
        form->BtnBackupClick();
        return form->FBackupResult;
    } catch (...) {
        return QStringLiteral("Ошибка: ") + CurrentExceptionMessage();
    }
}

void ShowRezervForm(QWidget* Owner)
{
    auto* form = new TRezervForm(Owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
}
