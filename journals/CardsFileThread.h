// The card file's loader: runs the card-file statement on a connection of its own into a
// temporary dBASE table, adds each row's balance to its totals and fills the computed columns
// (mark-ups, maximum prices, box type) per row.
#ifndef JOURNALS_CARDSFILETHREAD_H
#define JOURNALS_CARDSFILETHREAD_H

#include "dbkit/DBThreadUnit.h"

class TSummary;

class TDBCardsThread : public TDBThread
{
    Q_OBJECT
public:
    explicit TDBCardsThread(bool CreateSuspended, QObject* parent = nullptr);
    ~TDBCardsThread() override;
    // The totals of the rows read; filled on the worker thread, read after the end.
    TSummary* Summary() const { return FSummary; }

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;
    void DoPostRecord(TDataSet* Sender) override;

private:
    TSummary* FSummary = nullptr;
    int FFirstPercentFormulaGNVLS = 0;
    int FFirstNacenType = 0;
};

// Fills PERCENT_IN, PERCENT, PERCENT_FIRST, PERCENT_REGISTRY, MAXPERCENT, MAXPERCENT_OPT,
// MAXPRICE_OUT, MAXPRICE_OUT_REG and BOX_TYPE_NAME of Row (in edit) from its other columns; the
// shared formula and mark-up type stand in for a storage without its own.
void CalcCardsRowColumns(TDataSet* Row, int FirstPercentFormulaGNVLS, int FirstNacenType);

#endif // JOURNALS_CARDSFILETHREAD_H
