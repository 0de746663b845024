// The device steps of a return at the cash desk: the refund on the bank-card terminal (a fresh card
// script object) and the return check on the fiscal register (the main cash script). A step that
// succeeded is remembered in the return, so a later failure, and the next try, repeat only the
// steps that are left: a card is never refunded twice, a return check never printed twice.
#ifndef CASH_CASHRETURNPRINT_H
#define CASH_CASHRETURNPRINT_H

class QObject;
class TCashReturn;

// Runs the steps that are left; true when the return check is printed (then the return may be
// stored). Failures are notices and give false. CardsAutonomous: the terminal is switched off.
bool PrintReturnCheck(TCashReturn& Return, bool CardsAutonomous, QObject* ScriptOwner = nullptr);

#endif // CASH_CASHRETURNPRINT_H
