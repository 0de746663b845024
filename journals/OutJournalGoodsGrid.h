// The sales journal's grid: its designed columns and the display formats of a loaded result.
#ifndef JOURNALS_OUTJOURNALGOODSGRID_H
#define JOURNALS_OUTJOURNALGOODSGRID_H

class TDataSet;
class TkmDBGrid;

void AddOutJournalGoodsColumns(TkmDBGrid* Grid);
void SetOutJournalGoodsDisplayFormats(TDataSet* Table);
// The eight calculated columns of the current row (mark-ups and maximum prices).
void CalcOutJournalGoodsFields(TDataSet* Table, int FirstNacenType, int FirstPercentFormulaGNVLS);

#endif // JOURNALS_OUTJOURNALGOODSGRID_H
