// Currencies with their rates as the detail rows (linked by ID_VALUTA).
#ifndef REFBOOKS_R7REFELEMENTVALUTESUNIT_H
#define REFBOOKS_R7REFELEMENTVALUTESUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Pairs the master table VALUTA with its detail table valuta_rate. The methods with Detail in
// their names describe the rate rows, the rest the currency. The currency's own select is left to
// the base class, while the rates need SQLTextDetail to tie them to their currency.
class tr7RefElementValutes : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementValutes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("VALUTA"); }
    QString TableNameDetail() override { return QStringLiteral("valuta_rate"); }
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    TRefEditFormClass GetEditFormClassDetail() override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;
};

#endif // REFBOOKS_R7REFELEMENTVALUTESUNIT_H
