#include "cash/CashPrintState.h"

#include "cash/CashSession.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QCryptographicHash>
#include <QFile>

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
        throw Exception(QStringLiteral("Файл состояния печати чека повреждён: размер"));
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
    // Read row by row in place: the cursor stays where the cashier left it.
    for (int row = 0; row < Rows->RowCount(); ++row) {
        TDataSet::TRowScope scope(Rows, row);
        if (!scope.Valid())
            continue;
        hash.addData(QStringLiteral("%1|%2|%3/%4|%5;")
                         .arg(id->AsLargeInt())
                         .arg(goods->AsLargeInt())
                         .arg(quantity->AsLargeInt())
                         .arg(dnmr->AsInteger())
                         .arg(price->AsCurrency().raw())
                         .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}
