// The service-job journal window "Услуги - журнал": the entries of a period with the participants of
// the current entry; a full reload runs in a background query, an edited entry is read again alone.
#ifndef CLIENTS_SERVICEJOBJOURNALFORM_H
#define CLIENTS_SERVICEJOBJOURNALFORM_H

#include "clients/ServiceJobJournalQuery.h"
#include "gui/Forms.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class TClientDataSet;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;

class TServiceJobJournalForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TServiceJobJournalForm(QWidget* Owner = nullptr);
    ~TServiceJobJournalForm() override;

    // With a non-zero ID, an open list and RefreshFULL false: reads that entry alone; otherwise
    // reloads in the background and makes entry ID current afterwards.
    Q_INVOKABLE void Open(qint64 ID, bool RefreshFULL);
    void OpenDetail(qint64 ID);
    void ShowSummary();
    bool Loading() const { return FThread != nullptr; }
    bool ListOpen() const;
    qint64 CurrentID() const;
    QVariant CurrentValue(const QString& FieldName) const;
    TServiceJobJournalFilter Filter() const;
    TClientDataSet* Table() const { return FTable; }
    TClientDataSet* Clients() const { return CDSClients; }

    Q_INVOKABLE void SetID_Contracts(qint64 Value);

    void ActionInsertExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionDisableExecute();
    void ActionAutoCreateExecute();
    void ActionVisitorsJournalExecute();
    // Whether the insert, edit and delete actions work on the participants.
    bool DetailMode() const;

    TkmComboEdit* EditServiceJob = nullptr;
    TkmComboEdit* EditType = nullptr;
    TkmComboEdit* EditPerformer = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditOutContract = nullptr;
    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckFixMaxDate = nullptr;
    QComboBox* EditStatus = nullptr;
    QComboBox* EditOrder = nullptr;
    TkmDBGrid* GridMain = nullptr;
    TkmDBGrid* GridDetail = nullptr;
    QLabel* LabCNT = nullptr;
    QLabel* LabCNTReal = nullptr;
    QLabel* LabPrice = nullptr;
    QLabel* LabSummary = nullptr;
    QLabel* LabSummaryCl = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionDisable = nullptr;
    QAction* ActionAutoCreate = nullptr;
    QAction* ActionVisitorsJournal = nullptr;
    QAction* BtnDelDetail = nullptr;

private:
    void CreateControls();
    void OpenTerminate();
    void RefreshRow(qint64 ID);
    void ActionPrintExecute();
    bool CheckOpenEntry(const QString& NoEntryText);
    QString JobFields() const;

    TClientDataSet* FTable = nullptr;
    TClientDataSet* CDSClients = nullptr;
    TDBThread* FThread = nullptr;
    qint64 FOpenID = 0;
    qint64 FID_Contracts = 0;
    bool FDetailAction = false;
    qint32 FColorDisabled = 0x808080;  // TColor
};


#endif // CLIENTS_SERVICEJOBJOURNALFORM_H
