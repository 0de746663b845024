// What printing a check has done on the devices so far, kept beside the unsaved-check file so that
// it outlives a crash: the check's GUID (created once per check, stored with it), the kept terminal
// receipt with its sum, and per group (basis, tax type and a fingerprint of its rows) the print
// state, the register answer and the time of the print.
//
// The file is a journal ("<window>_cashform.print.jnl" in the folder of the unsaved-check file):
// every step appends one line holding the whole state (JSON, UTF-8) behind its length and checksum,
// synced to disk before the step goes on. The last whole line is the state; a line torn by a crash
// is passed over. A journal grown large is rewritten as its last line. The single JSON file of
// earlier versions ("<window>_cashform.print.json") is read when there is no journal yet and goes
// with the first line written.
//
// Each device step is written before the device is asked (intent) and once it answered (outcome,
// with what it answered), so after a crash the state tells whether the device may have acted:
// CardPaying stays only when the program died before the terminal answered (the payment may or may
// not have gone through); a group stays Printing only when it died before the register answered
// (the check may or may not be on paper). Neither is repeated without the cashier's word.
// Printed holds the register's answer; Committed also has the card payment confirmed (or needed no
// confirmation).
//
// The steps, each one line:
//   payment: none -> paying (the terminal asked) -> paid (receipt and sum kept) -> receipt done
//            (printed on the register's printer or skipped by the cashier). Paying goes back to
//            none only when the terminal refused or the cashier says it did not happen; a kept
//            payment leaves only in the line that commits a group it paid for (the group, marked
//            Card, holds the payment from then on).
//   group:   printing (the register asked) -> printed (its answer) -> committed (the card
//            confirmed). Printing is dropped only when the register refused or the cashier says
//            nothing was printed.
// Nothing the devices did leaves the journal before the sale is stored: the journal goes after
// the store; a sale stored in part drops its groups and GUID in the line that names its stored
// rows (StoredRows), and those in the next once they left the unsaved-check file.
#ifndef CASH_CASHPRINTSTATE_H
#define CASH_CASHPRINTSTATE_H

#include "cash/CashDevice.h"
#include "core/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class TDataSet;

enum class TCashGroupPrint { Printing, Printed, Committed };

struct TCashGroupState
{
    qint64 Basis = 0;
    int TaxType = 0;
    QString Rows; // fingerprint of the group's rows
    TCashGroupPrint State = TCashGroupPrint::Printing;
    TCashAnswer Answer;
    QDateTime Time;
    Currency Summary;
    // The group was paid through the terminal before its print: the payment awaits its commit.
    bool Card = false;
};

struct TCashPrintState
{
    QString CheckGuid;
    // A card payment taken and not yet spent on a printed group: its terminal receipt and sum. It
    // stays until a group it paid for is printed (the group then holds the payment).
    QString KeptChequeString;
    Currency KeptChequeSummary;
    // The kept receipt needs nothing more: printed on the register's printer or skipped by the
    // cashier, so the sale goes on with it without asking again.
    bool KeptChequeDone = false;
    // A card payment of CardSummary was asked of the terminal and has not answered yet.
    bool CardPaying = false;
    Currency CardSummary;
    QList<TCashGroupState> Groups;
    // A sale stored in part: the rows (IDPRIMARY) stored with the earlier GUID, written before
    // they leave the unsaved-check file and cleared once they left it.
    QList<qint64> StoredRows;

    bool IsEmpty() const
    {
        return CheckGuid.isEmpty() && KeptChequeString.isEmpty() && !CardPaying && Groups.isEmpty() &&
               StoredRows.isEmpty();
    }
    // The register or the terminal worked (or may have worked) on the check's rows.
    bool DevicesActed() const { return !KeptChequeString.isEmpty() || CardPaying || !Groups.isEmpty(); }
    // The group of that basis, tax type and rows; nullptr when none.
    TCashGroupState* Find(qint64 Basis, int TaxType, const QString& Rows);
    const TCashGroupState* Find(qint64 Basis, int TaxType, const QString& Rows) const;
    // Replaces the group of the same key, or appends it.
    void Put(const TCashGroupState& Group);
    void Remove(qint64 Basis, int TaxType, const QString& Rows);
    // The groups that reached the register (Printed or Committed).
    QList<TCashGroupState> PrintedGroups() const;

    // One line of JSON.
    QByteArray ToJson() const;
    // Raises "Файл состояния печати чека повреждён: ..." on a damaged text.
    static TCashPrintState FromJson(const QByteArray& Data);

    // The journal of a cash window's unsaved-check file, and the single file of earlier versions.
    static QString FileNameFor(const QString& SessionFileName);
    static QString OldFileNameFor(const QString& JournalFileName);
    // The state of the journal's last whole line (of the old file when there is no journal); empty
    // when neither exists. Raises when the file cannot be read.
    static TCashPrintState Load(const QString& FileName);
    // Appends the state as a line and syncs it; an empty state deletes the journal.
    void Save(const QString& FileName) const;
    static void Delete(const QString& FileName);
    // The journal's lines: length, checksum and the JSON of the state.
    static QByteArray JournalLine(const QByteArray& Json);
    // The JSON of the last whole line of a journal's text; empty when there is none.
    static QByteArray LastJournalState(const QByteArray& Journal);
};

// The fingerprint of the rows a dataset shows now (filtered): batch, goods, quantity and price of
// each row in order. The cursor does not move.
QString CashRowsFingerprint(TDataSet* Rows);

#endif // CASH_CASHPRINTSTATE_H
