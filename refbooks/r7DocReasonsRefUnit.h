// The list window of document reasons: the MDLP and GIS MT codes shown by name, the flags as marks
// and the two invoice colours as swatches.
#ifndef REFBOOKS_R7DOCREASONSREFUNIT_H
#define REFBOOKS_R7DOCREASONSREFUNIT_H

#include "refbooks/r7RefUnit.h"

class QPainter;
class TkmColumn;

class TR7DocReasonsRefForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TR7DocReasonsRefForm(QObject* Owner = nullptr);

    // The colour columns: the grid's colour, a black frame 2 pixels inside the cell and inside it
    // the field's colour (the grid's colour when the value is not a number).
    void GridDrawColumnCell(QPainter& Canvas, const QRect& Rect, TkmColumn* Column);

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
};

#endif // REFBOOKS_R7DOCREASONSREFUNIT_H
