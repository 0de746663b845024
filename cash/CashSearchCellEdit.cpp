/*
 * Turns a key pressed in a grid column into an entry, asks for its value in a modal dialog and
 * applies it. EditCellByKey gathers the state of the current row, CashCellEntryFor picks the entry
 * from it without side effects, and AskText or AskNumber runs the dialog. The value then goes to
 * the row through TCashRowFill or the dataset, to a search of TCashSearch, or to the code input.
 * Both dialogs leave their closing key in FLastKey, so MoveAfter has to follow the dialog of the
 * same entry.
 */
#include "cash/CashSearchCellEdit.h"

#include "cash/CashGifts.h"
#include "cash/CashRowFill.h"
#include "cash/CashSearch.h"
#include "cash/CashSearchView.h"

#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>

namespace cashSearchCellEdit {
namespace {

// The null key (entry opened without typing) and backspace pass too, because both open the dialog
// without a first character.
bool digitKey(QChar Key)
{
    return Key.isNull() || Key == QChar(8) || (Key >= u'0' && Key <= u'9');
}

// Letters and digits of any alphabet pass, Cyrillic included, while digitKey takes just 0 to 9.
bool charKey(QChar Key)
{
    return Key.isNull() || Key == QChar(8) || Key.isLetterOrNumber();
}

// A missing field and a null one both read as 0, which callers take as "no goods" or "no batch".
qint64 intField(const TDataSet& Rows, const char* Field)
{
    const TField* f = Rows.FindField(QLatin1String(Field));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

} // namespace
} // namespace cashSearchCellEdit

// The first match wins and the field name is compared in upper case. A column not named here, or a
// key its column does not take, gives None, and the caller then leaves the key unconsumed.
TCashCellEntry CashCellEntryFor(const QString& Field, QChar Key, bool HasCode, bool HasGoods, bool CheckOpen)
{
    const QString f = Field.toUpper();
    // Tested before the columns, so Enter means a new row wherever the cursor stands and never
    // opens MNN or SERIA, which take any other key.
    if (Key == u'\r')
        return CheckOpen ? TCashCellEntry::NewRow : TCashCellEntry::None;
    if (f == u"QUANTITY" && cashSearchCellEdit::digitKey(Key) && HasCode)
        return TCashCellEntry::Quantity;
    if (f == u"QUANTITY_STRING" && cashSearchCellEdit::digitKey(Key) && HasGoods)
        return TCashCellEntry::QuantityString;
    if (f == u"CODE" && cashSearchCellEdit::charKey(Key))
        return TCashCellEntry::Code;
    if (f == u"ID_GOODS" && cashSearchCellEdit::digitKey(Key))
        return TCashCellEntry::IdGoods;
    if (f == u"NAME" && cashSearchCellEdit::charKey(Key))
        return TCashCellEntry::Name;
    if (f == u"MNN")
        return TCashCellEntry::Mnn;
    if (f == u"SERIA")
        return TCashCellEntry::Seria;
    if (f == u"PRICE" && cashSearchCellEdit::digitKey(Key))
        return TCashCellEntry::Price;
    if (f == u"COMMENTS" && cashSearchCellEdit::charKey(Key))
        return TCashCellEntry::Comments;
    if (f == u"BARCODE" && cashSearchCellEdit::charKey(Key))
        return TCashCellEntry::Barcode;
    if ((f == u"MARKS_BARCODES" || f == u"MARKS_SGTIN") && cashSearchCellEdit::charKey(Key))
        return TCashCellEntry::Marks;
    if (f == u"ID_CARDS" && cashSearchCellEdit::digitKey(Key))
        return TCashCellEntry::Card;
    return TCashCellEntry::None;
}

// True means the right is required. In BARCODE 19 characters still pass without it and 20 do not;
// in the two mark columns the length does not matter.
bool CashTypedCodeNeedsRight(const QString& Field, const QString& Text)
{
    const QString f = Field.toUpper();
    return f == u"MARKS_BARCODES" || f == u"MARKS_SGTIN" || (f == u"BARCODE" && Text.size() > 19);
}

// Value is written only on success, so after a refusal the caller still holds what it had.
bool CashReadQuantity(const QString& Text, TRational& Value)
{
    // Takes "2", "2,5", "3/4", "1 1/2" and "1+1/2". The denominator must start with 1 to 9, so
    // "1/0" is refused here and never reaches the parser.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d+([.,]\d+)?|(\d+\s*[\s+,]\s*)?\d+\s*[/:]\s*[1-9]\d*)\s*$)"));
    if (!form.match(Text).hasMatch())
        return false;
    Value = ParseStringToRational(Text);
    return true;
}

TCashCellEdit::TCashCellEdit(TCashRowFill& Fill, TCashSearch& Search, TCashGifts& Gifts, ICashSearchView* View)
    : FFill(Fill), FSearch(Search), FGifts(Gifts), FView(View)
{
}

// A typed character replaces Text as the dialog's start value; with a null key or backspace Text
// itself is shown. Text changes only on OK, but FLastKey is set on cancel too.
bool TCashCellEdit::AskText(QWidget* Owner, QChar Key, bool Button, QString& Text)
{
    TGetValStringForm dialog(Owner);
    dialog.SetButtonVisible(Button);
    dialog.Edit->setText(Key.isNull() || Key == QChar(8) ? Text : QString(Key));
    const int result = ShowModal(&dialog);
    FLastKey = dialog.LastKey();
    if (result != QDialog::Accepted)
        return false;
    Text = dialog.Edit->text();
    return true;
}

// Typed is returned beside Value because the number loses what the text tells: whether a decimal
// separator was entered, or the leading zeros of a card number.
bool TCashCellEdit::AskNumber(QWidget* Owner, QChar Key, int Decimals, double& Value, QString& Typed)
{
    TGetVal1Form dialog(Owner);
    dialog.SetDecimals(Decimals);
    if (!Key.isNull() && Key != QChar(8))
        dialog.EditValue->setText(QString(Key));
    const int result = ShowModal(&dialog);
    FLastKey = dialog.LastKey();
    if (result != QDialog::Accepted)
        return false;
    Typed = dialog.EditValue->text();
    Value = dialog.Value();
    return true;
}

void TCashCellEdit::Post()
{
    TDataSet& rows = FFill.Rows();
    if (rows.State() == dsEdit || rows.State() == dsInsert)
        rows.Post();
}

// Enter moves down after a quantity, so quantities can be typed row after row. After a code, goods
// id or comment only the arrows move, and the other entries leave the cursor where it is.
void TCashCellEdit::MoveAfter(TCashCellEntry Entry, QWidget* Owner)
{
    int key = 0;
    switch (Entry) {
    case TCashCellEntry::Quantity:
    case TCashCellEntry::QuantityString:
        if (FLastKey == Qt::Key_Return || FLastKey == Qt::Key_Enter || FLastKey == Qt::Key_Down)
            key = Qt::Key_Down;
        else if (FLastKey == Qt::Key_Up)
            key = Qt::Key_Up;
        break;
    case TCashCellEntry::Code:
    case TCashCellEntry::IdGoods:
    case TCashCellEntry::Comments:
        if (FLastKey == Qt::Key_Down || FLastKey == Qt::Key_Up)
            key = FLastKey;
        break;
    default:
        break;
    }
    if (key == 0 || !Owner)
        return;
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Owner, &press);
}

bool TCashCellEdit::EditCellByKey(const QString& Field, QChar Key, QWidget* Owner)
{
    TDataSet& rows = FFill.Rows();
    const bool open = rows.Active();
    // A row being inserted counts even while the dataset is still empty, so the first row of a
    // check can be filled.
    const bool hasRow = open && (!rows.IsEmpty() || rows.State() == dsInsert);
    const TField* code = rows.FindField(QStringLiteral("CODE"));
    const bool hasCode = hasRow && code && !code->AsString().isEmpty();
    const bool hasGoods = hasRow && cashSearchCellEdit::intField(rows, "ID_GOODS") != 0;
    const TCashCellEntry entry = CashCellEntryFor(Field, Key, hasCode, hasGoods, open);
    auto summary = [this] {
        if (FView)
            FView->ShowSummary();
    };
    QString text;
    double value = 0;
    switch (entry) {
    case TCashCellEntry::None:
        return false;
    case TCashCellEntry::NewRow:
        rows.Append();
        return true;
    case TCashCellEntry::Quantity:
        if (!AskNumber(Owner, Key, 6, value, text))
            return false;
        // Only whole numerators are set: 2.7 becomes 2, over the denominator the row already has.
        FFill.SetQuantity(qint64(std::trunc(value)), qint32(cashSearchCellEdit::intField(rows, "QUANTITY_DNMR")));
        summary();
        MoveAfter(entry, Owner);
        return true;
    case TCashCellEntry::QuantityString: {
        TRational quantity;
        for (;;) {
            if (!AskText(Owner, Key, false, text))
                return false;
            if (CashReadQuantity(text, quantity))
                break;
            ShowNotice(QStringLiteral("\"") + text + QStringLiteral("\" не является количеством"),
                       QStringLiteral("Неверно введено количество"), 5, nkWarning);
            // With the key dropped, the next round shows the refused text for correction instead
            // of starting again from the first character.
            Key = QChar();
        }
        FFill.SetQuantity(quantity);
        FGifts.CheckGifts();
        summary();
        MoveAfter(entry, Owner);
        return true;
    }
    case TCashCellEntry::Code:
        if (!AskText(Owner, Key, false, text))
            return false;
        FSearch.SetCodeGoods(text);
        MoveAfter(entry, Owner);
        return true;
    case TCashCellEntry::IdGoods:
        if (!AskNumber(Owner, Key, 0, value, text))
            return false;
        // False is passed for DialogForOneVariant, unlike the code search above, which keeps the
        // default true.
        FSearch.SetIDGOODS(qint64(value), false);
        MoveAfter(entry, Owner);
        return true;
    case TCashCellEntry::Name:
    case TCashCellEntry::Mnn:
    case TCashCellEntry::Seria:
        if (!AskText(Owner, Key, true, text))
            return false;
        if (entry == TCashCellEntry::Name)
            FSearch.SetNameLike(text.toUpper());
        else if (entry == TCashCellEntry::Mnn)
            FSearch.SetMNNLike(text.toUpper());
        else
            FSearch.SetSeria(text.toUpper());
        return true;
    case TCashCellEntry::Price: {
        if (!AskNumber(Owner, Key, 2, value, text))
            return false;
        // The price is open to change either for all rows or, under the second setting, only for
        // rows whose ID is 0 or null. Otherwise the number typed serves as a search.
        const bool mayChange = FFill.Settings.RosnCanChangePrice || (FFill.Settings.RosnCanChangePriceIfNullIDPR &&
                                                                     cashSearchCellEdit::intField(rows, "ID") == 0);
        if (mayChange && hasCode) {
            // An entry opened without a key sets the price too: the value entered is the price.
            if (rows.State() != dsEdit && rows.State() != dsInsert)
                rows.Edit();
            rows.FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(value));
            Post();
            summary();
        } else {
            // A price typed without a separator also matches the price of a part of a package:
            // "150" searches with Partial true, "150,00" with false.
            FSearch.SetPrice(Currency::fromDouble(value), !text.contains(u'.') && !text.contains(u','));
        }
        return false;
    }
    case TCashCellEntry::Comments: {
        if (!AskText(Owner, Key, false, text))
            return false;
        if (rows.State() != dsEdit && rows.State() != dsInsert)
            rows.Edit();
        TField* comments = rows.FieldByName(QStringLiteral("COMMENTS"));
        // Blank text is stored as null, not as an empty string.
        if (text.trimmed().isEmpty())
            comments->Clear();
        else
            comments->SetAsString(text.trimmed());
        Post();
        MoveAfter(entry, Owner);
        return true;
    }
    case TCashCellEntry::Barcode:
    case TCashCellEntry::Marks:
        if (!AskText(Owner, Key, false, text))
            return false;
        // Checked after the dialog, since for BARCODE the need for the right depends on the length
        // typed. A refusal still consumes the key.
        if (CashTypedCodeNeedsRight(Field, text) && !UserHasAccess(QString::fromLatin1(CashManualMarkRight))) {
            ShowNotice(QStringLiteral("Для данного рабочего места запрещен ручной ввод марки через штрихкоды"),
                       QStringLiteral(" "), -1, nkWarning);
            return true;
        }
        if (FCodeInput)
            FCodeInput->TypedCode(text);
        return true;
    case TCashCellEntry::Card:
        if (!AskNumber(Owner, Key, 0, value, text))
            return false;
        // The text is passed, not the number: a double would drop leading zeros and round long
        // card numbers.
        if (FCodeInput)
            FCodeInput->SetCard(text);
        return true;
    }
    return false;
}
