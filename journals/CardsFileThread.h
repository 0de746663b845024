// The card file's loader: runs the card-file statement on a connection of its own into a
// temporary dBASE table, adds each row's balance to its totals and fills the computed columns
// (mark-ups, maximum prices, box type) per row.
#ifndef JOURNALS_CARDSFILETHREAD_H
#define JOURNALS_CARDSFILETHREAD_H

#include "dbkit/DBThreadUnit.h"
#include "journals/CardsFileQuery.h"

class TDM;
class TSummary;

class TDBCardsThread : public TDBThread
{
    Q_OBJECT
public:
    TDBCardsThread(TDM& Dm, bool CreateSuspended, QObject* parent = nullptr);
    ~TDBCardsThread() override;
    // The totals of the rows read; filled on the worker thread, read after the end.
    TSummary* Summary() const { return FSummary; }
    // Reads the rows a range of this leading column at a time (the statement holds its
    // CardsPartCondition; the empty values first, through the same statement with their condition),
    // FirstValues values of the owning table in the first range and twice as many in each next one,
    // so that the first rows come before the server has sorted the whole result. Before the start.
    void SetParts(const TCardsPartColumn& Part, int FirstValues = 16);
    TCardsPartColumn PartColumn() const { return FPart; }
    // Rows of the first screen: the result table is written out and rowsWritten sent when this many
    // rows are in (or a range ends with fewer), then each time the rows have doubled.
    static constexpr int FirstScreenRows = 100;

signals:
    // Worker thread: the table File (filled shared) holds Rows rows readable by others.
    void rowsWritten(const QString& File, qint64 Rows);

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;
    void DoPostRecord(TDataSet* Sender) override;
    bool PreparePart(TFbTransaction* Tr, int Part) override;

private:
    // Writes the table out and tells of its rows when due (or at once with EndOfPart and new rows).
    void WriteRowsOut(bool EndOfPart);

    TSummary* FSummary = nullptr;
    TCardsPartColumn FPart;
    // The statement with the range condition.
    QString FRangeSQL;
    int FPartValues = 16;
    QVariant FPartHi;
    QVariant FColumnMax;
    bool FPartsStarted = false;
    qint64 FRowsIn = 0;
    qint64 FRowsTold = 0;
    int FFirstPercentFormulaGNVLS = 0;
    int FFirstNacenType = 0;
};

// Fills PERCENT_IN, PERCENT, PERCENT_FIRST, PERCENT_REGISTRY, MAXPERCENT, MAXPERCENT_OPT,
// MAXPRICE_OUT, MAXPRICE_OUT_REG and BOX_TYPE_NAME of Row (in edit) from its other columns; the
// shared formula and mark-up type stand in for a storage without its own.
void CalcCardsRowColumns(TDataSet* Row, int FirstPercentFormulaGNVLS, int FirstNacenType);

#endif // JOURNALS_CARDSFILETHREAD_H
