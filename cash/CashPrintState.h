// What printing a check has done on the devices so far, kept beside the unsaved-check file so that
// it outlives a crash: the check's GUID (created once per check, stored with it), the kept terminal
// receipt with its sum, and per group (basis, tax type and a fingerprint of its rows) the print
// state, the register answer and the time of the print. The file is rewritten whole and atomically
// around every device step (JSON, UTF-8, "<window>_cashform.print.json" in the folder of the
// unsaved-check file).
//
// A card payment is marked before the terminal is asked and unmarked once it answered, so a
// payment in doubt is never asked again without the cashier's word either.
//
// Group states: Printing is written before CASH_Execute is called and stays only when the program
// died before the register answered, so such a print may or may not be on paper and is never
// repeated without the cashier's word; Printed holds the answer; Committed also has the card
// payment confirmed (or needed no confirmation).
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
};

struct TCashPrintState
{
    QString CheckGuid;
    QString KeptChequeString;
    Currency KeptChequeSummary;
    // A card payment was asked of the terminal and has not answered yet.
    bool CardPaying = false;
    QList<TCashGroupState> Groups;

    bool IsEmpty() const { return CheckGuid.isEmpty() && KeptChequeString.isEmpty() && !CardPaying && Groups.isEmpty(); }
    // The group of that basis, tax type and rows; nullptr when none.
    TCashGroupState* Find(qint64 Basis, int TaxType, const QString& Rows);
    const TCashGroupState* Find(qint64 Basis, int TaxType, const QString& Rows) const;
    // Replaces the group of the same key, or appends it.
    void Put(const TCashGroupState& Group);
    void Remove(qint64 Basis, int TaxType, const QString& Rows);
    // The groups that reached the register (Printed or Committed).
    QList<TCashGroupState> PrintedGroups() const;

    QByteArray ToJson() const;
    // Raises "Файл состояния печати чека повреждён: ..." on a damaged text.
    static TCashPrintState FromJson(const QByteArray& Data);

    // The file of a cash window's unsaved-check file.
    static QString FileNameFor(const QString& SessionFileName);
    // Empty state when the file is missing; raises when it cannot be read.
    static TCashPrintState Load(const QString& FileName);
    // Written atomically; an empty state deletes the file.
    void Save(const QString& FileName) const;
    static void Delete(const QString& FileName);
};

// The fingerprint of the rows a dataset shows now (filtered): batch, goods, quantity and price of
// each row in order. The cursor does not move.
QString CashRowsFingerprint(TDataSet* Rows);

#endif // CASH_CASHPRINTSTATE_H
