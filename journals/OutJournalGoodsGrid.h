// The sales journal's grid: its designed columns and the display formats of a loaded result.
#ifndef JOURNALS_OUTJOURNALGOODSGRID_H
#define JOURNALS_OUTJOURNALGOODSGRID_H

#include <QList>
#include <QPair>
#include <QString>

class TDataSet;
class TkmDBGrid;

void AddOutJournalGoodsColumns(TkmDBGrid* Grid);
// One column per goods-group category after GOODS_GROUPS_CODE, as wide as it.
void AddOutJournalGoodsGroupColumns(TkmDBGrid* Grid, const QList<QPair<qint64, QString>>& Categories);
void SetOutJournalGoodsDisplayFormats(TDataSet* Table);
// The eight calculated columns of the current row (mark-ups and maximum prices).
void CalcOutJournalGoodsFields(TDataSet* Table, int FirstNacenType, int FirstPercentFormulaGNVLS);

#endif // JOURNALS_OUTJOURNALGOODSGRID_H
