// The edit form of an enumeration: its name, the type of its values and the values.
#ifndef REFBOOKS_EDITENUMSUNIT_H
#define REFBOOKS_EDITENUMSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QComboBox;
class QLineEdit;

class TEditEnumsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditEnumsForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
    // Item index = ENUMS.FTYPE.
    QComboBox* EditFTypes = nullptr;
    QLineEdit* EditEnums = nullptr;
};

#endif // REFBOOKS_EDITENUMSUNIT_H
