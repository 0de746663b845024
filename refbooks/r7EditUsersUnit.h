// The edit form of a user: his group is chosen in the user-groups book; the password is shown
// masked unless "Показать пароль" is checked.
#ifndef REFBOOKS_R7EDITUSERSUNIT_H
#define REFBOOKS_R7EDITUSERSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;
class TkmComboEdit;

class TEditUsersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditUsersForm(QWidget* Owner = nullptr);

    // Shows the password in plain text or masked with "#".
    void CheckShowPasswordClick();

    QLineEdit* EditName = nullptr;
    QLineEdit* EditINN = nullptr;
    QLineEdit* EditPassword = nullptr;
    QCheckBox* CheckShowPassword = nullptr;
    TkmComboEdit* EditID_USERS_GROUPS = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITUSERSUNIT_H
