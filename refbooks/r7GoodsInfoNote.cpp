/*
 * Reads and writes the INFO column of one goods row by its ID.
 */
#include "refbooks/r7GoodsInfoNote.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"

QString ReadGoodsInfo(TDM& Dm, qint64 GoodsID)
{
    return ::AsString(Dm.QueryValue(QStringLiteral("select INFO from GOODS where ID = :ID"), {GoodsID}));
}

void SaveGoodsInfo(TDM& Dm, qint64 GoodsID, const QString& Text)
{
    const QVariant id = Dm.ExecSQL(QStringLiteral("update GOODS set INFO = :INFO where ID = :ID returning ID"),
                                   {AsVarNull_String(Text), GoodsID});
    // The returning clause yields a value only if a row was updated, so null means that no row has
    // this ID.
    if (VarIsNull(id))
        throw Exception(QStringLiteral("Товар с кодом %1 не найден (возможно, удален)").arg(GoodsID));
}
