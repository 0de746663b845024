// The sale header's JSON form (kept apart from the file handling, so a fuzzer reads it alone).
#include "cash/CashCloseState.h"

#include "core/Exception.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cashCloseStateJson {
namespace {

// Keys and fields are paired by position alone: entry i here belongs to entry i of textOf. A new
// text needs its line at the same place in both lists, otherwise values are stored under another
// field's name without any error.
const char* const textKeys[] = {"NAME_ORG_TO", "EGAISSIGN", "EGAISURL", "EGAISCHEQUEDATA", "ADDINFO", "INFOPREQ",
                                     "EMAIL", "DSC_CP_GUID_GENERATED", "RECEPT_SERIA", "RECEPT_NUMBER"};

// Gives a pointer so that one table serves both directions: ToJson reads through it and FromJson
// writes through it. The index is not checked; callers stay within the size of textKeys.
QString* textOf(TCashDocParams& P, int I)
{
    QString* fields[] = {&P.NAME_ORG_TO, &P.EGAISSIGN, &P.EGAISURL, &P.EGAISCHEQUEDATA, &P.ADDINFO, &P.INFOPREQ,
                         &P.EMAIL, &P.DSC_CP_GUID_GENERATED, &P.RECEPT_SERIA, &P.RECEPT_NUMBER};
    return fields[I];
}

// Paired by position with idOf, under the same rule as the texts.
const char* const idKeys[] = {"DOCREASON", "STORAGE", "ID_ORG_TO", "ID_DB_USER", "DSC_CP_T_ID_GENERATED",
                                   "DSC_CP_ID_USED", "ID_PAYMENT"};

qint64* idOf(TCashDocParams& P, int I)
{
    qint64* fields[] = {&P.DOCREASON, &P.STORAGE, &P.ID_ORG_TO, &P.ID_DB_USER, &P.DSC_CP_T_ID_GENERATED,
                        &P.DSC_CP_ID_USED, &P.ID_PAYMENT};
    return fields[I];
}

} // namespace
} // namespace cashCloseStateJson

QByteArray TCashSaleHeader::ToJson() const
{
    // The field accessors take a non-const reference, so this const method works on a copy.
    TCashDocParams p = Params;
    QJsonObject o;
    for (int i = 0; i < int(std::size(cashCloseStateJson::textKeys)); ++i)
        o.insert(QString::fromLatin1(cashCloseStateJson::textKeys[i]), *cashCloseStateJson::textOf(p, i));
    // Ids as text: JSON numbers lose 64-bit precision.
    for (int i = 0; i < int(std::size(cashCloseStateJson::idKeys)); ++i)
        o.insert(QString::fromLatin1(cashCloseStateJson::idKeys[i]), QString::number(*cashCloseStateJson::idOf(p, i)));
    o.insert(QStringLiteral("MARGINPERCENT"), p.MARGINPERCENT);
    o.insert(QStringLiteral("MARGINWITHSUMMARY"), p.MARGINWITHSUMMARY);
    o.insert(QStringLiteral("PAYTYPE"), p.PAYTYPE);
    o.insert(QStringLiteral("CLIENTTYPE"), p.CLIENTTYPE);
    // An invalid date is written as an empty string, which FromJson reads back as an invalid date.
    o.insert(QStringLiteral("RECEPT_DATE"), p.RECEPT_DATE.toString(Qt::ISODate));
    o.insert(QStringLiteral("DIVIDED"), Divided);
    o.insert(QStringLiteral("DISABLEDFIXOSN"), DisabledFixOsn);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TCashSaleHeader TCashSaleHeader::FromJson(const QByteArray& Data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Data, &error);
    // Valid JSON that is not an object, such as an array, is refused here too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("Файл состояния закрытия чека повреждён: ") + error.errorString());
    const QJsonObject o = doc.object();
    TCashSaleHeader h;
    for (int i = 0; i < int(std::size(cashCloseStateJson::textKeys)); ++i)
        *cashCloseStateJson::textOf(h.Params, i) =
            o.value(QString::fromLatin1(cashCloseStateJson::textKeys[i])).toString();
    for (int i = 0; i < int(std::size(cashCloseStateJson::idKeys)); ++i) {
        bool ok = true;
        // A missing key, or a value that is not a string, reads as "0" and so as no id; a bare
        // JSON number 15 also gives 0. Text such as "" or "12a" fails the conversion below and
        // raises with the key's name. As text, 9007199254740993 comes back exact, where a double
        // would give 9007199254740992.
        const QString text = o.value(QString::fromLatin1(cashCloseStateJson::idKeys[i])).toString(QStringLiteral("0"));
        *cashCloseStateJson::idOf(h.Params, i) = text.toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Файл состояния закрытия чека повреждён: ") +
                            QString::fromLatin1(cashCloseStateJson::idKeys[i]));
    }
    // These fields are read leniently, unlike the ids: a missing or wrongly typed value becomes 0,
    // false or an invalid date and does not raise.
    h.Params.MARGINPERCENT = o.value(QStringLiteral("MARGINPERCENT")).toDouble();
    h.Params.MARGINWITHSUMMARY = o.value(QStringLiteral("MARGINWITHSUMMARY")).toDouble();
    h.Params.PAYTYPE = o.value(QStringLiteral("PAYTYPE")).toInt();
    h.Params.CLIENTTYPE = o.value(QStringLiteral("CLIENTTYPE")).toInt();
    h.Params.RECEPT_DATE = QDate::fromString(o.value(QStringLiteral("RECEPT_DATE")).toString(), Qt::ISODate);
    h.Divided = o.value(QStringLiteral("DIVIDED")).toBool();
    h.DisabledFixOsn = o.value(QStringLiteral("DISABLEDFIXOSN")).toBool();
    return h;
}

