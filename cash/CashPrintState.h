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
    QString KeptChequeString;
    Currency KeptChequeSummary;
    // A card payment of CardSummary was asked of the terminal and has not answered yet.
    bool CardPaying = false;
    Currency CardSummary;
    QList<TCashGroupState> Groups;

    bool IsEmpty() const { return CheckGuid.isEmpty() && KeptChequeString.isEmpty() && !CardPaying && Groups.isEmpty(); }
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
