// Small pieces the payment windows share: the id in a combo box bound to a book, money typed by
// the user, and the display format of money columns.
#ifndef SETTLEMENTS_SETTLEMENTSCONTROLS_H
#define SETTLEMENTS_SETTLEMENTSCONTROLS_H

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <optional>

class QDateEdit;
class QHBoxLayout;
class QWidget;
class TKMCurrencyLabel;
class TkmComboEdit;

// The id chosen in a combo box bound to a book; 0 when none.
qint64 SettlementComboID(TkmComboEdit* Edit);
void SetSettlementComboID(TkmComboEdit* Edit, qint64 ID);

// Money as typed: digits with "." or "," and at most four decimals, spaces ignored; empty text is 0.
// Nothing for text that is not such a number.
std::optional<Currency> ParseMoneyText(const QString& Text);
// "1234.50" for the edit boxes (two decimals, more when the value has them).
QString MoneyEditText(Currency Value);

// A date box that may hold no date (its least date, shown blank).
QDateEdit* CreateSettlementDateEdit(QWidget* Parent, const char* Name);
// An invalid date for "no date".
QDate SettlementDate(const QDateEdit* Edit);
void SetSettlementDate(QDateEdit* Edit, const QDate& Date);

// A caption and a money label after it in Row.
TKMCurrencyLabel* AddMoneyLabel(QWidget* Parent, QHBoxLayout* Row, const QString& Caption, const char* Name);

// The format of money sums in the payment windows (blank for zero).
inline const QString kSettlementMoneyFormat = QStringLiteral(",0.00##;; ;");

#endif // SETTLEMENTS_SETTLEMENTSCONTROLS_H
