// The defect book (table DEFECT): items missing for suppliers, with the goods (or only a name), the
// date entered, the needed quantity and an average price. It has no list window; the multi-price
// window adds items through the element.
#ifndef PRICES_DEFECTUNIT_H
#define PRICES_DEFECTUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QDoubleSpinBox;
class QLineEdit;
class TkmComboEdit;

class tr7RefElementDefect : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementDefect(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("defect"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

class TEditDefectForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditDefectForm(QWidget* Owner = nullptr);

    TkmComboEdit* EditTovar = nullptr;
    QLineEdit* EditName = nullptr;
    QDoubleSpinBox* EditQuantity = nullptr;
    QDoubleSpinBox* EditPrice = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // PRICES_DEFECTUNIT_H
