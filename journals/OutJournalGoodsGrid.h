// The sales journal's grid: its designed columns and the display formats of a loaded result.
#ifndef JOURNALS_OUTJOURNALGOODSGRID_H
#define JOURNALS_OUTJOURNALGOODSGRID_H

class TDataSet;
class TkmDBGrid;

void AddOutJournalGoodsColumns(TkmDBGrid* Grid);
void SetOutJournalGoodsDisplayFormats(TDataSet* Table);

#endif // JOURNALS_OUTJOURNALGOODSGRID_H
