// What closing a check ended with, and what it has to tell: the close shows nothing itself, the
// cash window shows the notices of the result in their order.
#ifndef CASH_CASHCLOSERESULT_H
#define CASH_CASHCLOSERESULT_H

#include "core/CoreHints.h"

#include <QList>
#include <QString>

struct TCashNotice
{
    QString Text;
    QString Header = QStringLiteral(" ");
    int Seconds = -1;
    TMsgDlgType Type = mtError;
};

// Where a step of the close puts what it tells: appended to Into while a close gathers its notices
// (the window shows them with the result), shown at once when Into is nullptr (the step called on
// its own, by a key or the scanner).
void CashTell(QList<TCashNotice>* Into, const QString& Text, const QString& Header, int Seconds, TMsgDlgType Type);

struct TCashCloseResult
{
    enum TKind {
        Opened,           // no check was open: a new one was opened
        Stored,           // stored whole, a new check opened
        Divided,          // stored as the parts of a divided check, a new check opened
        Refused,          // stopped before anything was printed; Message tells why when a step did not
        PrintedNotStored  // printed (or printed in part and that part stored) and not stored whole: the check stays open
    };
    TKind Kind = Refused;
    // Why the close stopped (empty when the step that stopped it told the cashier itself).
    QString Message;
    QList<TCashNotice> Notices;

    bool IsStored() const { return Kind == Stored || Kind == Divided; }
    // A notice that does not end the close.
    void Tell(const QString& Text, const QString& Header, int Seconds, TMsgDlgType Type)
    {
        CashTell(&Notices, Text, Header, Seconds, Type);
    }
    // Ends the close with its reason told; false, so that a step can return it.
    bool Refuse(const QString& Text, const QString& Header, int Seconds, TMsgDlgType Type)
    {
        Tell(Text, Header, Seconds, Type);
        Message = Text;
        Kind = Refused;
        return false;
    }
};

#endif // CASH_CASHCLOSERESULT_H
