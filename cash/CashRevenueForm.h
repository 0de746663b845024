// The window "Итого по кассе:" (class "TShowRosnSummaryForm"): the choices of the revenue
// summary, its result grid and footer of totals. The query is CashRevenue.h's, run on a
// background query thread.
#ifndef CASH_CASHREVENUEFORM_H
#define CASH_CASHREVENUEFORM_H

#include "cash/CashRevenue.h"
#include "gui/Forms.h"

#include <QElapsedTimer>
#include <QPointer>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;
class QToolButton;
class QWidget;
class TClientDataSet;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;

class TShowRosnSummaryForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TShowRosnSummaryForm(QWidget* Owner = nullptr);
    ~TShowRosnSummaryForm() override;

    // Builds the query from the controls and starts it on a background thread.
    void Open();
    // Whether a query is running.
    bool Running() const { return !FThread.isNull(); }
    // The choices as the controls hold them.
    TCashRevenueOptions Options() const;
    // Re-sorts the open result by EditOrder.
    void EditOrderChange();
    void Print();
    // The cash receipt order for the current row's sum.
    void PrihOrd();
    // The cash window's "Выручка": a new window with both dates today, queried at once.
    static TShowRosnSummaryForm* ShowToday(QWidget* Owner = nullptr);

    TClientDataSet* CDS = nullptr;
    TkmDBGrid* Grid1 = nullptr;
    QLabel* LabRecords = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckMinTime = nullptr;
    QCheckBox* CheckMaxTime = nullptr;
    QTimeEdit* EditMinTimeInterval = nullptr;
    QTimeEdit* EditMaxTimeInterval = nullptr;
    TkmComboEdit* EditSklad = nullptr;
    TkmComboEdit* EditParentOrg = nullptr;
    TkmComboEdit* EditUser = nullptr;
    QCheckBox* CheckDetailDates = nullptr;
    QCheckBox* CheckDetailHours = nullptr;
    QCheckBox* CheckDetailUsers = nullptr;
    QCheckBox* CheckDetailStorages = nullptr;
    QCheckBox* CheckDetailReasons = nullptr;
    QCheckBox* CheckDetailPayment = nullptr;
    QCheckBox* CheckDetailCashSerialNumber = nullptr;
    QCheckBox* CheckDetailCashSession = nullptr;
    QCheckBox* CheckDetailNNBox = nullptr;
    QCheckBox* CheckDetailCashSection = nullptr;
    QCheckBox* CheckCallSummPM = nullptr;
    QCheckBox* CheckCallSummContracts = nullptr;
    QCheckBox* CheckCallPayments = nullptr;
    QComboBox* EditOrder = nullptr;
    // The basis boxes: [mode][pay type], named "CheckFilterOsn" + CashRevenueBases::BoxName.
    std::array<std::array<QCheckBox*, CashRevenueBases::PayTypeCount>, CashRevenueBases::ModeCount> CheckFilterOsn{};
    QToolButton* SpButtonRefresh = nullptr;
    QToolButton* SpButtonPrint = nullptr;
    QToolButton* BtnPrihOrd = nullptr;
    QWidget* PanelFooter = nullptr;
    QLabel *LabSumma = nullptr, *LabSummaNacen = nullptr, *LabKol = nullptr, *LabAVGSumma = nullptr,
           *LabAVGRowsCount = nullptr, *LabSummaVoz = nullptr, *LabSummaItog = nullptr;
    QLabel *LabSummaPM = nullptr, *LabSummaNacenPM = nullptr, *LabKOlPM = nullptr, *LabAVGSummaPM = nullptr,
           *LabAvgRowsCountPM = nullptr, *LabSummaVozPM = nullptr, *LabSummaItogPM = nullptr;
    QLabel *LabSummaContracts = nullptr, *LabSummaryContractsBonus = nullptr;
    QLabel *LabKolUTM = nullptr, *LabAVGSummaUTM = nullptr, *LabAVGRowsCountUTM = nullptr;

signals:
    // A query has ended (its result taken over or closed).
    void opened();

private:
    void BuildControls();
    void BuildFooter(QWidget* Parent);
    void SetupGrid();
    // The boxes kept in the settings with their keys.
    QList<std::pair<QCheckBox*, const char*>> SettingBoxes() const;
    void ReadSettings();
    void WriteSettings();
    void FooterHeight();
    void ClearFooter();
    void ThreadTerminate();
    void UserChanged();
    void AskPeriod();
    QWidget* FFooterRows[3] = {};
    QPointer<TDBThread> FThread;
    QElapsedTimer FStarted;
    bool FUserEvents = false;
};

#endif // CASH_CASHREVENUEFORM_H
