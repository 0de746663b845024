#include "cash/CashPrintState.h"

#include "cash/CashSession.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const stateNames[] = {"printing", "printed", "committed"};

[[noreturn]] void damaged(const QString& What)
{
    throw Exception(QStringLiteral("Файл состояния печати чека повреждён: ") + What);
}

QString text(const QJsonObject& O, const char* Key)
{
    const QJsonValue v = O.value(QLatin1String(Key));
    if (!v.isUndefined() && !v.isString())
        damaged(QString::fromLatin1(Key));
    return v.toString();
}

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
    if (n < INT_MIN || n > INT_MAX)
        damaged(QStringLiteral("number"));
    return {text(O, "serial"), text(O, "session"), int(n),         text(O, "serialFN"),
            text(O, "regFN"),  text(O, "numberFN"), text(O, "signFN")};
}

} // namespace

TCashGroupState* TCashPrintState::Find(qint64 Basis, int TaxType, const QString& Rows)
{
    for (TCashGroupState& g : Groups)
        if (g.Basis == Basis && g.TaxType == TaxType && g.Rows == Rows)
            return &g;
    return nullptr;
}

const TCashGroupState* TCashPrintState::Find(qint64 Basis, int TaxType, const QString& Rows) const
{
    return const_cast<TCashPrintState*>(this)->Find(Basis, TaxType, Rows);
}

void TCashPrintState::Put(const TCashGroupState& Group)
{
    if (TCashGroupState* g = Find(Group.Basis, Group.TaxType, Group.Rows))
        *g = Group;
    else
        Groups.append(Group);
}

void TCashPrintState::Remove(qint64 Basis, int TaxType, const QString& Rows)
{
    Groups.removeIf([&](const TCashGroupState& g) { return g.Basis == Basis && g.TaxType == TaxType && g.Rows == Rows; });
}

QList<TCashGroupState> TCashPrintState::PrintedGroups() const
{
    QList<TCashGroupState> printed;
    for (const TCashGroupState& g : Groups)
        if (g.State != TCashGroupPrint::Printing)
            printed.append(g);
    return printed;
}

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
                                  {QStringLiteral("summary"), QString::number(g.Summary.raw())}});
    const QJsonObject root{{QStringLiteral("guid"), CheckGuid},
                           {QStringLiteral("cheque"), KeptChequeString},
                           {QStringLiteral("chequeSummary"), QString::number(KeptChequeSummary.raw())},
                           {QStringLiteral("groups"), groups}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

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
        int index = 0;
        while (index < 3 && state != QLatin1String(stateNames[index]))
            ++index;
        if (index == 3)
            damaged(QStringLiteral("state"));
        g.State = TCashGroupPrint(index);
        const QJsonValue answer = o.value(QStringLiteral("answer"));
        if (!answer.isUndefined() && !answer.isObject())
            damaged(QStringLiteral("answer"));
        g.Answer = answerOf(answer.toObject());
        g.Time = QDateTime::fromString(text(o, "time"), Qt::ISODateWithMs);
        g.Summary = Currency::fromRaw(number(o, "summary"));
        s.Groups.append(g);
    }
    return s;
}

QString TCashPrintState::FileNameFor(const QString& SessionFileName)
{
    QString name = SessionFileName;
    if (name.endsWith(QStringLiteral(".cds")))
        name.chop(4);
    return name + QStringLiteral(".print.json");
}

TCashPrintState TCashPrintState::Load(const QString& FileName)
{
    QFile file(FileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать файл '%1': %2").arg(FileName, file.errorString()));
    // The file is ours and small; a huge one is not.
    if (file.size() > 16 * 1024 * 1024)
        damaged(QStringLiteral("размер"));
    return FromJson(file.readAll());
}

void TCashPrintState::Save(const QString& FileName) const
{
    if (IsEmpty()) {
        Delete(FileName);
        return;
    }
    const QByteArray data = ToJson();
    TCashSession::WriteAtomically(FileName, [&data](QIODevice& out) {
        if (out.write(data) != data.size())
            throw Exception(out.errorString());
    });
}

void TCashPrintState::Delete(const QString& FileName)
{
    QFile::remove(FileName);
}

QString CashRowsFingerprint(TDataSet* Rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const TField* id = Rows->FieldByName(QStringLiteral("ID"));
    const TField* goods = Rows->FieldByName(QStringLiteral("ID_GOODS"));
    const TField* quantity = Rows->FieldByName(QStringLiteral("QUANTITY"));
    const TField* dnmr = Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    const TField* price = Rows->FieldByName(QStringLiteral("PRICE"));
    Rows->First();
    while (!Rows->Eof()) {
        hash.addData(QStringLiteral("%1|%2|%3/%4|%5;")
                         .arg(id->AsLargeInt())
                         .arg(goods->AsLargeInt())
                         .arg(quantity->AsLargeInt())
                         .arg(dnmr->AsInteger())
                         .arg(price->AsCurrency().raw())
                         .toUtf8());
        Rows->Next();
    }
    return QString::fromLatin1(hash.result().toHex());
}
