/*
 * Turns the print state into JSON and back, and wraps that JSON in journal lines. ToJson and
 * FromJson must agree on every key; a missing key mostly reads as empty, zero or false, while a
 * value of the wrong type throws. JournalLine puts a length and a checksum before the JSON, and
 * LastJournalState uses both to find the newest line that was written whole.
 */
#include "cash/CashPrintState.h"

#include "core/Exception.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>

namespace {

// Indexed by the number of TCashGroupPrint in both directions, so the order must follow the enum;
// a new state also needs the limit of 3 in FromJson raised.
const char* const stateNames[] = {"printing", "printed", "committed"};

[[noreturn]] void damaged(const QString& What)
{
    throw Exception(QStringLiteral("Файл состояния печати чека повреждён: ") + What);
}

// A missing key gives an empty string, but an explicit JSON null counts as damage, as it is
// neither undefined nor a string.
QString text(const QJsonObject& O, const char* Key)
{
    const QJsonValue v = O.value(QLatin1String(Key));
    if (!v.isUndefined() && !v.isString())
        damaged(QString::fromLatin1(Key));
    return v.toString();
}

// Whole numbers travel as strings, since a JSON number read as a double is exact only up to 2 to
// the power 53. Missing or empty text is 0; "12x" or a bare JSON number is damage.
qint64 number(const QJsonObject& O, const char* Key)
{
    const QString t = text(O, Key);
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        damaged(QString::fromLatin1(Key));
    return n;
}

bool flag(const QJsonObject& O, const char* Key)
{
    const QJsonValue v = O.value(QLatin1String(Key));
    if (!v.isUndefined() && !v.isBool())
        damaged(QString::fromLatin1(Key));
    return v.toBool();
}

QJsonObject answerJson(const TCashAnswer& A)
{
    return {{QStringLiteral("serial"), A.SerialNumber},       {QStringLiteral("session"), A.Session},
            {QStringLiteral("number"), QString::number(A.NumberDoc)}, {QStringLiteral("serialFN"), A.SerialNumberFN},
            {QStringLiteral("regFN"), A.RegNumberFN},         {QStringLiteral("numberFN"), A.NumberDocFN},
            {QStringLiteral("signFN"), A.SignDocFN}};
}

TCashAnswer answerOf(const QJsonObject& O)
{
    const qint64 n = number(O, "number");
    // Checked before the cast: 2147483648 does not fit an int and would turn into another document
    // number.
    if (n < INT_MIN || n > INT_MAX)
        damaged(QStringLiteral("number"));
    // The braces fill TCashAnswer by position, so this order has to follow its members.
    return {text(O, "serial"), text(O, "session"), int(n),         text(O, "serialFN"),
            text(O, "regFN"),  text(O, "numberFN"), text(O, "signFN")};
}

// The first 16 hex digits of the SHA-1, that is 8 bytes. Another length or hash would make
// LastJournalState pass over the lines already on disk.
QByteArray journalSum(const QByteArray& Json)
{
    return QCryptographicHash::hash(Json, QCryptographicHash::Sha1).toHex().left(16);
}

} // namespace

QByteArray TCashPrintState::ToJson() const
{
    QJsonArray groups;
    for (const TCashGroupState& g : Groups)
        groups.append(QJsonObject{{QStringLiteral("basis"), QString::number(g.Basis)},
                                  {QStringLiteral("taxtype"), QString::number(g.TaxType)},
                                  {QStringLiteral("rows"), g.Rows},
                                  {QStringLiteral("state"), QString::fromLatin1(stateNames[int(g.State)])},
                                  {QStringLiteral("answer"), answerJson(g.Answer)},
                                  {QStringLiteral("time"), g.Time.toString(Qt::ISODateWithMs)},
                                  {QStringLiteral("summary"), QString::number(g.Summary.raw())},
                                  {QStringLiteral("card"), g.Card}});
    QJsonObject root{{QStringLiteral("guid"), CheckGuid},
                     {QStringLiteral("cheque"), KeptChequeString},
                     {QStringLiteral("chequeSummary"), QString::number(KeptChequeSummary.raw())},
                     {QStringLiteral("chequeDone"), KeptChequeDone},
                     {QStringLiteral("cardPaying"), CardPaying},
                     {QStringLiteral("cardSummary"), QString::number(CardSummary.raw())},
                     {QStringLiteral("groups"), groups}};
    // Left out when empty; FromJson reads a missing key as an empty list.
    if (!StoredRows.isEmpty()) {
        QJsonArray stored;
        for (qint64 id : StoredRows)
            stored.append(QString::number(id));
        root.insert(QStringLiteral("storedRows"), stored);
    }
    // Compact output has no line breaks, and those inside the receipt text are escaped, so the
    // state stays on one journal line.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The state is returned only after the whole text has been read; damage on the way throws, so a
// caller never gets half of the groups.
TCashPrintState TCashPrintState::FromJson(const QByteArray& Data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        damaged(error.errorString());
    const QJsonObject root = doc.object();
    TCashPrintState s;
    s.CheckGuid = text(root, "guid");
    s.KeptChequeString = text(root, "cheque");
    s.KeptChequeSummary = Currency::fromRaw(number(root, "chequeSummary"));
    s.KeptChequeDone = flag(root, "chequeDone");
    s.CardPaying = flag(root, "cardPaying");
    s.CardSummary = Currency::fromRaw(number(root, "cardSummary"));
    const QJsonValue groups = root.value(QStringLiteral("groups"));
    if (!groups.isUndefined() && !groups.isArray())
        damaged(QStringLiteral("groups"));
    for (const QJsonValue& v : groups.toArray()) {
        if (!v.isObject())
            damaged(QStringLiteral("groups"));
        const QJsonObject o = v.toObject();
        TCashGroupState g;
        g.Basis = number(o, "basis");
        const qint64 tax = number(o, "taxtype");
        if (tax < INT_MIN || tax > INT_MAX)
            damaged(QStringLiteral("taxtype"));
        g.TaxType = int(tax);
        g.Rows = text(o, "rows");
        const QString state = text(o, "state");
        // "printed" stops at index 1, which is Printed. An unknown or missing name runs to 3 and
        // is damage: a group cannot be taken over without knowing how far it got.
        int index = 0;
        while (index < 3 && state != QLatin1String(stateNames[index]))
            ++index;
        if (index == 3)
            damaged(QStringLiteral("state"));
        g.State = TCashGroupPrint(index);
        const QJsonValue answer = o.value(QStringLiteral("answer"));
        if (!answer.isUndefined() && !answer.isObject())
            damaged(QStringLiteral("answer"));
        // A missing answer becomes an empty object here, which gives empty texts and number 0.
        g.Answer = answerOf(answer.toObject());
        g.Time = QDateTime::fromString(text(o, "time"), Qt::ISODateWithMs);
        g.Summary = Currency::fromRaw(number(o, "summary"));
        g.Card = flag(o, "card");
        s.Groups.append(g);
    }
    const QJsonValue stored = root.value(QStringLiteral("storedRows"));
    if (!stored.isUndefined() && !stored.isArray())
        damaged(QStringLiteral("storedRows"));
    for (const QJsonValue& v : stored.toArray()) {
        bool ok = false;
        const qint64 id = v.toString().toLongLong(&ok);
        // Stricter than number(): an empty string is damage here, not row 0.
        if (!v.isString() || !ok)
            damaged(QStringLiteral("storedRows"));
        s.StoredRows.append(id);
    }
    return s;
}

// For the JSON {} the line is R, 2, sixteen hex digits and {}, parted by single spaces. The length
// counts UTF-8 bytes, not characters.
QByteArray TCashPrintState::JournalLine(const QByteArray& Json)
{
    return QByteArrayLiteral("R ") + QByteArray::number(Json.size()) + ' ' + journalSum(Json) + ' ' + Json + '\n';
}

// Walks all lines and keeps the latest that passes its checks, so a bad line at the end leaves the
// state before it.
QByteArray TCashPrintState::LastJournalState(const QByteArray& Journal)
{
    QByteArray found;
    qsizetype from = 0;
    while (from < Journal.size()) {
        const qsizetype end = Journal.indexOf('\n', from);
        // Only a line with its end is whole.
        if (end < 0)
            break;
        const QByteArray line = Journal.mid(from, end - from);
        from = end + 1;
        if (!line.startsWith("R "))
            continue;
        const qsizetype lengthEnd = line.indexOf(' ', 2);
        if (lengthEnd < 0)
            continue;
        bool ok = false;
        const qint64 length = line.mid(2, lengthEnd - 2).toLongLong(&ok);
        const qsizetype sumEnd = line.indexOf(' ', lengthEnd + 1);
        // With {} the line has 23 bytes and the space after the checksum is at 20, so 23 - 20 - 1
        // = 2 matches the stored length. Spaces inside the JSON do no harm, as only the first one
        // after the checksum is looked for.
        if (!ok || sumEnd < 0 || length != line.size() - sumEnd - 1)
            continue;
        const QByteArray json = line.mid(sumEnd + 1);
        if (line.mid(lengthEnd + 1, sumEnd - lengthEnd - 1) == journalSum(json))
            found = json;
    }
    return found;
}
