// Finding and adding the columns of a data grid by their fields.
#ifndef GRID_KMDBGRIDCOLUMNSUTILS_H
#define GRID_KMDBGRIDCOLUMNSUTILS_H

#include <QString>

class TField;
class TkmColumn;
class TkmDBGrid;

// The column bound to that field object of the grid's dataset; nullptr when none.
TkmColumn* FindColumnByField(const TkmDBGrid* Grid, const TField* Field);
// The first column whose field name equals Name without regard to case; nullptr when none.
TkmColumn* FindColumnByFieldName(const TkmDBGrid* Grid, const QString& Name);
// The index of that column; -1 when none.
int ColumnIndexByFieldName(const TkmDBGrid* Grid, const QString& Name);
// The column of that field, added when there is none. Its title becomes Caption, its width Width
// unless Width is 0, and it moves to position Index + 1 when Index is 0 or more (clamped to the
// columns there are).
TkmColumn* AddGridColumn(TkmDBGrid* Grid, const QString& FieldName, const QString& Caption, int Width, int Index);

#endif // GRID_KMDBGRIDCOLUMNSUTILS_H
