// The client contract choice "Выбор договора/спецификации": client contracts with their states
// and, under the current one, its service lines with the units left; returns contract, line,
// client and the line's price.
#ifndef SETTLEMENTS_SELECTCONTRACTOUT_H
#define SETTLEMENTS_SELECTCONTRACTOUT_H

#include "core/Currency.h"
#include "settlements/ContractsJournalQuery.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;

// The contracts of the dialog: of client idOrg (0 any), with a line of service idServiceJobs (0
// any), dated within the bounds, status 0 all / 1 active / 2 finished, order 0 date-number, 1 back.
TContractsSql SelectContractsSQL(qint64 idOrg, qint64 idServiceJobs, QDate minDate, QDate maxDate, int status,
                                 int order);

class TSelectContractOutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectContractOutForm(QWidget* Owner = nullptr);
    ~TSelectContractOutForm() override;

    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }
    qint64 ID_SpecSJ() const { return FID_SpecSJ; }
    void SetID_SpecSJ(qint64 Value) { FID_SpecSJ = Value; }
    qint64 ID_ORG() const { return FID_ORG; }
    void SetID_ORG(qint64 Value);
    qint64 ID_SERVICE_JOBS() const { return FID_SERVICE_JOBS; }
    void SetID_SERVICE_JOBS(qint64 Value) { FID_SERVICE_JOBS = Value; }
    // The current line's price, 0 without one.
    Currency Price() const;
    // Loads the contracts in the background, then their lines, and shows the data page.
    void Open();
    bool Loading() const { return FThread != nullptr; }
    void LoadLines();
    // "Принять": the checks; closes with OK when they pass.
    void BtnOkClick();
    TClientDataSet* Contracts() const { return CDS; }
    TClientDataSet* Lines() const { return CDSSJ; }

    // "Без выбора" closes with this result.
    static constexpr int NoChoice = 2;

    TkmComboEdit* EditOrg = nullptr;
    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckFixMaxDate = nullptr;
    QComboBox* EditStatus = nullptr;
    QComboBox* EditOrder = nullptr;
    QComboBox* EditOrderSpecSJ = nullptr;
    QTabWidget* PageControl = nullptr;
    QTabWidget* PageBottom = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridSJ = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnNoChoice = nullptr;

private:
    qint64 LineService() const;
    void OpenEnded();
    TDBThread* FThread = nullptr;
    TClientDataSet* CDS = nullptr;
    TClientDataSet* CDSSJ = nullptr;
    qint64 FID = 0, FID_SpecSJ = 0, FID_ORG = 0, FID_SERVICE_JOBS = 0;
};

// The choice: true after "Принять" (contract, line, client and price taken) or "Без выбора"
// (contract and line 0, the client kept); false when cancelled (nothing changed).
bool SelectContractOut(qint64& ID_CONTRACT, qint64& ID_SPEC_SJ, qint64& ID_ORG, Currency& PRICE,
                       qint64 ID_SERVICE_JOBS);

#endif // SETTLEMENTS_SELECTCONTRACTOUT_H
