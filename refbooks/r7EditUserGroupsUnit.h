// The edit form of a user group.
#ifndef REFBOOKS_R7EDITUSERGROUPSUNIT_H
#define REFBOOKS_R7EDITUSERGROUPSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

// Declares a form that exposes its widgets as public pointers, set once in the constructor.
class QCheckBox;
class QLineEdit;

class TEditUserGroupsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor callable through the meta-object.
    Q_INVOKABLE explicit TEditUserGroupsForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    QCheckBox* CheckAdmins = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITUSERGROUPSUNIT_H
