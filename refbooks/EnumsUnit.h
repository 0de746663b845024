// The list window of the enumerations.
#ifndef REFBOOKS_ENUMSUNIT_H
#define REFBOOKS_ENUMSUNIT_H

#include "refbooks/r7RefUnit.h"

class TEnumsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit TEnumsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
    // Shows the id, name, type and values under their captions.
    void TableAfterOpen(TDataSet* DataSet) override;
};

#endif // REFBOOKS_ENUMSUNIT_H
