// Producers of goods (table PRODUCERS): each with its country and, unless it is one, its head
// enterprise. The select adds the country's and the head enterprise's names.
#ifndef REFBOOKS_R7REFELEMENTPRODUCERSUNIT_H
#define REFBOOKS_R7REFELEMENTPRODUCERSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementProducers : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementProducers(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("PRODUCERS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // The card (TEditProducersForm).
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTPRODUCERSUNIT_H
