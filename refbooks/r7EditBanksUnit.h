// The edit form of a bank; its city is chosen in the cities book.
#ifndef REFBOOKS_R7EDITBANKSUNIT_H
#define REFBOOKS_R7EDITBANKSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;
class TkmComboEdit;

class TEditBanksForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditBanksForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditBIK = nullptr;
    QLineEdit* EditINN = nullptr;
    QLineEdit* EditKSHET = nullptr;
    TkmComboEdit* EditCity = nullptr;
    QCheckBox* EditEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITBANKSUNIT_H
