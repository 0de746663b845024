// The edit form of a certification body.
#ifndef REFBOOKS_R7EDITSERTIFUNIT_H
#define REFBOOKS_R7EDITSERTIFUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

// Declares a form whose widgets are public pointers, all filled by the constructor.
class QCheckBox;
class QLineEdit;

class TEditSertifForm : public Tr7EditForm
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the form be created through its meta-object.
    Q_INVOKABLE explicit TEditSertifForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditSertif_templates = nullptr;
    QLineEdit* EditAnalize_templates = nullptr;
    QLineEdit* EditNameEng = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    // Obtained from AddIDField, unlike the fields above.
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITSERTIFUNIT_H
