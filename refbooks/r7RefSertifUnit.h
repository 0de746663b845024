// The list window of the certification bodies: their glossary and the clearing of their outside codes.
#ifndef REFBOOKS_R7REFSERTIFUNIT_H
#define REFBOOKS_R7REFSERTIFUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefSertifForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefSertifForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // Opens the glossary window on the current row.
    void BtnGlossaryClick();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // REFBOOKS_R7REFSERTIFUNIT_H
