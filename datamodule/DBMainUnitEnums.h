// Enumerations: named lists of values kept in table ENUMS (VAT rates, maximum mark-ups, the free
// lists of the client cards), the values in one text separated by "," or ";". Names are compared
// without regard to case.
#ifndef DATAMODULE_DBMAINUNITENUMS_H
#define DATAMODULE_DBMAINUNITENUMS_H

#include "dbkit/FbDatabase.h"

#include <QChar>
#include <QList>
#include <QPointer>
#include <functional>
#include <QString>
#include <QStringList>

class TStringList;

struct TEnumParams
{
    qint64 ID = 0;        // 0 when the enumeration does not exist
    QString Value;        // the raw value text
    QChar Delimiter;      // "," when the text holds a comma, else ";"; null when there is none
};

class TDMEnums
{
public:
    explicit TDMEnums(TFbDatabase* DB);
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }

    TEnumParams GetEnum(const QString& Name);
    // The values split at the delimiter, not trimmed.
    QStringList GetEnumArr(const QString& Name);
    // The list cleared and given the trimmed values.
    void GetEnumList(const QString& Name, TStringList& List);
    // The VAT rates of enumeration "nds": the items of digits only, in order.
    QList<int> GetEnumNDSArr();
    // Adds a value (unless present, without regard to case), creating the enumeration when needed.
    void AddEnum(const QString& Name, const QString& Value);

private:
    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
};

#endif // DATAMODULE_DBMAINUNITENUMS_H
