// Named id sets for SQL: sets of more than 100 ids travel to the server as rows of TEMP_IDS under
// a tag, written in the transaction of the query that reads them back with
// "... in (select ID from TEMP_IDS where TAGValue = '<tag>')". The rows are private to that
// transaction and go with it. The grouping trees of the reference books fill these sets; the
// background query threads write them before their queries.
#ifndef DBKIT_IDARRAYUNIT_H
#define DBKIT_IDARRAYUNIT_H

#include <QList>
#include <QString>
#include <QStringList>

class TFbTransaction;

struct TIDRecord
{
    qint64 ID = 0;          // the category id of goods groups, else 0
    QString Name;           // the TEMP_IDS tag of the set
    QList<qint64> Arr;      // ids
    QStringList StrArr;     // string codes (never written to TEMP_IDS)
};

class TIDArray
{
public:
    // Sets of more ids than this go to TEMP_IDS; smaller ones are written inline into the SQL.
    static constexpr int MaxInlineIDs = 100;

    void Clear() { FIDArr.clear(); }
    int Count() const { return int(FIDArr.size()); }
    // Appends a record; nothing when both arrays are empty.
    void Add(qint64 pID, const QString& pName, const QList<qint64>& pArr, const QStringList& pStrArr = {});
    // Appends a copy of every record of another array (nothing for nullptr).
    void Add(const TIDArray* pIDArr);
    // A copy of the I-th record; "Неверный индекс в функции GetItem" outside 0..Count-1.
    TIDRecord GetItem(int I) const;
    // Writes every set of more than MaxInlineIDs ids into TEMP_IDS under its name, in Transaction
    // (started when it is not running).
    void Save(TFbTransaction* Transaction) const;

    // Writes the ids above 0 into TEMP_IDS under the tag.
    static void SaveArray(const QList<qint64>& Arr, const QString& TagValue, TFbTransaction* pTransaction);

private:
    QList<TIDRecord> FIDArr;
};

#endif // DBKIT_IDARRAYUNIT_H
