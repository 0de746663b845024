// A contract's lines below the windows: goods lines of client ("out") and
// supplier ("in") contracts, service lines of client contracts; their writes, deletes and the texts
// of their lists.
#ifndef SETTLEMENTS_CONTRACTSPEC_H
#define SETTLEMENTS_CONTRACTSPEC_H

#include "core/Currency.h"
#include "settlements/ClientContract.h"

#include <QString>

class TFbDatabase;

struct TSpecGoodsLine
{
    qint64 id = 0, idContract = 0, idGoods = 0, idProducers = 0;
    QString barcode;
    Currency price;
    qint64 numerator = 0;
    int denominator = 1;
};

struct TSpecServiceLine
{
    qint64 id = 0, idContract = 0, idServiceJobs = 0;
    Currency price;
    int quantity = 0;
};

// What the participant editor shows of a client contract's service line.
struct TSpecServiceLineText
{
    qint64 idServiceJobs = 0;
    QString serviceName;
    double price = 0;
};
// Zeros and an empty name when there is no such line.
TSpecServiceLineText ReadSpecServiceLineText(TFbDatabase* db, qint64 id);

// The warning refusing a goods line that names none of goods, producer and barcode; empty else.
QString CheckSpecGoodsLine(const TSpecGoodsLine& Line);
qint64 SaveSpecGoodsLine(TFbDatabase* db, TContractSide Side, const TSpecGoodsLine& Line);
qint64 SaveSpecServiceLine(TFbDatabase* db, const TSpecServiceLine& Line);
// Deletes a line; a service line used by the service-job journal is refused with a clear message.
void DeleteSpecGoodsLine(TFbDatabase* db, TContractSide Side, qint64 id);
void DeleteSpecServiceLine(TFbDatabase* db, qint64 id);

// The goods lines of a contract (parameter ID); Order 0 entry, 1 goods and producer codes, 2 names,
// 3 barcode. Pow10: the workstation's Pow10AsDecimal.
QString SpecGoodsSQL(TContractSide Side, int Order, bool Pow10);
// The service lines of a client contract with units used and left (parameter ID); Order 0 entry, 1 name.
QString SpecServicesSQL(int Order);

// The message shown for a refused delete of a client contract.
QString ContractDeleteMessage(const QString& DatabaseMessage);

#endif // SETTLEMENTS_CONTRACTSPEC_H
