// The select of the sales statement "Ведомость реализации товаров": the rows of outgoing documents
// summed per goods item and the breakdowns switched on. A switched-off breakdown gives a null of
// the same type, so the result has the same columns whatever is switched. Typed texts travel as
// bound parameters; ids of books and trees are numbers before they enter the text, tree id sets
// go into the thread's TIDArray.
#ifndef JOURNALS_SALESSTATEMENTQUERY_H
#define JOURNALS_SALESSTATEMENTQUERY_H

#include "journals/OutJournalGoodsQuery.h"

// The breakdown switches of the page "Детализация".
struct TSalesStatementDetail
{
    bool Full = false;          // "Полная максимальная детализация"
    bool Prices = false;        // "Цены продаж"
    bool PricesIn = false;      // "Цены закупки"
    bool PriceFirst = false;    // "Цены производителей"
    bool PriceRegistry = false; // "Цены реестра"
    bool NDS = false;           // "Ставки НДС"
    bool Cards = false;         // "Карточки и их атрибуты"
    bool Orgs = false;          // "Контрагенты"
    bool Consignees = false;    // "Грузополучатели"
    bool Storages = false;      // "Склады"
    bool Suppliers = false;     // "Поставщики"
    bool Producers = false;     // "Производители"
    bool Reasons = false;       // "Основания"
    bool Discounts = false;     // "% надбавки/скидки в шапке расходного документа"
    bool InReasons = false;     // "Основания приходов"
    bool Barcodes = false;      // "Штрихкоды"
    bool Users = false;         // "Пользователи"
    bool InfoPreq = false;      // "По полю "заявка""
    bool Contracts = false;     // "Договоры с покупателями"
};

// A checked tree: its ids (0: the empty node) and whether every node is checked.
struct TSalesStatementTree
{
    QList<qint64> ids;
    bool all = false;
};

struct TSalesStatementFilter
{
    TSalesStatementDetail detail;
    int quantitySource = 0; // 1: "По факту оплаты (из документов оплаты)"
    QDate minDatePay, maxDatePay;
    qint64 contract = 0;
    QDate minDate, maxDate;
    bool minTimeChecked = false, maxTimeChecked = false;
    QString minTime, maxTime;
    QDate minDateIn, maxDateIn;
    int shipping = 0;       // 1 shipped, 2 not shipped
    TOutJournalRef manager;
    bool managerAny = false; // "все, где указано"
    TOutJournalRef finance;
    int surcharge = 0;       // items 1..4 of the surcharge box
    int surchargePercent = 0;
    int liveneed = 0, narcotic = 0;
    int infoPreq = 0, infoPreqIn = 0; // 1 "Непустые", 2 "Пустые"
    QString cashSerial, cashSession;
    QString nds, ndsOut, ndsSup;
    TOutJournalRef supplier;
    TSalesStatementTree suppliers;
    TSalesStatementTree docReasons;
    QString codeSetsCondition;
    QList<QPair<QString, QVariant>> codeSetsParams;
    TIDArray goodsGroups;
    TOutJournalRef storage;
    TSalesStatementTree storages;
    TSalesStatementTree parentOrgs;
    TOutJournalRef consignee, buyer;
    TSalesStatementTree clients, buyerGroups;
    TOutJournalRef producer, producerParent;
    TSalesStatementTree inReasons, inReasonsSecondary, users;
    int margin = 0, marking = 0, individualOrder = 0;
    int order = 1;
    bool pow10AsDecimal = false;
};

// The empty ABC fields the load adds to every row.
extern const char* const kSalesStatementAbcFields[9];

// The statement. Dm gives the goods-group columns. Throws with the message of an invalid time.
TOutJournalGoodsSql BuildSalesStatementSQL(const TSalesStatementFilter& Filter, TDM* Dm);
// The order clause of a sort index.
QString SalesStatementOrder(int Index);
// True when the VAT breakdown is in the result (full, VAT or card detail).
bool SalesStatementHasNDS(const TSalesStatementDetail& Detail);

#endif // JOURNALS_SALESSTATEMENTQUERY_H
