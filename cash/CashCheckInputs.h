// The header inputs of a check without their widgets: the client, the three texts, the
// prescription, the received sum, the pay type and client mode, the register and terminal
// switches, and the EGAIS answer of the check. The check holds one (TCashCheck::Inputs); the cash
// window binds its controls to it, so the logic of the close reads and writes only this value.
#ifndef CASH_CASHCHECKINPUTS_H
#define CASH_CASHCHECKINPUTS_H

#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// CashPayTypes.h
enum class TTypeClose;
enum class TClientMode;

struct TCashEgaisAnswer
{
    QString Sign, URL, CashSerialNumber, CashSession, ChequeData;
    QDateTime DT;
    int CashNumberDoc = 1;
};

struct TCashCheckInputs
{
    // The buyer: the id of the chosen organisation (0: none) and the text of the client field.
    qint64 ClientID = 0;
    QString ClientName;
    QString AddInfo, InfoPreq, EMail;
    // The prescription bar is shown (a row needs a prescription) and its three fields.
    bool ReceptShown = false;
    QString ReceptSeria, ReceptNumber;
    QDate ReceptDate;
    // The received sum ("оплачено").
    Currency Paid;
    // Cash and no client mode.
    TTypeClose PayType{};
    TClientMode Mode{};
    // "Касса автономна" and "Терминал оплаты картами автономен".
    bool KassaOff = true;
    bool CardsOff = true;
    TCashEgaisAnswer Egais;
};

#endif // CASH_CASHCHECKINPUTS_H
