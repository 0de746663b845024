// "Выплаты": the incoming or outgoing payments of a period with a summary per day on the left and
// the payments on the right, from which the counterparty card opens.
#ifndef SETTLEMENTS_PAYMENTSLISTFORM_H
#define SETTLEMENTS_PAYMENTSLISTFORM_H

#include "gui/Forms.h"
#include "settlements/PaymentsList.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class TClientDataSet;
class TDBThread;
class QTabWidget;
class TIDArray;
class TKMCurrencyLabel;
class TTreeViewHelper;
class TVirtualStringTree;
class TkmComboEdit;
class TkmDBGrid;

class TPaySummForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPaySummForm(QWidget* Owner = nullptr);
    ~TPaySummForm() override;

    // The filters; the trees' large id sets go into IDs when given.
    TPaymentsListFilter Filter(TIDArray* IDs = nullptr) const;
    void SpButtonRefreshClick();
    bool Loading() const { return FThread != nullptr; }
    // Filters the right grid to the day under the left cursor ("Выбранный день") or not.
    void CheckDSDetail();
    void SetFilterOneDay(bool Value);
    void SpButtonKartClick();
    void SpButtonPrintClick();
    // The sales statement by payment date for one day: the current payment's day and counterparty,
    // or (the left grid's menu) the current day without a counterparty.
    void ShowSalesStatement(bool ForPayment);
    // The documents view of the current payment, when it is open.
    void DoSeeNaklad();
    TClientDataSet* CDS() const { return FDays; }
    TClientDataSet* CDSDetail() const { return FDetail; }
    Currency Total() const { return FTotal; }

    QDateEdit* EditMinData = nullptr;
    QDateEdit* EditMaxData = nullptr;
    QComboBox* EditType_Doc = nullptr;
    TkmComboEdit* EditPayStorage = nullptr;
    QComboBox* EditPO = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QTabWidget* Pages = nullptr;
    TVirtualStringTree* ListOrgs = nullptr;
    TVirtualStringTree* ListOrgGroups = nullptr;
    TTreeViewHelper* OrgsHelper = nullptr;
    TTreeViewHelper* GroupsHelper = nullptr;
    TkmDBGrid* Grid1 = nullptr;
    TkmDBGrid* Grid2 = nullptr;
    TKMCurrencyLabel* Labsumma = nullptr;
    QAction* SpButtonRefresh = nullptr;
    QAction* SpButtonKart = nullptr;
    QAction* SpButtonPrint = nullptr;
    QAction* SpButtonNakl = nullptr;
    QAction* SpButtonPrihProd = nullptr;
    QAction* NDaySalesStatement = nullptr;
    QAction* SpButtonOneDay = nullptr;
    QAction* SpButtonAllDays = nullptr;

private:
    void OpenTerminate();
    void DirectionChanged();

    TClientDataSet* FDetail = nullptr;
    TClientDataSet* FDays = nullptr;
    TDBThread* FThread = nullptr;
    bool FFilterOneDay = true;
    Currency FTotal;
};

#endif // SETTLEMENTS_PAYMENTSLISTFORM_H
