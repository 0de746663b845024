/*
 * Splits a check between two ways of payment and answers which rows share a basis. The division
 * first sums the rows into a work list, then decides on that list alone how much of each row
 * moves, and only afterwards writes the result back, finding the rows by IDPRIMARY. Amounts are
 * compared as rounded Currency values while quantities stay exact fractions, so a part of a unit
 * can cover the last remainder. The other functions only read: they collect the distinct bases of
 * the rows, look up whether a client mode ignores them, and add up group sums.
 */
#include "cash/CashDivide.h"

#include "cash/CashCheck.h"
#include "cash/CashPayTypes.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmCursorUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QSet>
#include <algorithm>
#include <vector>

namespace cashDivide {
namespace {

// One check row in the division: the feature that stays and the feature that moves.
struct TDivideWork
{
    // The key for finding the row again in step 6, since sorting the work list and appending
    // copies lose the original positions.
    qint64 ID = 0;   // the row's IDPRIMARY
    Currency price;
    // quantity and Quantity1 together stay equal to the row's original quantity: whatever one step
    // adds to Quantity1 it takes from quantity.
    TRational quantity;
    TRational Quantity1{0, 1};
};

// A null field reads as 0, so an empty denominator arrives as 0 and has to be replaced by 1 before
// any arithmetic.
qint64 large(const TDataSet* ds, const QString& name)
{
    const TField* f = ds->FieldByName(name);
    return f->IsNull() ? 0 : f->AsLargeInt();
}

// Keeps a zero or negative denominator out of divisions and out of the stored fields by treating
// it as 1.
qint32 den(const TRational& q)
{
    return q.Denominator > 1 ? q.Denominator : 1;
}

// Quantity x price, exact to the ten-thousandth (half away from zero).
Currency valueOf(const TRational& q, Currency price)
{
    // The product of a 64-bit price and a numerator may exceed 64 bits, hence the 128-bit
    // intermediate. Example: 2/3 of 10.00 is 200000 / 3 = 66666 with remainder 2; twice 2 is at
    // least 3, so the result is 66667, that is 6.6667.
    const __int128 num = __int128(price.raw()) * q.Numerator;
    const qint32 d = den(q);
    __int128 r = num / d;
    const __int128 rem = num % d;
    if (rem * 2 >= d)
        ++r;
    else if (rem * 2 <= -d)
        --r;
    // Checked after rounding and before the cast, which would otherwise silently cut the value to
    // 64 bits.
    if (r > INT64_MAX || r < INT64_MIN)
        throw EIntOverflow();
    return Currency::fromRaw(qint64(r));
}

void setQuantity(TDataSet* ds, const QString& num, const QString& dnmr, const TRational& q)
{
    ds->FieldByName(num)->SetAsLargeInt(q.Numerator);
    ds->FieldByName(dnmr)->SetAsInteger(den(q));
}

// Gives a null variant for id 0 without asking the database, and also when the query yields null,
// so the code field can be set from the result directly.
QVariant reasonCode(TDM& Dm, qint64 id)
{
    if (id == 0)
        return QVariant();
    const QVariant code = Dm.QueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {id});
    return code.isNull() ? QVariant() : code;
}

// Restores the switches of the division on every way out.
class TDivideScope
{
public:
    explicit TDivideScope(TCashCheck& Check) : FCheck(Check)
    {
        // With these switched off, the edits and posts of the division do not set off the check's
        // own quantity and before-post handling, nor redraw controls for each row. The destructor
        // undoes them in reverse order, also when an exception leaves the division.
        FCheck.DisableChangeKol();
        FCheck.DisableBeforePost();
        FCheck.TaThis()->DisableControls();
    }
    ~TDivideScope()
    {
        FCheck.TaThis()->EnableControls();
        FCheck.EnableBeforePost();
        FCheck.EnableChangeKol();
    }
    TDivideScope(const TDivideScope&) = delete;
    TDivideScope& operator=(const TDivideScope&) = delete;

private:
    TCashCheck& FCheck;
    TWaitCursor FCursor;
};

// Calling Edit only outside dsEdit and dsInsert lets step 6 start from either state.
void editRow(TDataSet* rows)
{
    if (rows->State() != dsEdit && rows->State() != dsInsert)
        rows->Edit();
}

} // namespace
} // namespace cashDivide

TRational CashDivideFraction(Currency Rest, Currency Price, qint32 MaxDenominator)
{
    // Both amounts carry the same scale, so the raw integers divide directly. Example: 20.00 over
    // 100.00 is 200000 / 1000000, reduced by 200000 to 1/5.
    qint64 a = Rest.raw(), b = Price.raw();
    if (a <= 0 || b <= 0 || MaxDenominator < 1)
        throw ERangeError();
    const qint64 g = RationalGCD(a, b);
    a /= g;
    b /= g;
    if (b <= MaxDenominator)
        return {a, qint32(b)};
    // Walk the Stern-Brocot tree towards a/b, a run of equal steps at a time, until the next
    // mediant's denominator would exceed the limit: the upper bound is then the nearest fraction
    // above a/b that fits.
    const __int128 A = a, B = b, N = MaxDenominator;
    // The bounds start at 0/1 and 1/0 and always enclose a/b. Example for 3/7 with limit 5: the
    // upper bound drops two steps to 1/2, the lower climbs two steps to 2/5, the next mediant
    // would have denominator 7, so 1/2 is returned.
    __int128 lp = 0, lq = 1, up = 1, uq = 0;
    for (;;) {
        const __int128 mp = lp + up, mq = lq + uq;
        if (mq > N)
            break;
        if (mp * B < A * mq) {
            // The lower bound climbs: k steps keep it below a/b and within the limit.
            __int128 k = (A * lq - lp * B - 1) / (up * B - A * uq);
            // While the upper bound is still 1/0, steps do not enlarge the lower denominator, so
            // there is no limit to apply and dividing by uq would be a division by zero.
            if (uq > 0)
                k = std::min(k, (N - lq) / uq);
            k = std::max<__int128>(k, 1);
            lp += k * up;
            lq += k * uq;
        } else {
            // The mediant is never equal to a/b here: b is beyond the limit.
            __int128 k = (up * B - A * uq - 1) / (A * lq - lp * B);
            // lq starts at 1 and only grows, so this division needs no check like the one for uq.
            k = std::min(k, (N - uq) / lq);
            k = std::max<__int128>(k, 1);
            up += k * lp;
            uq += k * lq;
        }
    }
    // 1/0 is not a number, and the numerator must fit 64 bits; the denominator already fits
    // because the loop never passes MaxDenominator.
    if (uq == 0 || up > INT64_MAX)
        throw ERangeError();
    return {qint64(up), qint32(uq)};
}

// Rows and quantities are chosen in memory first; the dataset is changed in step 6. If Summary is
// at least the total, nothing moves, but the row bases and prepayments are still cleared and the
// division is still flagged.
void DivideCashWithSummary(TDM& Dm, TCashCheck& Check, Currency Summary, qint64 DivideID_DOC_REASONS, qint64 PID_Payment)
{
    TClientDataSet* rows = Check.TaThis();
    const QString fId = QStringLiteral("IDPRIMARY");
    const QString fReason = QStringLiteral("ID_DOC_REASONS"), fCode = QStringLiteral("CODE_DOC_REASONS");
    const QString fPayment = QStringLiteral("ID_PAYMENT");
    cashDivide::TDivideScope scope(Check);
    // A blank appended row is dropped; a row being edited is posted first.
    if (rows->State() == dsInsert && rows->FieldByName(QStringLiteral("ID_GOODS"))->IsNull())
        rows->Cancel();
    else if (rows->State() == dsEdit || rows->State() == dsInsert)
        rows->Post();

    // Steps 1-2: the work rows, the total; every row basis and prepayment cleared.
    std::vector<cashDivide::TDivideWork> work;
    Currency total;
    rows->First();
    while (!rows->Eof()) {
        cashDivide::TDivideWork w;
        w.ID = cashDivide::large(rows, fId);
        w.price = rows->FieldByName(QStringLiteral("PRICE"))->IsNull() ? Currency()
                                                                        : rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency();
        w.quantity = TRational(cashDivide::large(rows, QStringLiteral("QUANTITY")),
                               qint32(cashDivide::large(rows, QStringLiteral("QUANTITY_DNMR"))));
        if (w.quantity.Denominator == 0)
            w.quantity.Denominator = 1;
        // Uses the same rounding as the comparisons below, so moving a whole row takes off exactly
        // what it added here.
        total += cashDivide::valueOf(w.quantity, w.price);
        work.push_back(w);
        if (!rows->FieldByName(fReason)->IsNull() || !rows->FieldByName(fPayment)->IsNull()) {
            rows->Edit();
            rows->FieldByName(fReason)->Clear();
            rows->FieldByName(fCode)->Clear();
            rows->FieldByName(fPayment)->Clear();
            rows->Post();
        }
        rows->Next();
    }

    // Step 3-4: from the most expensive row back, whole rows and whole units.
    Currency rest = total - Summary;
    // Ascending by price, so one list serves both passes: backwards for the expensive rows,
    // forwards for the cheap ones. Rows of equal price keep their check order, and the backward
    // pass therefore takes the later one first.
    std::stable_sort(work.begin(), work.end(), [](const cashDivide::TDivideWork& x, const cashDivide::TDivideWork& y) {
        return x.price < y.price;
    });
    // Example: 3 units at 100 and 1 unit at 30 make 330; with Summary 180 the rest is 150. One
    // unit at 100 moves, leaving 50, then the whole row at 30, leaving 20 for step 5.
    for (auto it = work.rbegin(); it != work.rend() && rest > Currency(); ++it) {
        const Currency value = cashDivide::valueOf(it->quantity, it->price);
        // A row worth zero also passes this test, so it moves whole if the walk reaches it while
        // something is still left to cover.
        if (rest >= value) {
            it->Quantity1 = it->quantity;
            it->quantity = TRational(0, 1);
            rest -= value;
        } else if (it->quantity > TRational(1) && it->price > Currency()) {
            // Rounds down, so the units taken never exceed the rest. When the rest is below one
            // unit's price, n is 0 and the row stays as it is.
            const qint64 n = rest.raw() / it->price.raw();
            it->Quantity1 = TRational(n, 1);
            it->quantity = it->quantity - TRational(n, 1);
            rest -= it->price * n;
        }
    }
    // Step 5: from the cheapest row forward, the rest of a row or a fraction of a unit.
    for (auto it = work.begin(); it != work.end() && rest > Currency(); ++it) {
        // Rows moved whole in the first pass have nothing left to give.
        if (it->quantity.Numerator == 0)
            continue;
        const Currency value = cashDivide::valueOf(it->quantity, it->price);
        if (rest >= value) {
            // Adds to Quantity1 instead of replacing it, because the first pass may already have
            // moved whole units of this row.
            it->Quantity1 = it->Quantity1 + it->quantity;
            it->quantity = TRational(0, 1);
            rest -= value;
        } else {
            // The moved and the staying part must both keep a 32-bit denominator.
            const qint32 limit = std::max<qint32>(
                1, INT32_MAX / std::max(cashDivide::den(it->quantity), cashDivide::den(it->Quantity1)));
            // Continuing the example: 20 over 100 gives 1/5, so 6/5 units at 100 move and 9/5
            // stay, worth exactly 180. When the fraction has to be approximated it is not below
            // the quotient, so the moved part still covers the rest.
            const TRational f = CashDivideFraction(rest, it->price, limit);
            it->Quantity1 = it->Quantity1 + f;
            it->quantity = it->quantity - f;
            // Set to zero rather than reduced by the value of f, which may differ slightly from
            // the rest; this ends the pass.
            rest = Currency();
        }
    }

    // Step 6: the work applied to the rows.
    const QVariant divideCode = PID_Payment == 0 ? cashDivide::reasonCode(Dm, DivideID_DOC_REASONS) : QVariant();
    // The fields carried over to the copy when a row is split.
    const QStringList copied = TCashCheck::StoredFieldNames();
    for (const cashDivide::TDivideWork& w : work) {
        if (w.Quantity1.Numerator == 0)
            continue;
        if (!rows->Locate(fId, w.ID))
            continue;
        cashDivide::editRow(rows);
        // A prepayment does not split the row: QUANTITY stays whole and the covered part is
        // recorded beside it in DIVIDE_QUANTITY.
        if (PID_Payment != 0) {
            rows->FieldByName(fPayment)->SetAsLargeInt(PID_Payment);
            cashDivide::setQuantity(rows, QStringLiteral("DIVIDE_QUANTITY"), QStringLiteral("DIVIDE_QUANTITY_DNMR"),
                                    w.Quantity1);
            rows->Post();
            continue;
        }
        // Nothing stays behind, so the row itself changes basis and its quantity needs no
        // rewriting.
        if (w.quantity.Numerator == 0) {
            rows->FieldByName(fReason)->SetAsLargeInt(DivideID_DOC_REASONS);
            rows->FieldByName(fCode)->SetAsVariant(divideCode);
            rows->Post();
            continue;
        }
        cashDivide::setQuantity(rows, QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR"), w.quantity);
        rows->FieldByName(fReason)->Clear();
        rows->FieldByName(fCode)->Clear();
        rows->Post();
        // The moved part: a copy that keeps the batch; the marks stay with the first row.
        QVariantList values;
        // The values are read before Append, because afterwards the current row is the new empty
        // one.
        for (const QString& name : copied)
            values << rows->FieldByName(name)->AsVariant();
        rows->Append();
        for (int i = 0; i < copied.size(); ++i)
            if (copied.at(i) != fId)
                rows->FieldByName(copied.at(i))->SetAsVariant(values.at(i));
        cashDivide::setQuantity(rows, QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR"), w.Quantity1);
        rows->FieldByName(fReason)->SetAsLargeInt(DivideID_DOC_REASONS);
        rows->FieldByName(fCode)->SetAsVariant(divideCode);
        rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->Clear();
        rows->FieldByName(QStringLiteral("MARKS_SGTIN"))->Clear();
        rows->Post();
    }
    rows->First();
    // Reached only when all rows were written; an exception before this leaves the flag as it was.
    Check.FCurrDivideCash = true;
}

// Reads the rows without changing them and puts the cursor back where it stood. The caller owns
// the returned dataset, which is positioned on its first record.
std::unique_ptr<TClientDataSet> GetOsnovGroups(TCashCheck& Check, bool WithTaxType, bool SingleGroup)
{
    auto groups = std::make_unique<TClientDataSet>();
    groups->AddField(QStringLiteral("id_doc_reasons"), ftLargeint);
    groups->AddField(QStringLiteral("taxtype"), ftInteger);
    groups->AddIndex(QStringLiteral("IDX_GROUPS"), QStringLiteral("id_doc_reasons;taxtype"));
    groups->CreateDataSet();
    TClientDataSet* rows = Check.TaThis();
    if (!SingleGroup && rows->Active()) {
        const TBookmark current = rows->GetBookmark();
        rows->DisableControls();
        QSet<QString> seen;
        rows->First();
        while (!rows->Eof()) {
            const TField* reason = rows->FieldByName(QStringLiteral("ID_DOC_REASONS"));
            const TField* tax = rows->FieldByName(QStringLiteral("TAXTYPE"));
            const QVariant r = reason->IsNull() ? QVariant() : QVariant(reason->AsLargeInt());
            const QVariant t = !WithTaxType || tax->IsNull() ? QVariant() : QVariant(tax->AsInteger());
            // A null is written as "-", which no number yields, so a missing basis and basis 0
            // form separate groups. Example: basis 5 with tax type 1 gives "5;1", without tax
            // types "5;-".
            const QString key = (r.isValid() ? r.toString() : QStringLiteral("-")) + u';'
                                + (t.isValid() ? t.toString() : QStringLiteral("-"));
            if (!seen.contains(key)) {
                seen.insert(key);
                groups->Append();
                groups->FieldByName(QStringLiteral("id_doc_reasons"))->SetAsVariant(r);
                groups->FieldByName(QStringLiteral("taxtype"))->SetAsVariant(t);
                groups->Post();
            }
            rows->Next();
        }
        if (rows->BookmarkValid(current))
            rows->GotoBookmark(current);
        rows->EnableControls();
    }
    // Leaves at least one record, so a caller walking the groups makes one pass even for an empty
    // check.
    if (groups->RecordCount() == 0) {
        groups->Append();
        groups->Post();
    }
    groups->First();
    return groups;
}

bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const QString& ModeWord, const QString& PayTypeSuffix)
{
    QString word = ModeWord, suffix = PayTypeSuffix;
    // Without a client mode the pay type takes the place of the word: an empty word with "BN" is
    // looked up as word "BN" with no suffix. With both empty there is no setting to ask for.
    if (word.isEmpty()) {
        if (suffix.isEmpty())
            return false;
        word = suffix;
        suffix.clear();
    }
    return Shared.GetDisableFixDocReasonFor(word, suffix);
}

bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const TCashCheckInputs& Inputs)
{
    // cmNone and tcNal leave their strings empty, which the overload above treats as no mode and
    // no suffix.
    QString word;
    switch (Inputs.Mode) {
    case TClientMode::cmNone: break;
    case TClientMode::cmDiskont: word = QStringLiteral("Diskont"); break;
    case TClientMode::cmDiskont1: word = QStringLiteral("Diskont1"); break;
    case TClientMode::cmPension: word = QStringLiteral("Pension"); break;
    case TClientMode::cmVIP: word = QStringLiteral("VIP"); break;
    case TClientMode::cmInsurance: word = QStringLiteral("Insurance"); break;
    case TClientMode::cmPreq: word = QStringLiteral("Preq"); break;
    }
    QString suffix;
    switch (Inputs.PayType) {
    case TTypeClose::tcNal: break;
    case TTypeClose::tcBeznal: suffix = QStringLiteral("BN"); break;
    case TTypeClose::tcKredit: suffix = QStringLiteral("BN1"); break;
    case TTypeClose::tcSert: suffix = QStringLiteral("Sert"); break;
    }
    return GetIsDisabledFixOsn(Shared, word, suffix);
}

bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const TCashForm& Form)
{
    return GetIsDisabledFixOsn(Shared, Form.Check()->Inputs);
}

Currency GetSummGrAll(const QList<SummGr>& SummGroup, int FieldNum)
{
    Currency sum;
    // Tested before the loop, which takes any value other than 0 to mean SummNac.
    if (FieldNum != 0 && FieldNum != 1)
        return sum;
    for (const SummGr& g : SummGroup)
        sum += FieldNum == 0 ? g.Summ : g.SummNac;
    return sum;
}
