// The edit form of a manager (a row of ORGS marked IS_AGENT).
#ifndef CLIENTS_R7EDITMANAGERSUNIT_H
#define CLIENTS_R7EDITMANAGERSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

class TEditManagersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditManagersForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QDateEdit* EditDateDisabled = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // CLIENTS_R7EDITMANAGERSUNIT_H
