// The card file's row selection, its filters of the shown rows (rejected-series types, selected
// rows) and the typing search in the grid.
#include "journals/CardsUnit.h"

#include "core/kmStringUtilsWords.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>

void TCardsForm::SetBadSeriesTypeFilter(const QList<int>& Types)
{
    FBadSeriesTypes = Types;
    SetFilter();
}

// Two filters work together here: the rejected-series types as filter text and the selected rows
// as a callback. Types {1, 3} give "( type_bs=1 or  type_bs=3)"; an empty list gives an empty
// text.
void TCardsForm::SetFilter()
{
    TDataSet* d = MainDS();
    if (!d->Active())
        return;
    QStringList parts;
    for (int t : std::as_const(FBadSeriesTypes))
        parts << QStringLiteral(" type_bs=") + QString::number(t);
    const QString text = parts.isEmpty() ? QString() : u'(' + parts.join(QStringLiteral(" or ")) + u')';
    // Filtering is off while the text and the callback change, so no row is judged by a mix of old
    // and new conditions.
    d->SetFiltered(false);
    d->SetFilter(text);
    d->OnFilterRecord = [this](TDataSet* ds, bool& Accept) {
        if (!NFilterSelected->isChecked())
            return;
        const TField* f = ds->FindField(QStringLiteral("ID"));
        Accept = Accept && f && Selection->IsSelected(f->AsString());
    };
    // With no types chosen, the selected-rows callback alone can still call for filtering.
    d->SetFiltered(!text.isEmpty() || NFilterSelected->isChecked());
    ShowSummary(true, true);
}

void TCardsForm::SelectAll(int Kind)
{
    TDataSet* d = MainDS();
    if (!d->Active())
        return;
    const bool filtered = NFilterSelected->isChecked();
    // The row number is read before setChecked(), whose toggled signal runs FilterSelectedClick()
    // and moves to the first row.
    const int rec = d->RecNo();
    // The selected-rows filter is lifted first: with it on, "all" and "invert" would reach just
    // the rows already selected.
    if (filtered) {
        NFilterSelected->setChecked(false);
        SetFilter();
    }
    Selection->SetSelectionAll(static_cast<TSelectionType>(Kind), QStringLiteral("ID"));
    if (filtered) {
        NFilterSelected->setChecked(true);
        SetFilter();
    }
    // The list may be shorter once the filter is back, so the old number is checked against it.
    if (rec > 0 && rec <= d->RecordCount())
        d->SetRecNo(rec);
}

void TCardsForm::SelectOne()
{
    if (CurrentID() != 0)
        Selection->InvertSelection(QString::number(CurrentID()));
}

void TCardsForm::FilterSelectedClick()
{
    SetFilter();
    if (MainDS()->Active())
        MainDS()->First();
}

// Adds one typed character to the buffer and looks for a row whose current column begins with it,
// ignoring case. True tells the caller that the key is used up; false leaves it to the grid.
bool TCardsForm::SearchKey(const QString& Text)
{
    TDataSet* d = MainDS();
    if (!d->Active() || Text.size() != 1)
        return false;
    TkmColumn* column = Grid->SelectedField();
    TField* field = column ? column->Field() : nullptr;
    if (!field)
        return false;
    // Texts longer than a dBASE character field are memos there: no size limit then.
    const TFieldType type = field->DataType();
    const bool memo = type == ftMemo || type == ftWideMemo;
    if (!memo && type != ftString && type != ftWideString && type != ftFixedChar && type != ftFixedWideChar)
        return false;
    const QChar c = Text.at(0);
    static const QString extra = QStringLiteral(" \"+,-=`");
    if (!c.isLetterOrNumber() && !IsAlphaDigit(c) && !extra.contains(c)) {
        SetThSearchBuffer(QString());
        return false;
    }
    if (!memo && FSearchBuffer.size() >= field->Size())
        return false;
    SetThSearchBuffer(FSearchBuffer + c);
    // A current row that still matches is kept. When nothing matches, the row stays and the buffer
    // keeps the new character.
    if (!field->AsString().startsWith(FSearchBuffer, Qt::CaseInsensitive))
        d->Locate(field->FieldName(), FSearchBuffer, TLocateOptions(loCaseInsensitive | loPartialKey));
    return true;
}

void TCardsForm::SetThSearchBuffer(const QString& Value)
{
    FSearchBuffer = Value;
    BufferText->setText(Value);
}
