// The book of suppliers' price lists: headers in PRICES_HEADERS with their rows in PRICES_ROWS as
// the detail records, and the offered quantity of the current row (PRICES_ROWS_REGISTRIES).
#ifndef PRICES_ELEMENTPRICESUNIT_H
#define PRICES_ELEMENTPRICESUNIT_H

#include "core/kmRationalUnit.h"
#include "refbooks/kmRefElementUnit.h"

class TElementPrices : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TElementPrices(QObject* Owner) : TkmRefElement(Owner) {}

    QString GetNameFieldName() override { return QStringLiteral("o.name"); }
    QString TableName() override { return QStringLiteral("PRICES_HEADERS"); }
    QString TableNameDetail() override { return QStringLiteral("PRICES_ROWS"); }
    QString SQLText() override;
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefEditFormClass GetEditFormClassDetail() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;

    // The quantity offered in the current detail row.
    TRational Balance();
};

#endif // PRICES_ELEMENTPRICESUNIT_H
