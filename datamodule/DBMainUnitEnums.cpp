/*
 * Reads and extends the value lists of table ENUMS. GetEnum does the look-up and picks the
 * delimiter; the array, list and VAT readers build on it, and AddEnum uses its result to choose
 * between updating a row and inserting one. Nothing is cached here, so a change in the table shows
 * at the next call.
 */
#include "datamodule/DBMainUnitEnums.h"

#include "core/TStringList.h"
#include "core/Variants.h"
#include "dbkit/kmFib.h"

TDMEnums::TDMEnums(TFbDatabase* DB) : FDB(DB) {}

TEnumParams TDMEnums::GetEnum(const QString& Name)
{
    TEnumParams result;
    const QVariant id = FIBQueryValue(QStringLiteral("select first 1 id from enums where upper(name)=:name"),
                                      {QStringLiteral("name")}, {Name.toUpper()}, Database());
    result.ID = VarIsClear(id) ? 0 : id.toLongLong();
    if (result.ID != 0) {
        const QVariant values = FIBQueryValue(QStringLiteral("select fvalues from enums where id=:id"),
                                              {QStringLiteral("id")}, {result.ID}, Database());
        result.Value = VarIsClear(values) ? QString() : values.toString();
        // One comma anywhere makes the comma the delimiter: "a;b,c" splits into "a;b" and "c",
        // while a single "10" gets ";".
        result.Delimiter = result.Value.contains(u',') ? u',' : u';';
    }
    return result;
}

QStringList TDMEnums::GetEnumArr(const QString& Name)
{
    const TEnumParams e = GetEnum(Name);
    // Qt splits an empty text into one empty item, so an empty enumeration returns early with
    // none.
    if (e.ID == 0 || e.Value.isEmpty())
        return {};
    return e.Value.split(e.Delimiter);
}

void TDMEnums::GetEnumList(const QString& Name, TStringList& List)
{
    List.Clear();
    for (const QString& item : GetEnumArr(Name))
        List.Add(item.trimmed());
}

QList<int> TDMEnums::GetEnumNDSArr()
{
    QList<int> rates;
    for (const QString& item : GetEnumArr(QStringLiteral("nds"))) {
        if (item.isEmpty())
            continue;
        // toInt alone would accept a sign; ok then drops numbers too big for an int. "0,10,-1,20%"
        // gives 0 and 10.
        bool digits = true;
        for (QChar c : item)
            digits = digits && c >= u'0' && c <= u'9';
        bool ok = false;
        const int rate = item.toInt(&ok);
        if (digits && ok)
            rates.append(rate);
    }
    return rates;
}

void TDMEnums::AddEnum(const QString& Name, const QString& Value)
{
    const TEnumParams e = GetEnum(Name);
    if (e.ID != 0) {
        const QChar delimiter = e.Delimiter.isNull() ? QChar(u';') : e.Delimiter;
        if (e.Value.toUpper().split(delimiter).contains(Value.toUpper()))
            return;
        QString values = e.Value;
        // "10,20" plus "30" becomes "10,20,30"; an empty text gets no leading delimiter.
        if (!values.isEmpty())
            values += delimiter;
        values += Value;
        FibExecSQL(QStringLiteral("update enums set fvalues = :fvalues where id = :id"),
                   {QStringLiteral("fvalues"), QStringLiteral("id")}, {values, e.ID}, Database());
    } else {
        FibExecSQL(QStringLiteral("insert into enums(name,fvalues) values (:name,:fvalues)"),
                   {QStringLiteral("name"), QStringLiteral("fvalues")}, {Name, Value}, Database());
    }
}
