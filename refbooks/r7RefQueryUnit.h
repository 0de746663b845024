// The query builder of the reference-book list window: the standard filter items, the search
// pattern, and the preparation of the final select from the book's select with its macro blocks
// ("/*NAME*/ text /**/"), the macros, single-record mode and the sort. No window, no database.
#ifndef REFBOOKS_R7REFQUERYUNIT_H
#define REFBOOKS_R7REFQUERYUNIT_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One item of the standard filter menu; conditions name columns in brackets.
struct TRefStandardFilter
{
    QString Name;
    QString Caption;
    QString Condition;
};

// The standard filter items in menu order.
const QList<TRefStandardFilter>& RefStandardFilters();
// The item of that exact name; nullptr when none.
const TRefStandardFilter* FindRefStandardFilter(const QString& Name);
// The default-filter synonyms (FilterIsSupplier -> FilterIsInOrgs ...), without case; other
// names unchanged.
QString RefFilterSynonym(const QString& Name);
// "(condition) and (condition)" of the items named (exactly, in the order given); the bracketed
// columns are left as they are.
QString RefFilterConditions(const QStringList& CheckedNames);
// The LIKE pattern of a search text: upper-cased, every blank "%", "%" at both ends; empty text
// gives the empty string.
QString RefSubTextPattern(const QString& Text);
// The condition on the search field with the parameter :sub_text.
QString RefSubTextMacro(const QString& SearchField);

// Input of one preparation.
struct TRefPrepareInput
{
    QString SQL;                                // the select to start from
    QList<QPair<QString, QString>> Macros;      // name, text (in this order)
    bool SingleRecord = false;                  // the macro "P_ID_CURRENT" holds the ID condition
    QString OrderExpression;                    // empty: the sort is left alone
};

// The final select: existing macro blocks take their macros' texts ("true" for an empty one);
// outside single-record mode a non-empty macro without a block is joined to the main WHERE
// clause as a new block, and the order expression becomes the ORDER BY clause; in single-record
// mode the main WHERE clause becomes the P_ID_CURRENT block alone.
QString RefPrepareSelect(const TRefPrepareInput& Input);

#endif // REFBOOKS_R7REFQUERYUNIT_H
