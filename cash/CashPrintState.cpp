/*
 * Keeps the print state in memory and moves it to and from its journal. Groups are found by basis,
 * tax type and row fingerprint together; Save turns the whole state into one line and appends it
 * with a disk sync, and Load takes the last whole line back. CashRowsFingerprint supplies a value
 * that changes with the rows, their order, quantities or prices.
 */
#include "cash/CashPrintState.h"

#include "cash/CashSession.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// The pointer leads into Groups, so it holds only until the list is next changed.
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

// The stored group is replaced whole, not merged: a caller moving a group from Printing to Printed
// must pass its sum, time and Card mark again.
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

// A group still Printing is left out because it is unknown whether its check is on paper.
QList<TCashGroupState> TCashPrintState::PrintedGroups() const
{
    QList<TCashGroupState> printed;
    for (const TCashGroupState& g : Groups)
        if (g.State != TCashGroupPrint::Printing)
            printed.append(g);
    return printed;
}

namespace {

// A journal this large is rewritten as its last line before the next one goes in.
constexpr qint64 journalCompactSize = 256 * 1024;

// Line must hold the whole state and end with its newline, because it may become the entire file.
// A failure throws, so a return means the line was written and synced.
void appendLine(const QString& FileName, const QByteArray& Line)
{
    QFile file(FileName);
    // Asked before open(), which creates the file and would hide that the folder entry is new.
    const bool existed = file.exists();
    if (existed && file.size() > journalCompactSize) {
        TCashSession::WriteAtomically(FileName, [&Line](QIODevice& out) {
            if (out.write(Line) != Line.size())
                throw Exception(out.errorString());
        });
        return;
    }
    // Reading is needed for the last byte, and Append sends the write to the end wherever that
    // seek left the position. Unbuffered hands the bytes to the system at once; fdatasync knows
    // nothing of a buffer inside QFile.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
    QByteArray data = Line;
    // A line torn by a crash has no end: the new one starts on a line of its own.
    char last = '\n';
    if (file.size() > 0 && (!file.seek(file.size() - 1) || !file.getChar(&last)))
        throw Exception(QStringLiteral("Не удалось прочитать файл '%1': %2").arg(FileName, file.errorString()));
    // Without the break the torn piece and the new line would read as one, its length would not
    // match, and the new state would be lost too.
    if (last != '\n')
        data.prepend('\n');
    CashSyncPoint("write", FileName, &file, data);
    if (file.write(data) != data.size())
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
    CashSyncPoint("fdatasync", FileName);
    if (::fdatasync(file.handle()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
    file.close();
    // The folder entry of a new journal reaches the disk too.
    if (!existed)
        TCashSession::SyncFolder(FileName);
}

} // namespace

// "a.cds" gives "a.print.jnl"; a name without that ending is kept whole and only extended.
QString TCashPrintState::FileNameFor(const QString& SessionFileName)
{
    QString name = SessionFileName;
    if (name.endsWith(QStringLiteral(".cds")))
        name.chop(4);
    return name + QStringLiteral(".print.jnl");
}

QString TCashPrintState::OldFileNameFor(const QString& JournalFileName)
{
    QString name = JournalFileName;
    if (name.endsWith(QStringLiteral(".jnl")))
        name.chop(4);
    return name + QStringLiteral(".json");
}

TCashPrintState TCashPrintState::Load(const QString& FileName)
{
    const bool journal = QFile::exists(FileName);
    QFile file(journal ? FileName : OldFileNameFor(FileName));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать файл '%1': %2").arg(file.fileName(), file.errorString()));
    // The file is ours and small; a huge one is not.
    if (file.size() > 16 * 1024 * 1024)
        throw Exception(QStringLiteral("Файл состояния печати чека повреждён: размер"));
    if (!journal)
        return FromJson(file.readAll());
    const QByteArray json = LastJournalState(file.readAll());
    // Nothing whole was written: the crash came before the first step.
    return json.isEmpty() ? TCashPrintState() : FromJson(json);
}

void TCashPrintState::Save(const QString& FileName) const
{
    if (IsEmpty()) {
        Delete(FileName);
        return;
    }
    // The order matters: a crash after the append leaves both files, and Load then takes the
    // journal.
    appendLine(FileName, JournalLine(ToJson()));
    // The journal holds the state now.
    TCashSession::RemoveFile(OldFileNameFor(FileName));
}

// Both files go, or Load would fall back to the old one and bring the state back.
void TCashPrintState::Delete(const QString& FileName)
{
    TCashSession::RemoveFile(FileName);
    TCashSession::RemoveFile(OldFileNameFor(FileName));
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
        // The separators keep neighbouring numbers apart: ID 12 with goods 3 differs from ID 1
        // with goods 23. Changing this format would stop groups already in a journal from matching
        // their rows.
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
