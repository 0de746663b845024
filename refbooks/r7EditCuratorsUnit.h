// The edit form of a curator (a row of ORGS marked IS_CURATOR).
#ifndef REFBOOKS_R7EDITCURATORSUNIT_H
#define REFBOOKS_R7EDITCURATORSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

class TEditCuratorsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditCuratorsForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QDateEdit* EditDateDisabled = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITCURATORSUNIT_H
