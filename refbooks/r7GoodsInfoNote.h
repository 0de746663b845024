// The note of one goods item (GOODS.INFO), read and saved without the note window.
#ifndef REFBOOKS_R7GOODSINFONOTE_H
#define REFBOOKS_R7GOODSINFONOTE_H

#include <QString>

class TDM;

// The note's text; empty for a goods item without one.
QString ReadGoodsInfo(TDM& Dm, qint64 GoodsID);
// Updates the note (an empty text stores null). A goods item deleted meanwhile is not made anew:
// raises "Товар с кодом <id> не найден (возможно, удален)".
void SaveGoodsInfo(TDM& Dm, qint64 GoodsID, const QString& Text);

#endif // REFBOOKS_R7GOODSINFONOTE_H
