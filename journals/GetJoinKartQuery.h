// The query of the card picker "Карточки товара:": the incoming rows of one goods item with their
// invoice, card, registry price, balance and storage. Ids are numbers before they enter the text.
#ifndef JOURNALS_GETJOINKARTQUERY_H
#define JOURNALS_GETJOINKARTQUERY_H

#include <QString>

class TDM;

struct TGetJoinKartArgs
{
    qint64 Goods = 0;
    qint64 Storage = 0;      // 0: every storage
    bool NonZero = true;     // "Ненулевые": cards with a zero balance left out
    bool Pow10AsDecimal = false;
};

QString GetJoinKartSQL(TDM* Dm, const TGetJoinKartArgs& Args);

#endif // JOURNALS_GETJOINKARTQUERY_H
