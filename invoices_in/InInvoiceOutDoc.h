// The windows that receive the goods of an incoming invoice shipped on ("->Расход"): the outgoing
// invoice window (class "TOutInvoiceForm") and the cash window (class "TCashForm"), both made by
// class name through the form-class registry and driven through these interfaces. Rows are
// appended to their row datasets, filled, completed by their SetRecord and posted.
#ifndef INVOICES_IN_ININVOICEOUTDOC_H
#define INVOICES_IN_ININVOICEOUTDOC_H

#include "core/kmRationalUnit.h"

#include <QDate>
#include <QObject>
#include <QString>

class TDataSet;

class IInterfaceOutInvoiceTarget
{
public:
    virtual ~IInterfaceOutInvoiceTarget() = default;
    virtual QDate GetDateDoc() = 0;
    virtual qint64 GetIDStorage() = 0;
    virtual bool IsOpened() = 0;
    virtual void SetIDStorage(qint64 Value) = 0;
    virtual void SetDateDoc(const QDate& Value) = 0;
    virtual void SetIDDocREason(qint64 Value) = 0;
    // The texts of EditInfoPreq, EditDocReasonAdv and the external number EditNumberDocExt.
    virtual void SetHeaderTexts(const QString& InfoPreq, const QString& DocReasonAdv, const QString& NumberDocExt) = 0;
    virtual bool NewOpen() = 0;
    virtual void SetAutoShowSumma(bool Value) = 0;
    virtual void ShowSummary() = 0;
    // The rows (TaThis: PRICE, ID_CARDS, QUANTITY, QUANTITY_DNMR, PLACE_CAP, PLACE_CAP1,
    // ID_IN_INVOICES_ROWS, NDS, MARKS_COUNT, IDPRIMARY) and marks (CDSMarks: IDPRIMARY, BARCODE,
    // BOXNUMBER, SGTIN); SetRecord completes the current row from its batch while it is edited.
    virtual TDataSet* Rows() = 0;
    virtual TDataSet* Marks() = 0;
    virtual void SetRecord() = 0;
    virtual void SetDocIsChanged(bool Value) = 0;
};
#define IInterfaceOutInvoiceTarget_iid "ostprice.IInterfaceOutInvoiceTarget"
Q_DECLARE_INTERFACE(IInterfaceOutInvoiceTarget, IInterfaceOutInvoiceTarget_iid)

class IInterfaceCashTarget
{
public:
    virtual ~IInterfaceCashTarget() = default;
    // Switches off the restoring of an unsaved check.
    virtual void SetStopRestoreCashSession(bool Value) = 0;
    virtual void SetCurrStorage(qint64 Value) = 0;
    virtual bool NewOpen() = 0;
    // The cash window's EditAddInfo and EditInfoPreq.
    virtual void SetAddInfo(const QString& Value) = 0;
    virtual void SetInfoPreq(const QString& Value) = 0;
    // The check rows (ID_CARDS, ID_GOODS, ID, PRICE, NDS, MARKS_BARCODES, MARKS_SGTIN); SetRecord
    // completes the current row; SetQuantity sets its quantity with the window's balance checks.
    virtual TDataSet* Rows() = 0;
    virtual bool IsOpened() = 0;
    virtual void SetRecord() = 0;
    virtual void SetQuantity(const TRational& Value) = 0;
    virtual void ShowSumma() = 0;
};
#define IInterfaceCashTarget_iid "ostprice.IInterfaceCashTarget"
Q_DECLARE_INTERFACE(IInterfaceCashTarget, IInterfaceCashTarget_iid)

#endif // INVOICES_IN_ININVOICEOUTDOC_H
