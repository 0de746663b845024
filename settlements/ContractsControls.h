// Controls shared by the contract windows: date boxes that may hold no date, money and whole-number
// fields that show empty for 0, and book fields bound by the book's class name.
#ifndef SETTLEMENTS_CONTRACTSCONTROLS_H
#define SETTLEMENTS_CONTRACTSCONTROLS_H

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QWidget;
class TDM;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;

QDateEdit* ContractDateEdit(QWidget* Parent, const char* Name);
// An invalid date for "no date".
QDate ContractDate(const QDateEdit* Edit);
void SetContractDate(QDateEdit* Edit, const QDate& Date);

// Moves the date forward to the first date the user may see documents of (the data module's limit).
void CorrectContractMinDate(TDM& Dm, QDateEdit* Edit);

QLineEdit* ContractLineEdit(QWidget* Parent, const char* Name);
// The typed amount (decimal comma or point); nullopt when empty, raises on other text.
std::optional<Currency> ContractMoney(const QLineEdit* Edit);
// Shows the amount with two to four decimals; empty for 0 when ZeroEmpty.
void SetContractMoney(QLineEdit* Edit, const std::optional<Currency>& Value, bool ZeroEmpty = true);
// A whole number; 0 for empty.
int ContractInt(const QLineEdit* Edit);
void SetContractInt(QLineEdit* Edit, int Value);

qint64 ContractComboID(TkmComboEdit* Edit);
void SetContractComboID(TkmComboEdit* Edit, qint64 ID);
// Binds the edit to the book registered under ClassName (a book of a higher library); nullptr
// when no such book is registered.
TkmRefElement* BindContractBook(TkmComboEdit* Edit, const QString& ClassName, const QString& Actions = QString(),
                                const std::function<void(TkmRefElement*)>& OnSetID = {});

// A grid column: the field and its title ("|" splits a two-level title).
struct TContractColumn
{
    const char* Field;
    const char* Title;
};
// Adds the columns; names and comments are wider than the rest.
void AddContractColumns(TkmDBGrid* Grid, const TContractColumn* Columns, size_t Count);
template <size_t N>
void AddContractColumns(TkmDBGrid* Grid, const TContractColumn (&Columns)[N])
{
    AddContractColumns(Grid, Columns, N);
}

#endif // SETTLEMENTS_CONTRACTSCONTROLS_H
