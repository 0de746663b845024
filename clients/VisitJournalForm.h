// The visit journal "Журнал посещений": the visits of a period, optionally of one client, and the
// services the visitor took part in on the days of the current visit.
#ifndef CLIENTS_VISITJOURNALFORM_H
#define CLIENTS_VISITJOURNALFORM_H

#include "clients/VisitJournalQuery.h"
#include "gui/Forms.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class TClientDataSet;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;

class TVisitJournalForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TVisitJournalForm(QWidget* Owner = nullptr);
    ~TVisitJournalForm() override;

    // Reloads in the background and makes visit ID (0: the current one) current afterwards.
    Q_INVOKABLE void Open(qint64 ID);
    void OpenDetail(qint64 ID);
    bool Loading() const { return FThread != nullptr; }
    // False also unticks both fix boxes, so that the caller's dates are used as they are.
    void SetSaveDt(bool Value);
    TVisitJournalFilter Filter() const;
    TClientDataSet* Table() const { return FTable; }
    TClientDataSet* Services() const { return CDSClients; }

    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckFixMaxDate = nullptr;
    QComboBox* EditOrder = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridDetail = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionPrint = nullptr;

private:
    void OpenTerminate();
    void ActionPrintExecute();
    qint64 CurrentID() const;

    TClientDataSet* FTable = nullptr;
    TClientDataSet* CDSClients = nullptr;
    TDBThread* FThread = nullptr;
    qint64 FOpenID = 0;
    bool FSaveDt = true;
};

#endif // CLIENTS_VISITJOURNALFORM_H
