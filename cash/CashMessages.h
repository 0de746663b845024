// Cashier messages bound to goods: the messages of table CASH_MESSAGES whose links (goods code,
// code prefix, part of a name, goods group with its children, goods id) match the rows of a check,
// restricted by their storage links and dates, and the window "Обратите внимание:" that shows them.
#ifndef CASH_CASHMESSAGES_H
#define CASH_CASHMESSAGES_H

#include <QList>
#include <QString>

class QWidget;
class TDataSet;
class TDM;

struct TCashMessageLine
{
    qint64 ID = 0;
    QString MsgText;
    int ShowOrder = 0;
};

// Kinds of CASH_MESSAGES_LINKS.TYPE_LINK.
namespace CashMessageLink {
inline constexpr int Code = 1, CodePrefix = 2, NamePart = 3, Group = 4, Storage = 5, Goods = 6;
}

// One line per matching link of every row (rows read by their fields id_goods, code and name), in
// the order of show_order; the current row of Rows stays.
QList<TCashMessageLine> CollectCashMessages(TDM& Dm, TDataSet& Rows, qint64 Storage);

// Shows the messages of the check's rows: the modal result of the window (1 continue, 2 stop,
// 12 close the check), or 0 when no message applies. Without NeedModalResult an empty list gives
// the notice "Нет уведомлений по данному набору товаров".
int ShowCashMessages(TDM& Dm, TDataSet& Rows, bool NeedModalResult, qint64 Storage, QWidget* Owner = nullptr);

#endif // CASH_CASHMESSAGES_H
