// The list window of the curators; without "REF:CURATORS:EDIT" it is read-only.
#ifndef REFBOOKS_R7REFCURATORSUNIT_H
#define REFBOOKS_R7REFCURATORSUNIT_H

#include "refbooks/r7RefUnit.h"

class tr7RefCuratorsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefCuratorsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // REFBOOKS_R7REFCURATORSUNIT_H
