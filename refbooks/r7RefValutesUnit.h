// The list window of the currencies with the rates of the current currency below; while the
// rates' grid has the focus the tool bar's add, change and delete work on the rates.
#ifndef REFBOOKS_R7REFVALUTESUNIT_H
#define REFBOOKS_R7REFVALUTESUNIT_H

#include "refbooks/r7RefUnit.h"

class tR7RefValutesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefValutesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefValutesForm() override;
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
    void DetailRowsChanged(QAction* Action) override;
};

#endif // REFBOOKS_R7REFVALUTESUNIT_H
