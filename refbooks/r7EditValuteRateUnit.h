// The edit form of a currency's rate.
#ifndef REFBOOKS_R7EDITVALUTERATEUNIT_H
#define REFBOOKS_R7EDITVALUTERATEUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QDateEdit;
class QDoubleSpinBox;

class TEditValuteRateForm : public Tr7EditForm
{
    Q_OBJECT
public:
    // Being Q_INVOKABLE, the constructor can be reached through the meta-object, where the
    // argument has to be passed as exactly QWidget*.
    Q_INVOKABLE explicit TEditValuteRateForm(QWidget* Owner = nullptr);

    QDoubleSpinBox* EditRate = nullptr;
    QDateEdit* EditDate = nullptr;
};

#endif // REFBOOKS_R7EDITVALUTERATEUNIT_H
