// The statement of the batch-card picker: every batch (incoming row with its card, balance row,
// first incoming row, goods, attributes, producer, storage and rejected-series marks) that matches
// one searched code, filtered by balance and storage and ordered as the picker's order choice says.
// Built on the main thread (it reads column lists from the data module's metadata) and run by the
// picker's background thread.
#ifndef REFBOOKS_GETNNKARTUNITQUERY_H
#define REFBOOKS_GETNNKARTUNITQUERY_H

#include <QString>
#include <QVariant>

class TDM;

// The kinds of a searched goods code, in the order of their ordinals.
enum class TCodeTypeEnum {
    ctID_GOODS,
    ctCodeGoods,
    ctBarcode,
    ctPrice,
    ctPricePartial,
    ctSeria,
    ctNameLike,
    ctGoodsJoinCash,
    ctMNN,
    ctMNNLike,
    ctID_CARDS
};

// The balance filter (EditNull's items) and the order (EditOrder's items) of the picker.
namespace GetNNKart {
enum TFilter { fNotNull, fAll, fNotNullAllStorages, fAllAllStorages };
enum TOrder { oDateAsc, oDateDesc, oProducerSeria, oSeriaProducer, oStorage };
} // namespace GetNNKart

struct TGetNNKartQuery
{
    QString SQL;          // lines joined by CR LF
    QString ParamName;    // the one parameter of the code condition
    QVariant ParamValue;
};

// Raises "Данный функционал пока в реализации, ..." for a kind without a condition. ID_STORAGE 0:
// no storage. Pow10AsDecimal: the quantity texts show powers of ten as decimals.
TGetNNKartQuery BuildGetNNKartQuery(TDM& Dm, TCodeTypeEnum CodeType, const QString& Code, qint64 ID_STORAGE,
                                    int FilterIndex, int OrderIndex, bool Pow10AsDecimal);

// The window's caption after a load; GoodsName is used by the goods-ID kind only. Empty for the
// partial price, which has none.
QString GetNNKartCaption(TCodeTypeEnum CodeType, const QString& Code, const QString& GoodsName);

// The name of the goods item for the caption; empty when there is none.
QString GetNNKartGoodsName(TDM& Dm, qint64 GoodsID);

// The picker's one write: a scanned or typed barcode stored as the card's own.
void SetGetNNKartCardBarcode(TDM& Dm, qint64 CardID, const QString& Barcode);

#endif // REFBOOKS_GETNNKARTUNITQUERY_H
