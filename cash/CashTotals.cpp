/*
 * Works out the money and stock figures of a check's rows and formats the sums shown with them.
 * Row values are read through small helpers that turn a null into zero, and a quantity is handled
 * as a fraction whose denominator of 0 or 1 means whole packages. The calculated fields and the
 * totals share one price-by-fraction product, so both treat split packages alike. The text
 * functions only format values passed to them, while the balance reader queries the database and
 * writes into the current row what is in stock and what will remain after the check.
 */
#include "cash/CashTotals.h"

#include "cash/CashCheck.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbQuery.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QRegularExpression>

namespace cashTotals {
namespace {

// The readers below take the current row, and a null counts as zero, so callers need no null
// checks. The named field must exist, because the result of the lookup is used at once.
qint64 large(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

int intField(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? 0 : f->AsInteger();
}

Currency money(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? Currency() : f->AsCurrency();
}

// A null denominator arrives as 0, which the calculations here take as whole packages.
TRational rational(const TDataSet* ds, const char* num, const char* dnmr)
{
    return TRational(large(ds, num), intField(ds, dnmr));
}

// Price x Numerator / Denominator (0 or 1: whole packages), exact to the ten-thousandth.
Currency rowSum(Currency Price, const TRational& Q)
{
    // Folding 0 into 1 avoids a division by zero. For 3/10 of a package at 120.00 the result is
    // 120 * 3 / 10 = 36.00.
    const qint32 d = Q.Denominator > 1 ? Q.Denominator : 1;
    return Currency::fromDouble(Price.toDouble() * double(Q.Numerator) / double(d));
}

QString moneyText(const QString& Format, Currency Value)
{
    return FormatFloat(Format, Value.toDouble());
}

// Writes a value into a field when it differs; true when written.
bool setField(TDataSet* ds, const char* name, const QVariant& value)
{
    TField* f = ds->FieldByName(QLatin1String(name));
    const QVariant old = f->AsVariant();
    const bool oldNull = f->IsNull(), newNull = value.isNull() || !value.isValid();
    if (oldNull && newNull)
        return false;
    if (!oldNull && !newNull && old == value)
        return false;
    // The row is put into edit mode only at the first real difference, so a row whose values are
    // all current is left untouched. Posting is left to the caller.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    f->SetAsVariant(newNull ? QVariant() : value);
    return true;
}

// Stores whole packages as a null denominator; read back through intField it becomes 0, which
// means the same.
QVariant dnmrValue(qint32 d)
{
    return d > 1 ? QVariant(d) : QVariant();
}

} // namespace
} // namespace cashTotals

void CashCalcFields(TDataSet* Rows, const TCashCalcContext& Context)
{
    Rows->FieldByName(QStringLiteral("RECN"))->SetAsInteger(Rows->RecNo());
    // A row without goods gets only its number; its other calculated fields are not assigned.
    if (cashTotals::large(Rows, "ID_GOODS") == 0)
        return;
    const Currency price = cashTotals::money(Rows, "PRICE");
    const Currency priceOut = cashTotals::money(Rows, "PRICE_OUT");
    const TRational q = cashTotals::rational(Rows, "QUANTITY", "QUANTITY_DNMR");
    // The row's sum is rounded to two decimals here, while CashSumsOf adds the unrounded products.
    // A price of 10.00 for 1/3 gives 3.33 here and 3.3333 there.
    Rows->FieldByName(QStringLiteral("SUMMA"))->SetAsCurrency(kmRoundTo(cashTotals::rowSum(price, q), -2));
    const int nds = cashTotals::intField(Rows, "NDS"), ndsSup = cashTotals::intField(Rows, "NDS_SUP");
    const Currency priceSup = cashTotals::money(Rows, "PRICE_SUP");
    Rows->FieldByName(QStringLiteral("PERCENT"))->SetAsFloat(TaxSummary::GetNacenPercent(nds, ndsSup, price, priceSup));
    Rows->FieldByName(QStringLiteral("FIRSTPERCENT"))
        ->SetAsFloat(TaxSummary::GetFirstPercent(
            price, priceSup, cashTotals::money(Rows, "PRICE_FIRST"), cashTotals::money(Rows, "PRICE_REGISTRY"),
            cashTotals::money(Rows, "PRICE_RP"), nds, ndsSup, cashTotals::intField(Rows, "ISLIVENEED"),
            Context.iswhsstorage, Context.pFirstNacenType, Context.pFirstPercentFormulaGNVLS));
    // Skipped for a zero PRICE_OUT, which is the divisor. A PRICE of 90 against a PRICE_OUT of 100
    // gives -10, so a reduction is negative and a surcharge positive.
    if (priceOut != Currency())
        Rows->FieldByName(QStringLiteral("DISCOUNTPERCENT"))
            ->SetAsFloat((price.toDouble() / priceOut.toDouble() - 1) * 100);
    const qint32 d = q.Denominator;
    // Price of one part of a package: 100.00 with a denominator of 3 gives 33.3333. A zero
    // denominator must not reach the division.
    Rows->FieldByName(QStringLiteral("PRICE_DNMR"))->SetAsCurrency(d == 0 ? price : price / qint64(d));
}

// Tests the current row against a filter tried in turn as a prefix of CODE, as ":N" with a tax
// rate, and as "level:id" of a goods group. An empty filter accepts every row, an unrecognised one
// accepts none beyond the prefix matches.
bool CashRowInGroup(const TDataSet* Rows, const QString& OnlyGroup)
{
    if (OnlyGroup.isEmpty())
        return true;
    if (Rows->FieldByName(QStringLiteral("CODE"))->AsString().startsWith(OnlyGroup))
        return true;
    if (OnlyGroup.size() > 2 && OnlyGroup.at(0) == QLatin1Char(':') && OnlyGroup.at(1).toUpper() == QLatin1Char('N')) {
        bool ok = false;
        const int rate = OnlyGroup.mid(2).trimmed().toInt(&ok);
        // ":N10" selects rows with NDS 10. Text that is not a number counts as rate 0 and so
        // selects rows whose NDS is zero or null.
        return cashTotals::intField(Rows, "NDS") == (ok ? rate : 0);
    }
    static const QRegularExpression group(QStringLiteral("^(\\d+):(\\d+)$"));
    if (const QRegularExpressionMatch m = group.match(OnlyGroup); m.hasMatch()) {
        // The first number picks the field and the second its value: "3:15" needs goods_group_3 to
        // equal 15. FindField is used because the dataset may lack that level, and then the row
        // does not match.
        const TField* f = Rows->FindField(QStringLiteral("goods_group_") + m.captured(1));
        return f && !f->IsNull() && f->AsLargeInt() == m.captured(2).toLongLong();
    }
    return false;
}

// Returns zero sums for a closed dataset. An exception does not leave the function: its text goes
// into Error, and the sums hold what was added before it, so check Error before relying on them.
TCashSums CashSumsOf(const TDataSet* Rows, const QString& OnlyGroup)
{
    TCashSums s;
    if (!Rows->Active())
        return s;
    try {
        for (int row = 0; row < Rows->RowCount(); ++row) {
            TDataSet::TRowScope scope(Rows, row);
            if (!scope.Valid() || !CashRowInGroup(Rows, OnlyGroup))
                continue;
            const TRational q = cashTotals::rational(Rows, "QUANTITY", "QUANTITY_DNMR");
            const Currency price = cashTotals::money(Rows, "PRICE");
            s.Total += cashTotals::rowSum(price, q);
            // Signed like DISCOUNTPERCENT: two packages at 90 with a PRICE_OUT of 100 add -20.
            s.Discount += cashTotals::rowSum(price - cashTotals::money(Rows, "PRICE_OUT"), q);
        }
    } catch (...) {
        s.Error = CurrentExceptionMessage();
    }
    return s;
}

QString CashTotalText(Currency Total)
{
    // The third section of the format is a space, so a zero total shows as blank instead of 0.00.
    return cashTotals::moneyText(QStringLiteral(",0.00;; ;"), Total);
}

// Nothing is shown until a payment is entered. Paid 500.00 against 320.50 gives 179.50.
QString CashChangeText(Currency Paid, Currency Total)
{
    if (Paid == Currency())
        return QString();
    try {
        return cashTotals::moneyText(QStringLiteral(",0.00;; ;"), Paid - Total);
    } catch (...) {
        // An overflow of the difference: the change cannot be computed.
        return QStringLiteral("???");
    }
}

// AdvPercent is in percent: a total of 200.00 with 5 gives 210.00. This format has no section for
// zero, so zero is printed as 0.00.
QString CashAdvTotalText(Currency Total, double AdvPercent)
{
    return cashTotals::moneyText(QStringLiteral(",0.00"),
                                 Currency::fromDouble(Total.toDouble() * (1 + AdvPercent / 100)));
}

// NacenkaWithSummary is used only when Nacenka is zero. The separate "ЖВ" percentage appears only
// when it is nonzero and differs from Nacenka, and a nonzero discount sum closes the text.
QString CashMarkupText(double Nacenka, double NacenkaIsLiveneed, double NacenkaWithSummary, Currency DiscountSum)
{
    QString out;
    if (Nacenka == 0) {
        if (NacenkaWithSummary != 0)
            out = FormatFloat(QStringLiteral(",0.00: "), NacenkaWithSummary);
    } else {
        out = FormatFloat(QStringLiteral("#.##%: "), Nacenka);
        if (NacenkaIsLiveneed != Nacenka && NacenkaIsLiveneed != 0) {
            if (!out.isEmpty())
                out += QStringLiteral(", ");
            out += QStringLiteral("ЖВ ") + FormatFloat(QStringLiteral("#.##%: "), NacenkaIsLiveneed);
        }
    }
    if (DiscountSum != Currency())
        out += cashTotals::moneyText(QStringLiteral(",0.00"), DiscountSum);
    return out;
}

// Empty unless ClientId is a nonzero number and the sum is nonzero.
QString CashClientSummaryText(Currency AgentCashSummary, const QString& ClientId)
{
    bool ok = false;
    const qint64 id = ClientId.trimmed().toLongLong(&ok);
    if (!ok || id == 0 || AgentCashSummary == Currency())
        return QString();
    return cashTotals::moneyText(QStringLiteral(" ,0.00;; ;"), AgentCashSummary) + QLatin1Char(' ');
}

// The result may be negative when the check holds more than the stock: 2 less 3 gives -1.
TRational CashFutureBalance(const TRational& Balance, const TRational& InCheck)
{
    return Balance - InCheck;
}

TCashRowBalances::TCashRowBalances(TFbTransaction* Read) : FQuery(std::make_unique<TFbQuery>(Read))
{
    // The text is set once and Refresh changes only the parameters. The left join on 1=1 keeps the
    // goods balance when the second procedure returns no row; the card columns are then null and
    // read as zero.
    FQuery->setSQL(QStringLiteral("select a.balance,a.balance_dnmr,b.balance as balance_card,b.balance_dnmr as balance_card_dnmr\n"
                                  "from get_balances1(:ID_GOODS,:ID_STORAGE,null,1) a\n"
                                  "left join get_balances(:ID,null,1) b on 1=1"));
}

TCashRowBalances::~TCashRowBalances() = default;

// Refreshes the balances of the current row and returns whether a field changed. A row being
// edited is posted first and is in edit mode again on return, an inserted one too; a row that was
// not being edited is posted if anything was written.
bool TCashRowBalances::Refresh(TDataSet* Rows, const TCashCheck& Check, qint64 Storage)
{
    const bool editing = Rows->State() == dsEdit || Rows->State() == dsInsert;
    if (editing)
        Rows->Post();
    const qint64 id = cashTotals::large(Rows, "ID"), idGoods = cashTotals::large(Rows, "ID_GOODS");
    TFbQuery& q = *FQuery;
    // A row without an ID passes null instead of 0 to the card balance.
    q.setParam(QStringLiteral("ID"), id == 0 ? QVariant() : QVariant(id));
    q.setParam(QStringLiteral("ID_GOODS"), idGoods);
    q.setParam(QStringLiteral("ID_STORAGE"), Storage);
    q.execute();
    TRational goods, card;
    if (!q.eof()) {
        goods = TRational(q.value(0).toLongLong(), q.value(1).toInt());
        card = TRational(q.value(2).toLongLong(), q.value(3).toInt());
    }
    q.close();
    bool changed = false;
    changed |= cashTotals::setField(Rows, "BALANCE", goods.Numerator);
    changed |= cashTotals::setField(Rows, "BALANCE_DNMR", goods.Denominator);
    changed |= cashTotals::setField(Rows, "BALANCE_CARD", card.Numerator);
    changed |= cashTotals::setField(Rows, "BALANCE_CARD_DNMR", card.Denominator);
    changed |= cashTotals::setField(Rows, "BALANCE_STRING", goods.AsVariantString());
    changed |= cashTotals::setField(Rows, "BALANCE_CARD_STRING", card.AsVariantString());
    // The check's quantity is taken by goods for the goods balance and by ID for the card balance,
    // so rows sharing the goods count together in the first.
    const TRational futureGoods = CashFutureBalance(goods, Check.GetQuantityByIDGoods(idGoods));
    const TRational futureCard = CashFutureBalance(card, Check.GetQuantityByID(id));
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE", futureGoods.Numerator);
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE_DNMR", cashTotals::dnmrValue(futureGoods.Denominator));
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE_CARD", futureCard.Numerator);
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE_CARD_DNMR", cashTotals::dnmrValue(futureCard.Denominator));
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE_STRING", futureGoods.AsVariantString());
    changed |= cashTotals::setField(Rows, "BALANCE_FUTURE_CARD_STRING", futureCard.AsVariantString());
    // The state is read again because setField may have opened the row. Without the closing Edit,
    // a caller that was editing would find the row closed when no balance had changed.
    const bool nowEditing = Rows->State() == dsEdit || Rows->State() == dsInsert;
    if (!editing && nowEditing)
        Rows->Post();
    else if (editing && !nowEditing)
        Rows->Edit();
    return changed;
}
