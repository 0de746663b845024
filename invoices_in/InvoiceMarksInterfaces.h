// How the marks editor (a window of a higher library, made by class name "TEditMarksListForm")
// meets the invoice windows: it takes one row's marks and hands them back. Main thread only.
#ifndef INVOICES_IN_INVOICEMARKSINTERFACES_H
#define INVOICES_IN_INVOICEMARKSINTERFACES_H

#include "core/kmRationalUnit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class TClientDataSet;
class TDM;

// One mark as the editor hands it back; ID 0 for a mark not yet saved.
struct TEditedMark
{
    qint64 ID = 0;
    QString Barcode, BoxNumber, Sgtin;
    QVariant SentType;
};

// The invoice window's side: its kind, data module and basis, its marks (CDSMarks) and the
// write-back of one row's marks.
class IInterfaceInvoiceMarks
{
public:
    virtual ~IInterfaceInvoiceMarks() = default;
    virtual TDM* InvoiceDM() = 0;
    // An outgoing invoice (marks in OUT_INVOICES_MARKS) rather than an incoming one.
    virtual bool IsOutgoingInvoice() = 0;
    // The document basis chosen in the window; 0 when none.
    virtual qint64 InvoiceDocReason() = 0;
    // The incoming row (batch) the row IDPRIMARY ships from; 0 for an incoming invoice or a row
    // not found.
    virtual qint64 RowBatch(int IDPRIMARY) = 0;
    virtual TClientDataSet* InvoiceMarks() = 0;
    // The editor's marks of the row IDPRIMARY replace the row's marks; false (with a warning)
    // when the row is gone.
    virtual bool SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks) = 0;
};
#define IInterfaceInvoiceMarks_iid "ostprice.IInterfaceInvoiceMarks"
Q_DECLARE_INTERFACE(IInterfaceInvoiceMarks, IInterfaceInvoiceMarks_iid)

// The marks editor "TEditMarksListForm": one row's marks, non-modal.
class IInterfaceMarksEditor
{
public:
    virtual ~IInterfaceMarksEditor() = default;
    virtual void ShowMarksForInvoice(QObject* Owner, bool IsMarking, const TRational& Quantity, const QString& GTIN,
                                     const QString& BarCode, qint64 ID_GOODS, int IDPRIMARY) = 0;
};
#define IInterfaceMarksEditor_iid "ostprice.IInterfaceMarksEditor"
Q_DECLARE_INTERFACE(IInterfaceMarksEditor, IInterfaceMarksEditor_iid)

#endif // INVOICES_IN_INVOICEMARKSINTERFACES_H
