// The two side views of the counterparty card: the payments that pay the document under its
// cursor ("Список оплат к документу") and the documents that the payment under it pays ("Список
// оплаченных документов"). Each exists once in the program and follows every card that scrolls.
#ifndef SETTLEMENTS_DOCPAYMENTS_H
#define SETTLEMENTS_DOCPAYMENTS_H

#include "core/Currency.h"
#include "gui/Forms.h"

class QLabel;
class TClientDataSet;
class TDBThread;
class TKMCurrencyLabel;
class TkmDBGrid;

// The payments of the document of a statement row (Code, ID); parameter ID.
QString DocPaymentsSQL(int Code);
// The documents of the payment of a statement row (Code, ID); parameter ID.
QString PaymentDocsSQL(int Code);

// One view: its query from the row code, the row, the card's counterparty and the amount it gives.
class TDocPaymentsView : public TForm
{
    Q_OBJECT
public:
    TDocPaymentsView(bool PaymentsOfDocument, QWidget* Owner = nullptr);
    ~TDocPaymentsView() override;

    // The card's row; reloads (after the running load when one runs).
    void SetRow(qint64 ID_Org, qint64 ID, int Code, Currency Summary);
    void Open();
    bool Loading() const { return FThread != nullptr; }
    void ShowSummary();
    TClientDataSet* Table() const { return FTable; }

    qint64 CurrID_Org = 0;
    qint64 CurrID = 0;
    int CurrTYPE = 0;
    bool NeedNewRefresh = false;
    TkmDBGrid* Grid = nullptr;
    TKMCurrencyLabel* LabSummaryDoc = nullptr;
    TKMCurrencyLabel* LabSummaryPay = nullptr;
    TKMCurrencyLabel* LabSummary = nullptr;

private:
    void OpenTerminate();
    bool FPaymentsOfDocument;
    TClientDataSet* FTable = nullptr;
    TDBThread* FThread = nullptr;
};

class TSeeOplatForNaklForm : public TDocPaymentsView
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSeeOplatForNaklForm(QWidget* Owner = nullptr) : TDocPaymentsView(true, Owner) {}
};

class TSeeOplatNakladForm : public TDocPaymentsView
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSeeOplatNakladForm(QWidget* Owner = nullptr) : TDocPaymentsView(false, Owner) {}
};

// The program's one view of each kind; nullptr when none is open. Show creates it when needed.
TSeeOplatForNaklForm* SeeOplatForNaklForm();
TSeeOplatNakladForm* SeeOplatNakladForm();
TSeeOplatForNaklForm* ShowSeeOplatForNaklForm();
TSeeOplatNakladForm* ShowSeeOplatNakladForm();

#endif // SETTLEMENTS_DOCPAYMENTS_H
