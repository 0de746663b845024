// The select of the invoice registers: one line per document with its header, the names it links
// to, the sums of its rows at three prices split by VAT rate (the rates of the enumeration "nds"
// and X for any other), margin and the additional header fields. The outgoing and the incoming
// register differ in their tables, prices and a few filters; each states them in its subclass.
// Typed texts travel as bound parameters; ids of books are numbers before they enter the text, and
// tree id sets go into the thread's TIDArray (more than 100 via TEMP_IDS).
#ifndef JOURNALS_INVOICESLISTQUERY_H
#define JOURNALS_INVOICESLISTQUERY_H

#include "dbkit/IDArrayUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// A reference-book edit with its tree: the element's id, else the typed text, else the checks.
struct TInvoicesListRef
{
    qint64 id = 0;
    QString text;
    // Checked node ids (0: the node of no value) and whether every leaf is checked.
    QList<qint64> checked;
    bool checkedAll = false;
};

// A boolean additional field's choice: 0 none, 1 on, 2 or later off.
struct TInvoicesListAdvChoice
{
    qint64 id = 0;
    int item = 0;
};

struct TInvoicesListFilter
{
    QDate minDate, maxDate;  // invalid: no bound
    bool byShipping = false; // the period is on date_shipping
    bool minTimeChecked = false, maxTimeChecked = false;
    QString minTime, maxTime; // "hh:mm"
    bool minIntervalChecked = false, maxIntervalChecked = false;
    QString minInterval, maxInterval;
    int shippingStatus = 0; // 1 shipped, 2 not shipped
    TInvoicesListRef user, manager, goods, storage, org, partner, docReason;
    // Head organisations of the storages (checked nodes; none: no condition).
    QList<qint64> parentOrgs;
    int wayBill = 0;  // 1 in waybills, 2 not yet
    int factura = 0;  // 1 with, 2 without
    int infoPreq = 0; // 1 not empty, 2 empty
    QString cashSerial, cashSession;
    QList<TInvoicesListAdvChoice> advChoices;
    bool advWithOr = false;
    int order = 0;
    // Outgoing only.
    int nacen = 0;            // fixed surcharge: 1 any, 2 positive, 3 negative, 4 none
    double nacenPercent = 0;  // a non-zero whole part filters the exact percent
    int legal = 0;            // 1 legal persons, 2 private persons
    TIDArray goodsGroups;     // the checked groups of the additional goods-group sum
    double minGroupsSum = 0, maxGroupsSum = 0;
    bool showGenerated = false;
    // Incoming only.
    int accepted = 0; // 1 accepted, 2 not confirmed
    TInvoicesListRef finance;

    // Any text in the goods edit: the document sums come from the passing rows.
    bool GoodsFilter() const { return goods.id != 0 || !goods.text.isEmpty(); }
};

struct TInvoicesListSql
{
    QStringList lines;
    QList<QPair<QString, QVariant>> params;
    TIDArray ids;
    QString Text() const { return lines.join(QStringLiteral("\r\n")); }
    void Param(const QString& Name, const QVariant& Value) { params.append({Name, Value}); }
};

// The query of one register. Build throws with the message of an invalid time edit.
class TInvoicesListQuery
{
public:
    virtual ~TInvoicesListQuery() = default;
    // Rates: the enumeration's VAT rates; Adv: the enabled additional fields.
    TInvoicesListSql Build(const TInvoicesListFilter& Filter, const QList<int>& Rates, const ArrAdvInfoTypes& Adv) const;
    // The list a page at a time: the ids of the listed documents in the order of the sort item
    // (Keys), then the same statement as Build for the documents of one page (Page, unordered: the
    // page's ids lie in TEMP_IDS under kInvoicesListPageTag). Keys is empty when the order needs the
    // documents' filtered sums (the sums item with a goods filter): Build then runs whole.
    TInvoicesListSql BuildKeys(const TInvoicesListFilter& Filter) const;
    TInvoicesListSql BuildPage(const TInvoicesListFilter& Filter, const QList<int>& Rates,
                               const ArrAdvInfoTypes& Adv) const;
    // The order clause of a sort item; GoodsFilter: the document sums come from the filtered rows.
    virtual QString Order(int Index, bool GoodsFilter) const;
    // The captions of the sort items.
    static QStringList OrderItems();
    // The table names: "out_invoices" or "in_invoices".
    virtual QString Table() const = 0;
    QString RowsTable() const { return Table() + QStringLiteral("_rows"); }

protected:
    struct TPrice
    {
        QString price, rate;
    };
    // The row's prices at the plain, _OUT and _SUP columns, and the field that groups by rate.
    virtual TPrice PlainPrice() const = 0;
    virtual TPrice OutPrice() const = 0;
    virtual TPrice SupPrice() const = 0;
    virtual QString RateGroup() const = 0;
    // The outer computed columns (margin, surcharge, percent); P is "a." or "i.".
    virtual void AddComputed(TInvoicesListSql& S, const QString& P) const = 0;
    virtual void AddNames(TInvoicesListSql& S) const = 0;
    // The aggregate's document sums after ROW_CNT and the waybill row.
    virtual void AddDocumentSums(TInvoicesListSql& S, bool GoodsFilter) const = 0;
    // Columns after the per-rate sums (the goods-group sum, generated documents).
    virtual void AddAggregateTail(TInvoicesListSql& S, const TInvoicesListFilter& F) const;
    virtual QStringList RowJoins(const TInvoicesListFilter& F) const = 0;
    // The filters only one register has.
    virtual void AddOwnFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const = 0;
    // The partner (consignee or consignor) column and its parameter.
    virtual QString PartnerField() const = 0;
    virtual QString PartnerParam() const = 0;
    virtual QString PartnerTag() const = 0;
    virtual QString FacturaField() const = 0;
    virtual QStringList OuterJoins() const = 0;
    virtual void AddOuterFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const;

    // Helpers for the subclasses.
    static QString Q();
    QString Vat(const TPrice& P) const;
    void AddRef(TInvoicesListSql& S, const TInvoicesListRef& R, const QString& Field, const QString& Table,
                const QString& Param, const QString& Tag) const;
    static void AddThreeWay(TInvoicesListSql& S, int Item, const QString& First, const QString& Second);

private:
    TInvoicesListSql BuildStatement(const TInvoicesListFilter& F, const QList<int>& Rates, const ArrAdvInfoTypes& Adv,
                                    bool Page) const;
    void AddPeriod(TInvoicesListSql& S, const TInvoicesListFilter& F) const;
    void AddFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const;
    void AddRateSums(TInvoicesListSql& S, const QList<int>& Rates) const;
};

// The local table's column names of one rate ("X" for the catch-all).
QString InvoicesListRateName(int Rate);
inline constexpr int kInvoicesListOtherRate = 2147483647;

// The tree tags under which the id sets travel.
inline constexpr const char* kInvoicesListStoragesTag = "ListStorages";
inline constexpr const char* kInvoicesListParentOrgsTag = "ListParentOrgs";
inline constexpr const char* kInvoicesListOrgsTag = "ListOrgs";
inline constexpr const char* kInvoicesListDocReasonsTag = "ListDocReasons";
// The ids of the documents of one page.
inline constexpr const char* kInvoicesListPageTag = "InvoicesListPage";

#endif // JOURNALS_INVOICESLISTQUERY_H
