// The stored fields of an incoming invoice row (table in_invoices_rows and the row's batch card in
// cards) as the row dataset keeps them, and how each is written.
#ifndef INVOICES_IN_ININVOICECOLUMNS_H
#define INVOICES_IN_ININVOICECOLUMNS_H

#include "platform/dataset/DBTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TInRowField
{
    QString Name;
    TFieldType Type;
    int Size = 0;
};

// The fields of the row dataset besides IDPRIMARY.
const QList<TInRowField>& InRowFields();

// How a column's value is sent: as the field holds it, NULL when 0 or empty, or 1/0.
enum class TInNull { Keep, WhenEmpty, Flag };

struct TInColumn
{
    QString Column;
    QString Field;
    TInNull Null = TInNull::Keep;
};

// The written columns of in_invoices_rows (ID_IN_INVOICES first) and of cards
// (ID_IN_INVOICES_ROWS first).
const QList<TInColumn>& InRowColumns();
const QList<TInColumn>& InCardColumnSpecs();
// The card columns' names (cards also lends them to the row fields of the same name).
QStringList InCardColumns();

// The value of a field as a column takes it.
QVariant InColumnValue(const QVariant& Value, TInNull Null);

// A default column of an invoice window's grid: its field, title (empty: the field's) and whether
// it is read-only.
struct TInGridColumn
{
    const char* Field;
    const char* Title;
    bool ReadOnly;
};
// The incoming window's default grid columns, in order.
const QList<TInGridColumn>& InGridColumns();

#endif // INVOICES_IN_ININVOICECOLUMNS_H
