// The period dialog of the journal's generation from templates, and the generation run behind a
// wait window that can be stopped.
#ifndef CLIENTS_SERVICEJOBJOURNALAUTOCREATE_H
#define CLIENTS_SERVICEJOBJOURNALAUTOCREATE_H

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class TFbDatabase;

class TServiceJobJournalAutoCreateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TServiceJobJournalAutoCreateForm(QWidget* Owner = nullptr, QDate Today = QDate::currentDate());
    ~TServiceJobJournalAutoCreateForm() override;
    void ApplyPreset();

    QLabel* LabToday = nullptr;
    QComboBox* EditGenerateType = nullptr;
    QDateEdit* EditDateFrom = nullptr;
    QDateEdit* EditDateTo = nullptr;

private:
    QDate FToday;
};

// Asks for the period until both dates are set; false when cancelled.
bool RunServiceJobJournalAutoCreate(QWidget* Owner, QDate& From, QDate& To);
// Generates behind a stoppable wait window; the end notice tells how many were added.
void RunServiceJobJournalGeneration(TFbDatabase* Db, QDate From, QDate To);

#endif // CLIENTS_SERVICEJOBJOURNALAUTOCREATE_H
