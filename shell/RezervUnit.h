// Backup and restore of the current database by the Firebird services (the embedded engine's for
// a file, the server's for a server's database, whatever form the address has: dbkit/FbAddress.h).
// TRezervForm shows the service's lines and writes them to a log of the run; the main window shows
// it modally (action "ActionReserv"); BackupDatabase and RestoreDatabase run the same with or
// without the window and return the result. The backup folder is kept in the workstation
// settings ("bd_backup", "Dir").
//
// A backup never replaces a whole file with a broken one: where the engine's files are this
// machine's (the embedded engine, a server on this machine) it is written under "<name>.part" and
// renamed when whole, a stopped or failed run leaves no such file; a default name holds the
// start's seconds and, when a file of that name exists, a number. A restore makes a new database
// (refused when one is there) or replaces the current one when no other attachment is left: the
// copy is first restored beside it, then put in its place, and the program connects again.
#ifndef SHELL_REZERVUNIT_H
#define SHELL_REZERVUNIT_H

#include "core/Progress.h"
#include "dbkit/FbAddress.h"
#include "gui/Forms.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDM;
class TLogFile;

class TRezervForm : public TForm, private IProgress
{
    Q_OBJECT
public:
    explicit TRezervForm(QWidget* Owner = nullptr);
    // Stores the folder in the workstation settings.
    ~TRezervForm() override;

    // The data module whose database a restore over the current one replaces and connects again;
    // without one only a new database can be restored.
    void SetDataModule(TDM* Dm);

    QFrame* PanelTop = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditDir = nullptr;
    QToolButton* BtnDir = nullptr;
    QPushButton* BtnBackup = nullptr;
    QGroupBox* GroupRestore = nullptr;
    QLineEdit* EditBackupFile = nullptr;
    QToolButton* BtnBackupFile = nullptr;
    QRadioButton* RadioNewDatabase = nullptr;
    QLineEdit* EditNewDatabase = nullptr;
    QRadioButton* RadioCurrentDatabase = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPlainTextEdit* Memo = nullptr;

    // Empty after a successful run, else the error's or the stop's message.
    QString FBackupResult;
    QString FRestoreResult;
    // A file name for the backup chosen by the caller (its file-name part is used); empty: the
    // default name.
    QString FArchFilename;
    // The backup file the last successful run made.
    QString FBackupFile;

    // Starts a backup (a restore), or asks the running one to stop.
    void BtnBackupClick();
    void BtnRestoreClick();
    // A run is going on (also while it stops).
    bool Running() const { return FRunning; }

    // The backup file of a run: the folder with a delimiter, then the file-name part of
    // ArchFilename or "<executable's name>_data_<dd.mm.yyyy-hh.nn.ss>.fbk".
    static QString BackupFileName(const QString& Dir, const QString& ArchFilename, const QDateTime& Start);
    // The default name of BackupFileName, with "_2", "_3" ... before ".fbk" while Taken says a
    // file of the name (or its ".part") is there or was made by this process.
    static QString FreeBackupFileName(const QString& Dir, const QDateTime& Start,
                                      const std::function<bool(const QString&)>& Taken);
    // Text centred in a line of 40 characters filled with "=".
    static QString CenteredLine(const QString& Text);
    // Whether this machine reaches the files of the engine that holds Address under the same
    // names: the embedded engine, or a server whose host is this machine.
    static bool EngineSharesFiles(const TFbAddress& Address);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    enum class TRun { Backup, Restore };
    // The part common to both runs: controls off, the log, the caption "СТОП!" and back.
    void runGuarded(TRun Kind);
    void runBackup(const QDateTime& Start);
    void runRestore();
    void restoreOverCurrent(class TFbService& Service, const QString& BackupFile);
    // Through the log when one is open (its written lines are shown), else as they are; lines
    // come in batches.
    void addLine(const QString& Line);
    void flushLines();
    void chooseDir();
    void chooseBackupFile();
    void updateRestoreControls();
    QPushButton* runButton() const;

    // IProgress: each line of the service, and the stop.
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& text, const QString& advancedText) override;
    bool stopRequested() override;

    QPointer<TDM> FDm;
    std::unique_ptr<TLogFile> FLogFile;
    QStringList FPendingLines;
    QString FCaption;
    TRun FKind = TRun::Backup;
    bool FRunning = false;
    QElapsedTimer FEventsTimer;
};

// Creates the window without owner, shows it when ShowForm, runs a backup into OutputDir and
// returns the run's result (empty: success); an error outside the run gives "Ошибка: " + text.
QString BackupDatabase(const QString& OutputDir, bool ShowForm = true, const QString& pArchFilename = QString());
// Restores BackupFile into the new database NewDatabase (a path of the engine that holds the
// current database), or, when it is empty, over the current database of Dm; the result as above.
QString RestoreDatabase(TDM* Dm, const QString& BackupFile, const QString& NewDatabase, bool ShowForm = true);
// The main window's modal backup window.
void ShowRezervForm(TDM* Dm, QWidget* Owner = nullptr);

#endif // SHELL_REZERVUNIT_H
