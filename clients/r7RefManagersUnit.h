// The list window of the managers book; without "REF:MANAGERS:EDIT" it is read-only.
#ifndef CLIENTS_R7REFMANAGERSUNIT_H
#define CLIENTS_R7REFMANAGERSUNIT_H

#include "refbooks/r7RefUnit.h"

class tr7RefManagersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefManagersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // CLIENTS_R7REFMANAGERSUNIT_H
