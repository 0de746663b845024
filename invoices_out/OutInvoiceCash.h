// The cash receipt of an outgoing invoice through the workstation's cash script ("CASH_Execute" of
// the script named by the local setting cashscriptname), the register's answers stored with the
// invoice at once, and the invoice's cash receipt order (a row of in_payments linked to the
// invoice's rows through in_payment_joins). No widgets: questions go through AskConfirm, notices
// through ShowNotice.
#ifndef INVOICES_OUT_OUTINVOICECASH_H
#define INVOICES_OUT_OUTINVOICECASH_H

#include "core/Currency.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <memory>

class TAppIniFile;
class TDataSet;
class TFbDatabase;
class TMyDBIniFile;
class TMyFastScript;
class QWidget;

// The register's answers kept with the invoice (out_invoices.cash_*).
struct TCashNumbers
{
    QString SerialNumber, Session, NumberDoc, SerialNumberFN, RegNumberFN, NumberDocFN, SignDocFN;
    bool operator==(const TCashNumbers&) const = default;
};

// Pay kind of a basis ("DOC_TYPE_CLOSE"): 0 cash, 1 non-cash, 2 credit, 3 certificate, by the
// configured bases of the shared settings.
int CashTypeClose(qint64 Basis, TMyDBIniFile& Shared);
// Register section of a basis ("CurrentSection") by the local sections of the same pairs.
qint16 CashSection(qint64 Basis, double ActiveInvoicePercent, TMyDBIniFile& Shared, TAppIniFile& Local);

// What the receipt hands the cash script.
struct TCashReceipt
{
    qint64 InvoiceID = 0;
    QDate DateDoc;
    qint64 Basis = 0;
    Currency Summary;  // the sale total
    Currency Summary1; // the total at the second sale price
    double Percent = 0; // ActiveInvoicePercent
    QString ClientName;
    qint64 ClientID = 0;
    QString AddInfo, Email;
    QString UserName;
    qint64 UserID = 0;
    TDataSet* Rows = nullptr;
};

class TOutInvoiceCash : public QObject
{
    Q_OBJECT
public:
    explicit TOutInvoiceCash(TFbDatabase* DB, QObject* Parent = nullptr);
    ~TOutInvoiceCash() override;

    // Prints the receipt (a correction with IsCorrection). A plain receipt stores the register's
    // answers into out_invoices at once and hands them back in Numbers. False when refused or
    // failed (the notice shown, nothing stored).
    bool PrintCash(const TCashReceipt& Receipt, bool WithDialog, bool IsCorrection, TCashNumbers& Numbers);

    // The cash script of the local setting cashscriptname, compiled on first use and kept; nullptr
    // without a name.
    TMyFastScript* MainCashScript();

    // The numbers stored with the invoice.
    TCashNumbers StoredNumbers(qint64 InvoiceID);

private:
    void setVariables(TMyFastScript& Script, const TCashReceipt& R, bool IsCorrection, const TCashNumbers& Stored);
    void storeNumbers(qint64 InvoiceID, const TCashNumbers& Numbers);

    TFbDatabase* FDB;
    std::unique_ptr<TMyFastScript> FScript;
    QString FScriptName;
};

// The script after a receipt (shared setting [invoice] scriptafterprintcash) with the invoice's
// values; true when it asked for its changed additional header fields, which are then written
// back into ControlBar. Errors are shown as a notice.
struct TCashAfterPrint
{
    QDate DateDoc;
    QTime TimeDoc;
    QString NumberDoc;
    qint64 Storage = 0, ID = 0;
    QObject* Form = nullptr;
    QWidget* ControlBar = nullptr;
};
bool CashAfterPrint(TFbDatabase* DB, const TCashAfterPrint& Invoice);

// The invoice's cash receipt order.
struct TReceiptOrder
{
    qint64 ID = 0; // 0: none yet
    QDate DateDoc;
    QString NumberDoc;
};

// What the order carries.
struct TReceiptOrderData
{
    qint64 InvoiceID = 0;
    qint64 Storage = 0, Org = 0;     // 0: the name is written instead
    QString StorageName, OrgName;
    QString NumberDoc;               // empty: Null
    QDate DateDoc;
    Currency Summary, Nds;
    QString DocReasonExt;
};

// The invoice's order found through its links to the invoice's rows.
TReceiptOrder FindReceiptOrder(TFbDatabase* DB, qint64 InvoiceID);
// Writes a new order (Existing.ID 0) or updates it, and links it to the invoice's stored rows
// (each link the row's share of the total); the order's id.
qint64 WriteReceiptOrder(TFbDatabase* DB, qint64 ExistingID, const TReceiptOrderData& Data);
// "Накладная N <number> от <date>\rСчет-фактура N <fact> от <date>".
QString ReceiptOrderReason(const QString& NumberDoc, const QString& NumberFact, const QDate& DateDoc);

#endif // INVOICES_OUT_OUTINVOICECASH_H
