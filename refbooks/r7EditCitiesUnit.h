// The edit form of a city; its country is chosen in the countries book.
#ifndef REFBOOKS_R7EDITCITIESUNIT_H
#define REFBOOKS_R7EDITCITIESUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QLineEdit;
class TkmComboEdit;

class TEditCitiesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditCitiesForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    TkmComboEdit* EditCountry = nullptr;
    QLineEdit* EditNameEng = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITCITIESUNIT_H
