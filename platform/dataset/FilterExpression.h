// Filter expressions of datasets, as the platform writes them:
//   [Name] = 'Аспирин*' and (PRICE >= 10.5 or upper(CODE) like 'A%') and not DATE_IN is null
// Field names bare, in brackets or in double quotes; texts in single quotes (doubled inside);
// = <> < > <= >=, is [not] null, [not] like with % and _, [not] in (...), + - * /, and, or, not;
// functions upper, lower, trim, trimleft, trimright, substring(s, from[, count]), year, month,
// day, hour, minute, second, getdate, date, time. A text compared with '=' to a constant that
// ends in '*' matches by prefix unless foNoPartialCompare. A null compares false to anything.
#ifndef PLATFORM_DATASET_FILTEREXPRESSION_H
#define PLATFORM_DATASET_FILTEREXPRESSION_H

#include "platform/dataset/DBTypes.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>

class TDataSet;

class TFilterExpression
{
public:
    // Parses against the dataset's fields; throws an Exception with a Russian message for a text
    // that does not parse or names an unknown field.
    TFilterExpression(const TDataSet* dataSet, const QString& text, TFilterOptions options);
    ~TFilterExpression();

    // Whether the record in the storage slot passes.
    bool Matches(int slot) const;
    // The expression's value for the record (for aggregates and tests).
    QVariant Evaluate(int slot) const;

    struct Node;

private:
    const TDataSet* m_dataSet;
    TFilterOptions m_options;
    std::unique_ptr<Node> m_root;
};

#endif // PLATFORM_DATASET_FILTEREXPRESSION_H
