// Synchronisation with the family's trade program: SyncTrade runs what the workstation's
// integration settings name (the dialog, a program, a JScript file or a script), and the dialog
// TTarvelSyncForm, which performs no exchange of its own; its placement is kept by its form saver.
#ifndef EXCHANGE_SYNCTRADE_H
#define EXCHANGE_SYNCTRADE_H

#include "gui/Forms.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class TDM;
class TkmFormSaver;

class TTarvelSyncForm : public TForm
{
    Q_OBJECT
public:
    explicit TTarvelSyncForm(QWidget* Owner = nullptr);

    const QString& ErrorMSG() const { return FErrorMSG; }
    bool FDoFromOstrel = true;
    bool FDoToOstrel = true;
    bool CheckAllCodes = false;
    QString AliasName;

    QPushButton* BtnDo = nullptr;
    QPushButton* BtnClose = nullptr;
    QTextEdit* EditLog = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* LabProgress = nullptr;
    QTimer* Timer1 = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    void BtnDoClick();
    bool CheckNotStop();

private:
    // A run in progress is stopped instead of closing.
    void FormCloseQuery(bool& CanClose);
    void Timer1Timer();
    QString FErrorMSG;
};

// Shows the dialog modally until it is closed.
void ShowOstrelSync(const QString& AliasName);
QString DoOstrelSync(const QString& AliasName, bool DoToOstrel, bool DoFromOstrel);

// Never raises: an error becomes a notification of the data module (when there is one).
void SyncTrade(TDM* Dm, bool ShowDialog, bool DoToTrade = true, bool DoFromTrade = true);

#endif // EXCHANGE_SYNCTRADE_H
