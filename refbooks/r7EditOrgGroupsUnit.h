// The edit form of an organisation group.
#ifndef REFBOOKS_R7EDITORGGROUPSUNIT_H
#define REFBOOKS_R7EDITORGGROUPSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QLineEdit;

class TEditOrgGroupsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrgGroupsForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITORGGROUPSUNIT_H
