// The list window of the user groups, from which the access rules of a group are edited; and the
// chooser of a group that the access-rules editor uses.
#ifndef REFBOOKS_R7REFUSERGROUPSUNIT_H
#define REFBOOKS_R7REFUSERGROUPSUNIT_H

#include "refbooks/r7RefUnit.h"
#include "shell/PoliciesUnitForm.h"

class Tr7RefUserGroupsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit Tr7RefUserGroupsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // "Доступ": the access rules of the current group.
    void ActionEditPropertiesExecute();

    QAction* ActionEditProperties = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableAfterScroll(TDataSet* DataSet) override;

private:
    void UpdateEditProperties();
};

// The group chooser of the access-rules editor: the user-groups book, or the users book for a
// user's group.
class TUserGroupChooser : public IUserGroupChooser
{
public:
    bool ChooseUserGroup(QWidget* Owner, bool ByUser, qint64& GroupID) override;
};

// Shows "V" for a non-zero flag column and nothing otherwise.
void ShowFlagColumn(TDataSet* DataSet, const QString& FieldName);

#endif // REFBOOKS_R7REFUSERGROUPSUNIT_H
