// The edit dialog of one letter.
#ifndef REGISTERS_BADSERIESLETTERSEDIT_H
#define REGISTERS_BADSERIESLETTERSEDIT_H

#include "refbooks/r7SmallBooksUnit.h"

#include <QDate>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

class TEditLabLettersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditLabLettersForm(QWidget* Owner = nullptr);

    // A blank date edit stands for no date (Null).
    static void SetDate(QDateEdit* Edit, const QDate& Value);
    static QVariant DateValue(const QDateEdit* Edit);

    QDateEdit* EditDateDOc = nullptr;
    QLineEdit* EditName = nullptr;
    QDateEdit* EditDateReg = nullptr;
    QLineEdit* EditCODE = nullptr;
    QComboBox* EditOrganType = nullptr;
    QPlainTextEdit* EditDescr = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REGISTERS_BADSERIESLETTERSEDIT_H
