// The entry editor "Услуга:" and the participant editor "Участник:" of the service-job journal.
#ifndef CLIENTS_SERVICEJOBJOURNALEDITORS_H
#define CLIENTS_SERVICEJOBJOURNALEDITORS_H

#include <QDate>
#include <QDialog>
#include <QTime>

#include "clients/ServiceJobJournalWrite.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TDM;
class TkmComboEdit;

class TEditServiceJobJournalForm : public QDialog
{
    Q_OBJECT
public:
    // Reads through Dm.
    explicit TEditServiceJobJournalForm(TDM& Dm, QWidget* Owner = nullptr);
    // Times and duration: a start other than 00:00 and a duration give the end; an end gives the
    // duration, across midnight when the end is earlier than the start.
    void StartChanged();
    void DurationChanged();
    void EndChanged();
    // A service chosen: its performer and price; a template chosen on a new entry: its performer,
    // times and client; a client other than the template's detaches the template.
    void ServiceChosen();
    void TemplateChosen();
    void ClientChosen();
    // "Доп-но": the automatic participant's extra data through the participant dialog.
    void BtnOrgAdvClick();
    // The automatic participant as it will be saved with a new entry.
    TServiceJobJournalClientValues AutoClient() const;

    TkmComboEdit* EditServiceJob = nullptr;
    QPlainTextEdit* EditComments = nullptr;
    QDateEdit* EditDate_Doc = nullptr;
    QCheckBox* CheckStartTime = nullptr;
    QTimeEdit* EditStartTime = nullptr;
    QCheckBox* CheckEndTime = nullptr;
    QTimeEdit* EditEndTime = nullptr;
    QSpinBox* EditDuration = nullptr;
    TkmComboEdit* EditPerformer = nullptr;
    QLineEdit* EditClientsCount = nullptr;
    QLineEdit* EditFixedClientsCount = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLabel* LabOrg = nullptr;
    QPushButton* BtnOrgAdv = nullptr;
    QPushButton* BtnOk = nullptr;

    bool FClCheckStartTime = false, FClCheckEndTime = false;
    QTime FClStartTime, FClEndTime;
    double FClSummary = 0;
    QDate FClPayDeadline;
    qint64 FClContract = 0, FClSpecSJ = 0;
    QString FClComment;
    qint64 FID = 0;

private:
    void ClearClientExtras();
    TDM& FDm;
    bool FUpdating = false;
};

class TEditServiceJobJournalClientForm : public QDialog
{
    Q_OBJECT
public:
    // Reads through Dm.
    explicit TEditServiceJobJournalClientForm(TDM& Dm, QWidget* Owner = nullptr);

    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditComments = nullptr;
    QLineEdit* EditSummary = nullptr;
    QCheckBox* CheckStartTime = nullptr;
    QTimeEdit* EditStartTime = nullptr;
    QCheckBox* CheckEndTime = nullptr;
    QTimeEdit* EditEndTime = nullptr;
    QDateEdit* EditPayDeadline = nullptr;
    QLabel* LabDogovor = nullptr;
    QLabel* LabSpec = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* BtnOk = nullptr;
    // Chooses the contract and its service row (SelectContractOut); the row's price becomes the amount.
    void SpeedButton1Click();
    // The client contract and its service line; each setter refreshes its caption.
    qint64 ID_CONTRACT() const { return FContract; }
    void SetID_CONTRACT(qint64 Value);
    qint64 ID_SPEC_SJ() const { return FSpecSJ; }
    void SetID_SPEC_SJ(qint64 Value);
    qint64 ID_SERVICE_JOBS = 0;

private:
    TDM& FDm;
    qint64 FContract = 0, FSpecSJ = 0;
};

// Edits entry ID, or adds one when ID is 0 with the given defaults (and its automatic participant
// in the same transaction); the saved entry's id, 0 when cancelled.
qint64 EditServiceJobJournal(TDM& Dm, qint64 ID, qint64 ID_ServiceJobs, qint64 ID_Org, qint64 ID_Contract, qint64 ID_SpecSJ,
                             qint64 ID_Performer);
// Edits participant ID, or adds one to entry ID_ServiceJobJournal; the saved id, 0 when cancelled.
qint64 EditServiceJobJournalClient(TDM& Dm, qint64 ID, qint64 ID_ServiceJobJournal, qint64 ID_Org, double Summary,
                                   QDate DateDoc, int DefaultDaysPayDeadline = -1);

#endif // CLIENTS_SERVICEJOBJOURNALEDITORS_H
