// Backup of the current database by the Firebird backup service into a ".fbk" file in a folder
// the server sees. TRezervForm shows the service's lines and writes them to a log of the run; the
// main window shows it modally (action "ActionReserv"); BackupDatabase runs the same backup with
// or without the window and returns its result. The folder is kept in the workstation settings
// ("bd_backup", "Dir").
#ifndef SHELL_REZERVUNIT_H
#define SHELL_REZERVUNIT_H

#include "core/Progress.h"
#include "gui/Forms.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TLogFile;

class TRezervForm : public TForm, private IProgress
{
    Q_OBJECT
public:
    explicit TRezervForm(QWidget* Owner = nullptr);
    // Stores the folder in the workstation settings.
    ~TRezervForm() override;

    QFrame* PanelTop = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditDir = nullptr;
    QToolButton* BtnDir = nullptr;
    QPushButton* BtnBackup = nullptr;
    QPlainTextEdit* Memo = nullptr;

    // Empty after a successful run, else the error's or the stop's message.
    QString FBackupResult;
    // A file name for the backup chosen by the caller (its file-name part is used); empty: the
    // default name.
    QString FArchFilename;

    // Starts a run, or asks the running one to stop.
    void BtnBackupClick();
    // A run is going on (also while it stops).
    bool Running() const { return FRunning; }

    // The backup file of a run: the folder with a delimiter, then the file-name part of
    // ArchFilename or "<executable's name>_data_<dd.mm.yyyy-hh.nn>.fbk".
    static QString BackupFileName(const QString& Dir, const QString& ArchFilename, const QDateTime& Start);
    // Text centred in a line of 40 characters filled with "=".
    static QString CenteredLine(const QString& Text);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void run();
    // Through the log when one is open (its written line is shown), else as it is.
    void addLine(const QString& Line);
    void chooseDir();

    // IProgress: each line of the service, and the stop.
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& text, const QString& advancedText) override;
    bool stopRequested() override;

    std::unique_ptr<TLogFile> FLogFile;
    QString FCaption;
    bool FRunning = false;
    QElapsedTimer FEventsTimer;
};

// Creates the window without owner, shows it when ShowForm, runs a backup into OutputDir and
// returns the run's result (empty: success); an error outside the run gives "Ошибка: " + text.
QString BackupDatabase(const QString& OutputDir, bool ShowForm = true, const QString& pArchFilename = QString());
// The main window's modal backup window.
void ShowRezervForm(QWidget* Owner = nullptr);

#endif // SHELL_REZERVUNIT_H
