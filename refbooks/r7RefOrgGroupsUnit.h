// The list window of the organisation groups.
#ifndef REFBOOKS_R7REFORGGROUPSUNIT_H
#define REFBOOKS_R7REFORGGROUPSUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefOrgGroupsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefOrgGroupsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // REFBOOKS_R7REFORGGROUPSUNIT_H
