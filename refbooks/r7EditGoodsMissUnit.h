// The edit form of an excluded foreign goods name ("Исключение").
#ifndef REFBOOKS_R7EDITGOODSMISSUNIT_H
#define REFBOOKS_R7EDITGOODSMISSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class TEditGoodsMissForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditGoodsMissForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITGOODSMISSUNIT_H
