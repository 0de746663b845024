// The edit form of a currency.
#ifndef REFBOOKS_R7EDITVALUTEUNIT_H
#define REFBOOKS_R7EDITVALUTEUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QLineEdit;
class QPlainTextEdit;

class TEditValuteForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditValuteForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditSmallName = nullptr;
    QPlainTextEdit* EditComment = nullptr;
    // Set from AddIDField() of the base form, whereas the three editors above are created by this
    // class's constructor as children of the form.
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITVALUTEUNIT_H
