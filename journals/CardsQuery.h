// The batch list of the batch and quantity picker: every batch (incoming row with its card,
// invoices, goods, balance, registry price, rejected series and storage) that matches one searched
// code, with analogue batches of the same goods group, contracted goods and the free-choice row.
// One EXECUTE BLOCK on a connection of its own; ORDER_FIELD carries the order of the rows.
#ifndef JOURNALS_CARDSQUERY_H
#define JOURNALS_CARDSQUERY_H

#include "dbkit/DBThreadUnit.h"
#include "journals/CardsQueryAnswer.h"
#include "refbooks/GetNNKartUnitQuery.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

class TClientDataSet;
class TDataSet;

// What the caller asks.
struct TCardsQueryArgs
{
    QString FilterCode;
    int FilterType = 0; // TCodeTypeEnum ordinal, 0 to 10
    qint64 CurrStorage = 0;
    int BalancesType = 0; // 0: non-zero balances only
    bool CanFreeChoise = false;
    int Order = 0; // 0 to 3, the picker's sort box
    bool Pow10AsDecimal = false;
};

// The shared settings the query reads (on its own connection).
struct TCardsQuerySettings
{
    qint64 AnalogueGroupCategory = 0;
    int AnalogueOrder = 0;
    bool UseContracts = false;
    QString PrefixBarCodeGoods;
};

// The statement and its parameters.
struct TCardsQueryStatement
{
    QString SQL;
    QVariantMap Params;
};

// Shared between the worker that runs the query and the thread that waits for it.
struct TCardsQueryControl
{
    std::atomic<bool> Stop = false;
    std::atomic<qint64> AttachmentID = 0;
    std::atomic<int> Rows = 0;
};

// Raises "Неизвестный тип FilterType (n)" for a type outside 0 to 10.
TCardsQueryStatement BuildCardsQuery(const TCardsQueryArgs& Args, const TCardsQuerySettings& Settings);

// Runs the query on a new connection made of Login and fills CDS (closed, given the result's
// fields and, with CalcFields, the calculated fields, re-created). An empty FilterCode leaves CDS
// as it is. A stop through Control ends the copy; the rows copied so far stay. Database errors
// pass on.
void CardsQuery(TClientDataSet& CDS, const TDBLoginParams& Login, const TCardsQueryArgs& Args,
                TCardsQueryControl* Control = nullptr, bool CalcFields = true);


#endif // JOURNALS_CARDSQUERY_H
