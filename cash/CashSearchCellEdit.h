// Typing into the cells of the check's grid: which entry a key opens in which column (a number or
// a text dialog over the cell, the pressed key its first character), and what the value entered
// does: the row's quantity, price or comment, or a search by code, goods id, name,
// non-proprietary name, series or price.
#ifndef CASH_CASHSEARCHCELLEDIT_H
#define CASH_CASHSEARCHCELLEDIT_H

#include "core/kmRationalUnit.h"

#include <QChar>
#include <QString>

class QWidget;
class TCashGifts;
class TCashRowFill;
class TCashSearch;
class ICashSearchView;

enum class TCashCellEntry {
    None, NewRow, Quantity, QuantityString, Code, IdGoods, Name, Mnn, Seria, Price, Comments, Barcode, Marks, Card
};

// Where typed barcodes, marks and card numbers go: the window's scanner handler (CashScanner.h).
class ICashCodeInput
{
public:
    virtual ~ICashCodeInput() = default;
    // As if scanned, without a scanner (no new row after it).
    virtual void TypedCode(QString& Code) = 0;
    virtual void SetCard(const QString& Value) = 0;
};

// A code typed into BARCODE (longer than 19 characters) or into a mark column needs this right.
inline constexpr const char* CashManualMarkRight = "OPER:CASH_INVOICES:MANUAL_ADD_MARK";
// Whether Text typed into Field may go on without CashManualMarkRight.
bool CashTypedCodeNeedsRight(const QString& Field, const QString& Text);

// The entry of Key (QChar(0): "Редактировать поле" without a key) in column Field; HasCode and
// HasGoods: the current row has a goods code and a goods item; CheckOpen: a check is open.
TCashCellEntry CashCellEntryFor(const QString& Field, QChar Key, bool HasCode, bool HasGoods, bool CheckOpen);
// A typed quantity: whole, decimal, or a whole part followed by a fraction ("1 1/2"); false for
// any other text.
bool CashReadQuantity(const QString& Text, TRational& Value);

class TCashCellEdit
{
public:
    TCashCellEdit(TCashRowFill& Fill, TCashSearch& Search, TCashGifts& Gifts, ICashSearchView* View);

    // EditCellByKey: opens the entry of Key in Field over Owner; true when the key was consumed.
    bool EditCellByKey(const QString& Field, QChar Key, QWidget* Owner);
    void SetCodeInput(ICashCodeInput* Value) { FCodeInput = Value; }
    ICashCodeInput* CodeInput() const { return FCodeInput; }

private:
    // The text dialog; false when cancelled.
    bool AskText(QWidget* Owner, QChar Key, bool Button, QString& Text);
    // The number dialog with Decimals; false when cancelled. Typed: the text as entered.
    bool AskNumber(QWidget* Owner, QChar Key, int Decimals, double& Value, QString& Typed);
    void Post();
    // The grid's move after an entry closed with OK: the dialog's last key as a key pressed in
    // Owner ("{down}" or "{up}"), for the entries that move.
    void MoveAfter(TCashCellEntry Entry, QWidget* Owner);

    TCashRowFill& FFill;
    TCashSearch& FSearch;
    TCashGifts& FGifts;
    ICashSearchView* FView;
    ICashCodeInput* FCodeInput = nullptr;
    int FLastKey = 0;
};

#endif // CASH_CASHSEARCHCELLEDIT_H
