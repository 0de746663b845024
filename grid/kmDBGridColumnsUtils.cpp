/*
 * Finds grid columns by field object or by name, and adds or updates one in a single call. A null
 * grid is accepted by each function and gives nullptr or -1.
 */
#include "grid/kmDBGridColumnsUtils.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"

TkmColumn* FindColumnByField(const TkmDBGrid* Grid, const TField* Field)
{
    if (!Grid || !Field)
        return nullptr;
    const TkmDBGridColumns& columns = Grid->Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->Field() == Field)
            return columns[i];
    return nullptr;
}

TkmColumn* FindColumnByFieldName(const TkmDBGrid* Grid, const QString& Name)
{
    return Grid ? Grid->Columns().FindColumnByFieldName(Name) : nullptr;
}

int ColumnIndexByFieldName(const TkmDBGrid* Grid, const QString& Name)
{
    const TkmColumn* column = FindColumnByFieldName(Grid, Name);
    return column ? column->Index() : -1;
}

TkmColumn* AddGridColumn(TkmDBGrid* Grid, const QString& FieldName, const QString& Caption, int Width, int Index)
{
    if (!Grid)
        return nullptr;
    TkmDBGridColumns& columns = Grid->Columns();
    // The caption, width and position set below reach the grid as one change, so each path past
    // this line has to get to EndUpdate.
    columns.BeginUpdate();
    TkmColumn* column = columns.FindColumnByFieldName(FieldName);
    if (!column) {
        column = columns.Add();
        column->SetFieldName(FieldName);
    }
    column->Title().SetCaption(Caption);
    if (Width != 0)
        column->SetWidth(Width);
    // Index is the column to stand after: 0 gives position 1. A negative Index leaves a new column
    // at the end and an existing one where it was.
    if (Index >= 0)
        column->SetIndex(Index + 1);
    columns.EndUpdate();
    return column;
}
