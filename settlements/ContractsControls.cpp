/*
 * Gives the contract windows edits that keep "nothing entered" apart from a real value on the way
 * between widget and data. A missing date is held as a reserved day, missing money as nullopt, and
 * a missing whole number or book row as 0. Each reader and its setter must agree on that encoding,
 * so they change together. Book fields are bound through a class name looked up at run time, and
 * grid columns are built from plain arrays of field and title.
 */
#include "settlements/ContractsControls.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>

namespace contractsControls {
namespace {

// The reserved day for "no date". ContractDate() turns it into an invalid QDate and
// SetContractDate() turns an invalid QDate back into it, so it cannot be entered as a real date.
const QDate noDate(1899, 12, 30);

} // namespace
} // namespace contractsControls

QDateEdit* ContractDateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMinimumDate(contractsControls::noDate);
    // Qt shows this text in place of the value when the date equals the minimum, which is why the
    // minimum is noDate. It is a space because an empty string switches the feature off.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(contractsControls::noDate);
    return e;
}

QDate ContractDate(const QDateEdit* Edit)
{
    const QDate d = Edit->date();
    return d == contractsControls::noDate ? QDate() : d;
}

void SetContractDate(QDateEdit* Edit, const QDate& Date)
{
    Edit->setDate(Date.isValid() ? Date : contractsControls::noDate);
}

// An empty box stays empty, and an invalid or unchanged answer from the data module leaves the
// typed date alone.
void CorrectContractMinDate(TDM& Dm, QDateEdit* Edit)
{
    const QDate min = ContractDate(Edit);
    if (!min.isValid())
        return;
    const QDate corrected = Dm.DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
    if (corrected.isValid() && corrected != min)
        SetContractDate(Edit, corrected);
}

QLineEdit* ContractLineEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    return e;
}

// Spaces, including no-break ones, are dropped and the comma becomes a point: "1 234,5" is read as
// "1234.5", giving 1234 whole and "5" padded to "5000", that is 5000 ten-thousandths. More than
// four decimals raise instead of being rounded.
std::optional<Currency> ContractMoney(const QLineEdit* Edit)
{
    QString t = Edit->text().trimmed();
    t.remove(u' ').remove(QChar(0xA0)).replace(u',', u'.');
    if (t.isEmpty())
        return std::nullopt;
    // Whole and fractional parts apart, so that no amount passes through a double.
    static const QRegularExpression money(QStringLiteral("^(-?)(\\d*)(?:\\.(\\d{0,4}))?$"));
    const QRegularExpressionMatch m = money.match(t);
    // The pattern alone would accept "-" or ".", as both digit groups may be empty; at least one
    // must hold digits.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        throw Exception(QStringLiteral("\"%1\" не является числом").arg(Edit->text()));
    const qint64 whole = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    const qint64 frac = m.captured(3).leftJustified(4, u'0').toLongLong();
    const Currency c = Currency::fromInt(whole) + Currency::fromRaw(frac);
    // The sign is applied last because the whole part of "-0,5" is 0 and could not carry it.
    return m.captured(1).isEmpty() ? c : -c;
}

// Pads to two decimals: "12" becomes "12.00" and "12.5" becomes "12.50", while longer fractions
// stay as they are. A zero hidden by ZeroEmpty reads back through ContractMoney() as nullopt, not
// as 0.
void SetContractMoney(QLineEdit* Edit, const std::optional<Currency>& Value, bool ZeroEmpty)
{
    if (!Value || (ZeroEmpty && Value->isZero())) {
        Edit->clear();
        return;
    }
    QString t = Value->toString();
    const int dot = int(t.indexOf(u'.'));
    if (dot < 0)
        t += QStringLiteral(".00");
    else if (t.size() - dot - 1 < 2)
        t += u'0';
    Edit->setText(t);
}

int ContractInt(const QLineEdit* Edit)
{
    return Edit->text().trimmed().toInt();
}

void SetContractInt(QLineEdit* Edit, int Value)
{
    Edit->setText(Value == 0 ? QString() : QString::number(Value));
}

qint64 ContractComboID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

void SetContractComboID(TkmComboEdit* Edit, qint64 ID)
{
    // ID 0 is passed on as an empty string, not as "0", to mean that no row is chosen.
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(ID == 0 ? QString() : QString::number(ID));
}

// When the book is not registered the edit is disabled, so the window still opens without it;
// callers must allow for the nullptr.
TkmRefElement* BindContractBook(TkmComboEdit* Edit, const QString& ClassName, const QString& Actions,
                                const std::function<void(TkmRefElement*)>& OnSetID)
{
    const TkmRefElementClass cls = FindRefElementClass(ClassName);
    if (!cls) {
        Edit->setEnabled(false);
        return nullptr;
    }
    return InitComboEdit(Edit, cls, Actions, OnSetID);
}

void AddContractColumns(TkmDBGrid* Grid, const TContractColumn* Columns, size_t Count)
{
    for (size_t i = 0; i < Count; ++i) {
        TkmColumn* column = Grid->Columns().Add();
        const QString field = QString::fromLatin1(Columns[i].Field);
        column->SetFieldName(field);
        column->Title().SetCaption(QString::fromUtf8(Columns[i].Title));
        // The test is on the start of the field name: NAME_DB_USER gets the wide column, a field
        // merely ending in NAME does not.
        column->SetWidth(field.startsWith(QLatin1String("NAME")) || field == QLatin1String("COMMENTS") ? 160 : 90);
    }
}
