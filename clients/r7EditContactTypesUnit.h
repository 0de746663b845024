// The edit form of a contact type (a row of CONTACT_TYPES).
#ifndef CLIENTS_R7EDITCONTACTTYPESUNIT_H
#define CLIENTS_R7EDITCONTACTTYPESUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;

class TEditContactTypesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditContactTypesForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // CLIENTS_R7EDITCONTACTTYPESUNIT_H
