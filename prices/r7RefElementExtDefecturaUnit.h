// The internal defectura book (EXT_DEFECTURA, every user's rows): its element and its edit dialog
// "Дефектура"; the list window is r7RefExtDefecturaUnit.h.
#ifndef PRICES_R7REFELEMENTEXTDEFECTURAUNIT_H
#define PRICES_R7REFELEMENTEXTDEFECTURAUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QDoubleSpinBox;
class QLineEdit;
class TkmComboEdit;

class tr7RefElementExtDefectura : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the meta-object create the element from its class, which needs exactly this
    // one-argument constructor.
    Q_INVOKABLE explicit tr7RefElementExtDefectura(QObject* Owner) : TkmRefElement(Owner) {}
    // The same table that SQLText selects from; change both together.
    QString TableName() override { return QStringLiteral("ext_defectura"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

class TEditExtDefecturaForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditExtDefecturaForm(QWidget* Owner = nullptr);

    // The editors are public because the element's OnGetValues and OnSetValues read and write them
    // directly. The form's constructor fills all the pointers, so the null defaults are never seen
    // on a finished form.
    TkmComboEdit* EditTovar = nullptr;
    QLineEdit* EditID = nullptr;
    QDoubleSpinBox* EditBalance = nullptr;
    QDoubleSpinBox* EditDemand = nullptr;
    QDoubleSpinBox* EditSalesRate = nullptr;
    QDoubleSpinBox* EditAVGPrice = nullptr;
};

#endif // PRICES_R7REFELEMENTEXTDEFECTURAUNIT_H
