// The in-place flag input: a check box centred in a panel laid over a cell.
#ifndef REFBOOKS_GETVALCHECKUNIT_H
#define REFBOOKS_GETVALCHECKUNIT_H

#include "refbooks/GetValBaseUnit.h"

class QCheckBox;
class QFrame;

class TGetValCheckForm : public TGetValBaseForm
{
    Q_OBJECT
public:
    explicit TGetValCheckForm(QWidget* Owner = nullptr);

    QFrame* Panel = nullptr;
    QCheckBox* EditValue = nullptr;

protected:
    QWidget* SizeContent() override;
    void ContentSized() override;
};

#endif // REFBOOKS_GETVALCHECKUNIT_H
