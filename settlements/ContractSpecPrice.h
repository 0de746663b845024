// The price of a goods row among a contract's goods lines: the line that matches the row's
// goods, producer and barcode best (steps 1 to 7, from the exact match to a line naming only one
// of them), in one contract or across the counterparty's current contracts, newest first.
#ifndef SETTLEMENTS_CONTRACTSPECPRICE_H
#define SETTLEMENTS_CONTRACTSPECPRICE_H

#include "core/Currency.h"
#include "settlements/ClientContract.h"

#include <QString>

class TFbDatabase;

struct TSpecPriceAnswer
{
    qint64 id = 0;       // the line, 0 when none matches
    Currency price;
    int step = 0;        // the step that found it
};

TSpecPriceAnswer GetPriceFromSpecByContract(TFbDatabase* db, TContractSide Side, qint64 idContract, qint64 idGoods,
                                            qint64 idProducers, const QString& Barcode);
// Today: the day before which an ended contract is skipped.
TSpecPriceAnswer GetPriceFromSpecByOrg(TFbDatabase* db, TContractSide Side, qint64 idOrgs, qint64 idGoods,
                                       qint64 idProducers, const QString& Barcode, QDate Today);

#endif // SETTLEMENTS_CONTRACTSPECPRICE_H
