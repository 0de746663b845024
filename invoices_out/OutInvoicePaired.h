// The incoming invoice paired with an outgoing one ("->Приход"): made in an incoming invoice
// window from the outgoing rows and marks, or agreed with them when it exists (rows added, changed
// and removed, the header texts). The pair is found through the invoice's rows, saved
// (in_invoices_rows_join) or still only in an open incoming window. The incoming window saves it.
#ifndef INVOICES_OUT_OUTINVOICEPAIRED_H
#define INVOICES_OUT_OUTINVOICEPAIRED_H

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class TClientDataSet;
class TDM;
class TInInvoiceForm;

// The outgoing invoice as the pairing reads it.
struct TPairSource
{
    qint64 InvoiceID = 0;
    qint64 Storage = 0, Org = 0, Consignee = 0, DocReason = 0;
    QDate DateDoc;
    QString NumberDoc;
    QString InfoPreq, DocReasonAdv, OrgAdv, StorageAdv;
    QDate DateShipping;
    bool DisableP2p = false;
    // TaThis (ID, IDPRIMARY, ID_GOODS, ID_CARDS, QUANTITY, QUANTITY_DNMR, PRICE, PRICE_SUP, NDS_SUP,
    // NDS, PRICE_REGISTRY, BARCODE, GTIN and the other row fields) and CDSMarks.
    TClientDataSet* Rows = nullptr;
    TClientDataSet* Marks = nullptr;
};

class TOutInvoicePaired : public QObject
{
    Q_OBJECT
public:
    TOutInvoicePaired(TDM* Dm, const TPairSource& Source, QObject* Parent = nullptr);

    // CheckPairInInvoice: ConfirmQuery asks first; Mode 1 always shows the parties dialog for a
    // basis that is not a transfer and a pair not made yet, 255 unless the shared setting says
    // otherwise, any other value never. False when it stopped or was refused.
    bool CheckPairInInvoice(bool ConfirmQuery, int Mode);

    // The incoming window made or found by the last run.
    TInInvoiceForm* Target() const;
    bool Changed() const { return FChanged; }

    // The saved incoming invoice paired with the outgoing invoice, 0 when none.
    static qint64 FindPairedInvoice(TDM* Dm, qint64 OutInvoiceID);
    // The open incoming window showing the invoice ID; nullptr when none.
    static TInInvoiceForm* FindInInvoiceFormByID(qint64 ID);
    // An open incoming window whose rows, saved or not, come from one of the outgoing rows.
    static TInInvoiceForm* FindFormWithRows(const QSet<qint64>& OutRowIDs);

    // The dialogs of the run (modal, answered through ShowModal).
    static int ConfirmCheckPerebros(bool NotPaired, bool& SaveInvoice, bool& CloseInvoice);
    static bool ShowGetOrgsDialog(TDM* Dm, qint64& Kto, qint64& Komu, qint64& DocReason, qint64 OutDocReason,
                                  bool BasisOptional, bool RefuseTransfer, bool DisableConsignee);

private:
    void agreeRows(bool Paired, bool Transfer, qint64 Kto);
    int ndsOut(bool Transfer, int Nds, qint64 Goods, const QString& Barcode, qint64 Kto);

    TDM* FDM;
    TPairSource FSource;
    QPointer<QObject> FTarget;
    bool FChanged = false;
};

#endif // INVOICES_OUT_OUTINVOICEPAIRED_H
