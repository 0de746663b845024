// Window-parameter interfaces of the document windows that take goods, rows, batches and series
// from other windows, and the queries by which a window asks another for one of them. The incoming
// invoice window answers the goods and row interfaces; the card file and the registers answer the
// rest when they are built. Main thread only.
#ifndef INVOICES_IN_INVOICEINTERFACESUNIT_H
#define INVOICES_IN_INVOICEINTERFACESUNIT_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnitNumbering.h"

#include <QDate>

#include <QObject>
#include <QString>

// A document window that takes a sold row of the sales journal.
class IInterfaceOutJournalGoodsRowDestination
{
public:
    virtual ~IInterfaceOutJournalGoodsRowDestination() = default;
    virtual bool IsOpened() = 0;
    virtual void ShowForm() = 0;
    virtual void SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity) = 0;
};
#define IInterfaceOutJournalGoodsRowDestination_iid "{CD5108D5-B39C-4367-8C9F-3C18EF03456A}"
Q_DECLARE_INTERFACE(IInterfaceOutJournalGoodsRowDestination, IInterfaceOutJournalGoodsRowDestination_iid)

// The sales journal (made by class name "TOutJournalGoodsForm") as a document window opens it for
// its counterparty's sold rows.
class IInterfaceOutJournalGoods
{
public:
    virtual ~IInterfaceOutJournalGoods() = default;
    // Sets the period and the organisation and storage filters (0: none), runs the query; a sold
    // row taken from the journal goes to Destination while it is open.
    virtual void OpenForDestination(const QDate& MinDate, const QDate& MaxDate, qint64 Org, qint64 Storage,
                                    QObject* Destination) = 0;
};
#define IInterfaceOutJournalGoods_iid "ostprice.IInterfaceOutJournalGoods"
Q_DECLARE_INTERFACE(IInterfaceOutJournalGoods, IInterfaceOutJournalGoods_iid)

// Automatic recalculation of a document's totals.
class IInterfaceAutoShowSumma
{
public:
    virtual ~IInterfaceAutoShowSumma() = default;
    virtual void SetAutoShowSumma(bool Value) = 0;
    virtual bool GetAutoShowSumma() = 0;
};
#define IInterfaceAutoShowSumma_iid "{333FFB46-93AA-4E46-A803-A2A96776EE0A}"
Q_DECLARE_INTERFACE(IInterfaceAutoShowSumma, IInterfaceAutoShowSumma_iid)

// A barcode handed to a window as if scanned.
class IInterfaceBarcode
{
public:
    virtual ~IInterfaceBarcode() = default;
    virtual void SetBarcode(const QString& Value) = 0;
    virtual QString GetBarcode() = 0;
};
#define IInterfaceBarcode_iid "{A8F18905-32DE-410C-9534-76B4AAB5022C}"
Q_DECLARE_INTERFACE(IInterfaceBarcode, IInterfaceBarcode_iid)

// Goods by their code.
class IInterfaceCODEGoods
{
public:
    virtual ~IInterfaceCODEGoods() = default;
    virtual void SetCodeGoods(const QString& Value) = 0;
    virtual QString GetCodeGoods() = 0;
};
#define IInterfaceCODEGoods_iid "{5F658B31-6C5B-4B47-84C2-DB88C8098D84}"
Q_DECLARE_INTERFACE(IInterfaceCODEGoods, IInterfaceCODEGoods_iid)

// Finds a row by a field name and value.
class IInterfaceLocateRecord
{
public:
    virtual ~IInterfaceLocateRecord() = default;
    virtual bool LocateRecord(const QString& FieldName, const QString& Value) = 0;
};
#define IInterfaceLocateRecord_iid "{81C9353E-A20E-46C5-A6B4-6BFE2100FECD}"
Q_DECLARE_INTERFACE(IInterfaceLocateRecord, IInterfaceLocateRecord_iid)

// Deletes the row found by IInterfaceLocateRecord.
class IInterfaceDeleteRecord
{
public:
    virtual ~IInterfaceDeleteRecord() = default;
    virtual bool DeleteRecord() = 0;
};
#define IInterfaceDeleteRecord_iid "{23B94128-B0D6-4BAB-A9BA-543166FCF03D}"
Q_DECLARE_INTERFACE(IInterfaceDeleteRecord, IInterfaceDeleteRecord_iid)

// A batch card.
class IInterfaceIDCards
{
public:
    virtual ~IInterfaceIDCards() = default;
    virtual void SetIDCards(qint64 Value) = 0;
    virtual qint64 GetIDCards() = 0;
};
#define IInterfaceIDCards_iid "{BDCD961D-BB43-445B-B809-E4FF2609461E}"
Q_DECLARE_INTERFACE(IInterfaceIDCards, IInterfaceIDCards_iid)

// A series.
class IInterfaceSeria
{
public:
    virtual ~IInterfaceSeria() = default;
    virtual void SetSeria(const QString& Value) = 0;
    virtual QString GetSeria() = 0;
};
#define IInterfaceSeria_iid "{762AB51E-5995-4803-A325-1F5C43E18A6B}"
Q_DECLARE_INTERFACE(IInterfaceSeria, IInterfaceSeria_iid)

// An incoming invoice handed to a window (the card file's invoice filter).
class IInterfaceIDInInvoice
{
public:
    virtual ~IInterfaceIDInInvoice() = default;
    virtual void SetIDInInvoice(qint64 Value) = 0;
    virtual qint64 GetIDInInvoice() = 0;
};
#define IInterfaceIDInInvoice_iid "{5EC2AE24-4DD9-4878-BDCB-63BA88355152}"
Q_DECLARE_INTERFACE(IInterfaceIDInInvoice, IInterfaceIDInInvoice_iid)

// A row shipped from the incoming row ID with that quantity and price.
class IInterfaceIDInInvoicesRows
{
public:
    virtual ~IInterfaceIDInInvoicesRows() = default;
    virtual void AddIDInInvoicesRows(qint64 ID, TRational& Quantity, Currency Price) = 0;
};
#define IInterfaceIDInInvoicesRows_iid "{0B91DEFB-3C21-4878-BDC4-3A34C3E63E86}"
Q_DECLARE_INTERFACE(IInterfaceIDInInvoicesRows, IInterfaceIDInInvoicesRows_iid)

// True and the interface when Form implements it; false and nullptr otherwise.
bool SupportsInterfaceLocateRecord(QObject* Form, IInterfaceLocateRecord*& Intf);
bool SupportsInterfaceDeleteRecord(QObject* Form, IInterfaceDeleteRecord*& Intf);
bool SupportsInterfaceIDCards(QObject* Form, IInterfaceIDCards*& Intf);
bool SupportsInterfaceSeria(QObject* Form, IInterfaceSeria*& Intf);
bool SupportsInterfaceIDInInvoice(QObject* Form, IInterfaceIDInInvoice*& Intf);
bool SupportsInterfaceIDInInvoicesRows(QObject* Form, IInterfaceIDInInvoicesRows*& Intf);

// The first visible window of the screen, not being destroyed, that takes an incoming invoice;
// nullptr when none.
IInterfaceIDInInvoice* FindInInvoiceWindow();

#endif // INVOICES_IN_INVOICEINTERFACESUNIT_H
