// "Привязка документов к оплате": the open documents of one counterparty with what one incoming
// payment pays on each, edited by hand and written as links. Owned by a payment editor it is a
// pending part of it (the editor writes the links when it saves the payment); else it saves itself.
#ifndef SETTLEMENTS_PAYMENTLINKSFORM_H
#define SETTLEMENTS_PAYMENTLINKSFORM_H

#include "settlements/PaymentLinks.h"

#include <QDialog>
#include <memory>

class QAction;
class QPushButton;
class TClientDataSet;
class TDBThread;
class TKMCurrencyLabel;
class TkmComboEdit;
class TkmDBGrid;

class TPayDocForm : public QDialog
{
    Q_OBJECT
public:
    // Pending: the window belongs to a payment editor that writes its links.
    explicit TPayDocForm(QWidget* Owner = nullptr, bool Pending = false);
    ~TPayDocForm() override;

    void SetIsPayIn(bool Value) { FIsPayIn = Value; }
    void SetReadOnly(bool Value);
    void SetOrg(qint64 ID);
    qint64 Org() const;
    // "Оплата здесь".
    void SetRequiredSum(Currency Value);
    // Loads the rows; WaitFor returns when they are there.
    void Open(bool WaitFor = false);
    bool Loading() const { return FThread != nullptr; }
    void ShowSummary();
    TPaymentLinkRows& Rows() { return FRows; }
    TClientDataSet* Table() const { return FTable; }
    // "Принять": false when nothing was accepted (refused, cancelled or failed).
    bool Accept();
    // After Accept of a pending window: whether the editor's amount becomes the linked total.
    bool SaveSummaryChosen() const { return FSaveSummary; }
    void PrintExecute();

    qint64 ThisID = 0;
    qint64 ThisDOC = 0;
    int ThisTypedoc = 0;
    Currency ThisSummary;

    TkmComboEdit* EditORG = nullptr;
    TkmDBGrid* Grid = nullptr;
    TKMCurrencyLabel* LabSumma = nullptr;
    TKMCurrencyLabel* LabSummaThis = nullptr;
    TKMCurrencyLabel* LabSummaFull = nullptr;
    QAction* ActionPayDoc = nullptr;
    QAction* ActionPayAllDocs = nullptr;
    QAction* ActionUnpayAllDocs = nullptr;
    QAction* SpButtonOpen = nullptr;
    QAction* SpButtonApply = nullptr;
    QAction* SpButtonPrint = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void OpenTerminate();
    void PayAll(int PayType);
    void SummaryThisTyped();

    TClientDataSet* FTable = nullptr;
    TPaymentLinkRows FRows;
    TDBThread* FThread = nullptr;
    bool FIsPayIn = true;
    bool FPending = false;
    bool FReadOnly = false;
    bool FSaveSummary = true;
    int InChange = 0;
};

#endif // SETTLEMENTS_PAYMENTLINKSFORM_H
