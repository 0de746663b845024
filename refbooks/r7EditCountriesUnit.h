// The edit form of a country.
#ifndef REFBOOKS_R7EDITCOUNTRIESUNIT_H
#define REFBOOKS_R7EDITCOUNTRIESUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;

// The editors the constructor makes are Qt children of the form, so these pointers own nothing and
// end with it.
class TEditCountriesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditCountriesForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditNameEng = nullptr;
    QLineEdit* EditCode = nullptr;
    QLineEdit* EditCodeISONum = nullptr;
    QLineEdit* EditCodeISOAlpha2 = nullptr;
    QLineEdit* EditCodeISOAlpha3 = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    // Comes from AddIDField of the base, not made in the constructor like the others.
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITCOUNTRIESUNIT_H
