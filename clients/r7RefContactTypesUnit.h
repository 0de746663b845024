// The list window of the contacttypes book; without "REF:CONTACTTYPES:EDIT" it is read-only.
#ifndef CLIENTS_R7REFCONTACTTYPESUNIT_H
#define CLIENTS_R7REFCONTACTTYPESUNIT_H

#include "refbooks/r7RefUnit.h"

class tr7RefContactTypesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefContactTypesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // CLIENTS_R7REFCONTACTTYPESUNIT_H
