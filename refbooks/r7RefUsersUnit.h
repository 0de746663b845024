// The list window of the users, filtered by a chosen group whose access rules it opens.
#ifndef REFBOOKS_R7REFUSERSUNIT_H
#define REFBOOKS_R7REFUSERSUNIT_H

#include "refbooks/r7RefUnit.h"

class TkmComboEdit;

class Tr7RefUsersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit Tr7RefUsersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // A group was chosen in EditGroup.
    void EditGroupSetID(TkmRefElement* Sender);
    // The access rules of the chosen group.
    void BtnEditPropertiesClick();

    TkmComboEdit* EditGroup = nullptr;
    QPushButton* BtnEditProperties = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void SetFilterMacros() override;
};

#endif // REFBOOKS_R7REFUSERSUNIT_H
