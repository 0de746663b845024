// The database version check: after log-in and after a reconnection the program compares the
// schema scripts the database has applied with those it carries and, when some are missing and an
// administrator agrees, makes the other workstations leave the database and applies the missing
// scripts one by one, each with a log file of its own ("logs/update_logs/update_database.<n>.log").
//
// Only an administrator (user level 0 or 1) may run the upgrade, and only one workstation at a
// time: the run holds the named lock "DB_VERSION_UPGRADE" on the connection it upgrades.
#ifndef SHELL_CHECKDBVERSIONUNIT_H
#define SHELL_CHECKDBVERSIONUNIT_H

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;
class IDMFibInterface;

// The named lock of an upgrade run.
extern const char* const kUpgradeLockName;

namespace ClassHelper {

// The check, with the data module as Sender; queued as a deferred call, never called directly
// from a database operation. Nothing happens without IDMFibInterface on Sender, with the key
// NOCHECKDBVERSION, or with a main script and the exit key on the command line.
void CheckDatabaseVersion(QObject* Sender);

} // namespace ClassHelper

// The log file of one script's run: a new, unique name in the update log folder.
QString UpdateLogFileName(int Version);

// Applies the missing schema scripts to the data module's connection, writing one log file per
// script; raises "Ошибка при исполнении скрипта, смотрите лог выполнения в файле ..." when one
// fails (the scripts before it stay applied). Returns how many ran.
int ExecuteUpdate(QObject* Sender);

// True when no other attachment to the database is left, or the user made them leave; false when
// the user cancelled.
bool CheckConnections(QObject* Sender);

class TConfirmExitDBForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmExitDBForm(IDMFibInterface* Dm, QWidget* Owner = nullptr);

    // Counts the other attachments into the label; when some are left, asks them to quit (the
    // database event "Need shutdown") and answers false.
    bool CheckConnections();
    void FormShow();
    void TimerTimer();
    // "Отключить всех вручную!".
    void Button1Click();

    QLabel* LabelCount = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ButtonContinue = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    IDMFibInterface* FDM;
};

#endif // SHELL_CHECKDBVERSIONUNIT_H
