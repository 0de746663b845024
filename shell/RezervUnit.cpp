/*
 * Runs database backups and restores from a dialog, which also works unseen for callers that want
 * just the result text. Both buttons lead to runGuarded, which locks the inputs, opens a log, runs
 * the job and puts the controls back. Lines passed to addLine go through flushLines to the log and
 * the memo, and flushLines also lets the window handle events, so a click on the stop button gets
 * through in mid-run. FRunning refuses a second run and the closing of the form until the first
 * has ended.
 */
#include "shell/RezervUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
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
    resize(680, 520);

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

    GroupRestore = new QGroupBox(QStringLiteral("Восстановление из резервной копии"), this);
    GroupRestore->setObjectName(QStringLiteral("GroupRestore"));
    auto* restore = new QGridLayout(GroupRestore);
    restore->addWidget(new QLabel(QStringLiteral("Файл копии (на сервере Firebird):"), GroupRestore), 0, 0);
    EditBackupFile = new QLineEdit(GroupRestore);
    EditBackupFile->setObjectName(QStringLiteral("EditBackupFile"));
    BtnBackupFile = new QToolButton(GroupRestore);
    BtnBackupFile->setText(QStringLiteral("..."));
    restore->addWidget(EditBackupFile, 0, 1);
    restore->addWidget(BtnBackupFile, 0, 2);
    RadioNewDatabase = new QRadioButton(QStringLiteral("в новую базу данных:"), GroupRestore);
    RadioNewDatabase->setObjectName(QStringLiteral("RadioNewDatabase"));
    RadioNewDatabase->setChecked(true);
    EditNewDatabase = new QLineEdit(GroupRestore);
    EditNewDatabase->setObjectName(QStringLiteral("EditNewDatabase"));
    EditNewDatabase->setToolTip(QStringLiteral("Путь к новому файлу базы данных на том же сервере (файл не должен "
                                               "существовать)"));
    restore->addWidget(RadioNewDatabase, 1, 0);
    restore->addWidget(EditNewDatabase, 1, 1, 1, 2);
    RadioCurrentDatabase = new QRadioButton(QStringLiteral("вместо текущей базы данных (к ней не должен быть "
                                                           "подключен никто другой)"),
                                            GroupRestore);
    RadioCurrentDatabase->setObjectName(QStringLiteral("RadioCurrentDatabase"));
    restore->addWidget(RadioCurrentDatabase, 2, 0, 1, 3);
    BtnRestore = new QPushButton(QStringLiteral("Восстановить"), GroupRestore);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    restore->addWidget(BtnRestore, 3, 0);
    restore->setColumnStretch(1, 1);
    layout->addWidget(GroupRestore);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo, 1);

    connect(BtnDir, &QToolButton::clicked, this, &TRezervForm::chooseDir);
    connect(BtnBackup, &QPushButton::clicked, this, &TRezervForm::BtnBackupClick);
    connect(BtnBackupFile, &QToolButton::clicked, this, &TRezervForm::chooseBackupFile);
    connect(BtnRestore, &QPushButton::clicked, this, &TRezervForm::BtnRestoreClick);
    connect(RadioNewDatabase, &QRadioButton::toggled, this, &TRezervForm::updateRestoreControls);

    EditDir->setText(AppIniFile().ReadString(BackupSection, BackupDirKey, GetAppLocalDataFolder()));
    updateRestoreControls();
}

TRezervForm::~TRezervForm()
{
    // EditDir still exists here, as child widgets are deleted later, in the base destructor. An
    // exception must not leave a destructor, so a failed write is just logged.
    try {
        AppIniFile().WriteString(BackupSection, BackupDirKey, EditDir->text());
    } catch (...) {
        LogCurrentException(QStringLiteral("TRezervForm"));
    }
}

void TRezervForm::SetDataModule(TDM* Dm)
{
    FDm = Dm;
    updateRestoreControls();
}

// Without a data module there is no current database to replace, so the choice falls back to a new
// one. RadioNewDatabase's toggled signal leads here too, so EditNewDatabase follows the choice.
void TRezervForm::updateRestoreControls()
{
    RadioCurrentDatabase->setEnabled(FDm != nullptr);
    if (!FDm)
        RadioNewDatabase->setChecked(true);
    EditNewDatabase->setEnabled(RadioNewDatabase->isChecked());
}

// Pads Text with = to 40 characters, the odd one going behind: 10 characters get 15 and 15, 11 get
// 14 and 15. Text of 40 or more comes back unchanged.
QString TRezervForm::CenteredLine(const QString& Text)
{
    const int free = qMax(0, 40 - int(Text.size()));
    const int before = free / 2;
    return QString(before, u'=') + Text + QString(free - before, u'=');
}

QPushButton* TRezervForm::runButton() const
{
    return FKind == TRun::Backup ? BtnBackup : BtnRestore;
}

void TRezervForm::BtnBackupClick()
{
    // A click can arrive in mid-run, from the event handling in flushLines. Disabling the button
    // is itself the stop signal, which stopRequested reads; nothing is broken off at this point.
    if (FRunning) {
        // Only a backup stops; a restore runs to its end.
        if (FKind == TRun::Backup && BtnBackup->text() == StopCaption) {
            BtnBackup->setText(QStringLiteral("Остановка..."));
            BtnBackup->setEnabled(false);
        }
        return;
    }
    runGuarded(TRun::Backup);
}

void TRezervForm::BtnRestoreClick()
{
    if (!FRunning)
        runGuarded(TRun::Restore);
}

void TRezervForm::runGuarded(TRun Kind)
{
    // Push buttons are left out of the list because BtnBackup has to stay enabled during a backup:
    // disabled, it would read as a stop request.
    const TClassList topControls = {&QLineEdit::staticMetaObject, &QToolButton::staticMetaObject,
                                    &QRadioButton::staticMetaObject};
    SetChildControlsEnabledOfClasses(PanelTop, emRememberDisable, topControls, true);
    SetChildControlsEnabledOfClasses(GroupRestore, emRememberDisable, topControls, true);
    QPushButton* other = Kind == TRun::Backup ? BtnRestore : BtnBackup;
    const bool otherEnabled = other->isEnabled();
    other->setEnabled(false);
    FRunning = true;
    FKind = Kind;
    // BackupDatabase and RestoreDatabase return this member after the run, so it is emptied first
    // to keep an earlier run's error out.
    QString& result = Kind == TRun::Backup ? FBackupResult : FRestoreResult;
    result.clear();
    FCaption = runButton()->text();
    const QDateTime start = QDateTime::currentDateTime();
    try {
        FLogFile = std::make_unique<TLogFile>(GetLogFilesDir()
                                              + (Kind == TRun::Backup ? QStringLiteral("backup/backup_")
                                                                      : QStringLiteral("backup/restore_"))
                                              + FormatDateTime(QStringLiteral("dd.mm.yyyy-hh.nn"), start)
                                              + QStringLiteral(".log"));
    } catch (...) {
        // A log that cannot be opened does not prevent the run: flushLines then writes to the memo
        // alone.
        LogCurrentException(QStringLiteral("TRezervForm"));
    }
    if (Kind == TRun::Backup)
        BtnBackup->setText(StopCaption);
    else
        BtnRestore->setEnabled(false);
    try {
        if (Kind == TRun::Backup)
            runBackup(start);
        else
            runRestore();
    } catch (const EAbort& e) {
        result = e.message();
        addLine(QString());
        addLine(QStringLiteral("Остановлено пользователем: ") + result);
    } catch (...) {
        result = CurrentExceptionMessage();
        // An empty text would look to the caller like a run without an error, so an exception
        // without a message gets a word of its own.
        if (result.isEmpty())
            result = QStringLiteral("Ошибка");
        addLine(QString());
        addLine(QStringLiteral("Ошибка: ") + result);
        // A run that failed is told as one that ended well is.
        ShowNotice(QStringLiteral("Ошибка: ") + result,
                   Kind == TRun::Backup ? QStringLiteral("Резервное копирование") : QStringLiteral("Восстановление базы данных"),
                   -1, nkError);
    }
    // Waiting lines must go out before FLogFile is reset. This handles events once more, so the
    // button's caption and state are put back after it, which also undoes a stop clicked at this
    // moment.
    flushLines();
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
    runButton()->setText(FCaption);
    runButton()->setEnabled(true);
    other->setEnabled(otherEnabled);
    FLogFile.reset();
    SetChildControlsEnabledOfClasses(PanelTop, emRestore, topControls, true);
    SetChildControlsEnabledOfClasses(GroupRestore, emRestore, topControls, true);
    updateRestoreControls();
    // Cleared last, so that the form can be neither closed nor started again while its controls
    // are being put back.
    FRunning = false;
}

// Flushes at 500 waiting lines, at the form's first line, or once 100 ms have passed since the
// last flush: a line every 5 ms makes batches of about 20. No timer sends a waiting rest, hence
// the flush at the end of a run.
void TRezervForm::addLine(const QString& Line)
{
    FPendingLines << Line;
    // The engine writes thousands of lines: they are written and shown in batches.
    if (FPendingLines.size() >= 500 || !FEventsTimer.isValid() || FEventsTimer.elapsed() >= 100)
        flushLines();
}

void TRezervForm::flushLines()
{
    if (FPendingLines.isEmpty())
        return;
    // The lines move to a local list and the member is emptied before events are handled, so a
    // line added by an event handler starts a new batch and none is shown twice.
    QStringList shown = FPendingLines;
    FPendingLines.clear();
    if (FLogFile) {
        try {
            // The memo shows the lines as the log returns them; a failed write is logged and the
            // run goes on.
            shown = FLogFile->AddStrs(shown);
        } catch (...) {
            LogCurrentException(QStringLiteral("TRezervForm"));
        }
    }
    Memo->appendPlainText(shown.join(u'\n'));
    QCoreApplication::processEvents();
    FEventsTimer.start();
}

void TRezervForm::setText(const QString& text, const QString&)
{
    addLine(text);
}

// The disabled button serves as the flag, so nothing but a stop may disable BtnBackup during a
// backup. A restore disables it too, which is why the kind is tested first.
bool TRezervForm::stopRequested()
{
    return FKind == TRun::Backup && !BtnBackup->isEnabled();
}

void TRezervForm::chooseDir()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Укажите каталог для резервной копии"),
                                                             EditDir->text());
    if (!chosen.isEmpty())
        EditDir->setText(chosen);
}

void TRezervForm::chooseBackupFile()
{
    // Starts at the file already named, else in the backup folder.
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Укажите файл резервной копии"),
                                                        EditBackupFile->text().isEmpty() ? EditDir->text()
                                                                                         : EditBackupFile->text(),
                                                        QStringLiteral("Резервные копии (*.fbk);;Все файлы (*)"));
    if (!chosen.isEmpty())
        EditBackupFile->setText(chosen);
}

// With WA_DeleteOnClose a close would let the form be destroyed while runGuarded still works on
// its members.
void TRezervForm::closeEvent(QCloseEvent* e)
{
    if (FRunning) {
        e->ignore();
        return;
    }
    TForm::closeEvent(e);
}

// BtnBackupClick returns when the backup is over, so the result can be read right after it,
// whether or not the form is shown. Errors of the run end up in FBackupResult; the catch serves
// what fails outside it, such as building the form.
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

QString RestoreDatabase(TDM* Dm, const QString& BackupFile, const QString& NewDatabase, bool ShowForm)
{
    try {
        const auto form = std::make_unique<TRezervForm>();
        // Comes before the choice of target: without a data module, updateRestoreControls ticks
        // the new database again as soon as the other button is chosen.
        form->SetDataModule(Dm);
        if (ShowForm)
            form->show();
        form->EditBackupFile->setText(BackupFile);
        // A blank path chooses the current database; otherwise the form's initial choice, a new
        // one, stands.
        if (NewDatabase.trimmed().isEmpty())
            form->RadioCurrentDatabase->setChecked(true);
        else
            form->EditNewDatabase->setText(NewDatabase);
        form->BtnRestoreClick();
        return form->FRestoreResult;
    } catch (...) {
        return QStringLiteral("Ошибка: ") + CurrentExceptionMessage();
    }
}

// Blocks until the form is gone. The form deletes itself on close and its destroyed signal ends
// the local loop, so form must not be touched once exec returns.
void ShowRezervForm(TDM* Dm, QWidget* Owner)
{
    auto* form = new TRezervForm(Owner);
    form->SetDataModule(Dm);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
}
