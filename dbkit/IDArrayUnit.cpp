/*
 * Collects named id sets and writes the large ones into TEMP_IDS. Records gather through Add in
 * the order of the calls; Save then hands the sets above MaxInlineIDs to SaveArray, which inserts
 * them in blocks. Rows already standing under a tag are not removed first.
 */
#include "dbkit/IDArrayUnit.h"

#include "core/Exception.h"
#include "dbkit/FbQuery.h"

void TIDArray::Add(qint64 pID, const QString& pName, const QList<qint64>& pArr, const QStringList& pStrArr)
{
    if (pArr.isEmpty() && pStrArr.isEmpty())
        return;
    FIDArr.append({pID, pName, pArr, pStrArr});
}

void TIDArray::Add(const TIDArray* pIDArr)
{
    if (pIDArr)
        FIDArr.append(pIDArr->FIDArr);
}

TIDRecord TIDArray::GetItem(int I) const
{
    if (I < 0 || I >= FIDArr.size())
        throw Exception(QStringLiteral("Неверный индекс в функции GetItem"));
    return FIDArr[I];
}

// The size is compared before ids of 0 and below are dropped: 101 ids with one 0 among them are
// still saved, as 100 rows. When no set is that large, Transaction is not used and may be null.
void TIDArray::Save(TFbTransaction* Transaction) const
{
    for (const TIDRecord& r : FIDArr)
        if (r.Arr.size() > MaxInlineIDs)
            SaveArray(r.Arr, r.Name, Transaction);
}

void TIDArray::SaveArray(const QList<qint64>& Arr, const QString& TagValue, TFbTransaction* pTransaction)
{
    if (!pTransaction)
        throw Exception(QStringLiteral("Не указана транзакция для записи массива кодов"));
    // Ids of 0 (the null node of a tree) and below are not written.
    QList<qint64> ids;
    ids.reserve(Arr.size());
    for (qint64 id : Arr)
        if (id > 0)
            ids.append(id);
    if (ids.isEmpty())
        return;
    pTransaction->ensureStarted();
    // Blocks of inserts: the ids are numbers written by us, the tag travels as a parameter.
    constexpr int kBlock = 250;
    TFbQuery q(pTransaction);
    // 600 ids make three blocks: 0 to 249, 250 to 499 and 500 to 599. The ids are part of the
    // text, so the SQL and its tag are set again for each block.
    for (qsizetype from = 0; from < ids.size(); from += kBlock) {
        const qsizetype to = std::min<qsizetype>(ids.size(), from + kBlock);
        QString sql = QStringLiteral("execute block (T varchar(255) = ?) as begin\n");
        sql.reserve(int(60 * (to - from) + 64));
        for (qsizetype i = from; i < to; ++i)
            sql += QStringLiteral("insert into TEMP_IDS (ID, TAGVALUE) values (%1, :T);\n").arg(ids[i]);
        sql += QStringLiteral("end");
        q.setSQL(sql);
        q.setParam(0, TagValue);
        q.execute();
        q.close();
    }
}
