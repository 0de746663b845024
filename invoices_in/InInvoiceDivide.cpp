// The goods divider applied to the rows of an incoming invoice.
#include "invoices_in/InInvoiceData.h"

#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "invoices_in/DivAmountUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

// The prices that DivideGoods treats alike. PRICE_OUT is handled apart, because an empty one may
// be filled with a default price.
const char* const dividedPrices[] = {"PRICE", "PRICE_FIRST", "PRICE_REGISTRY"};

// Prices are kept to four decimals: 10 / 3 is stored as 3.3333.
double r4(double Value)
{
    return kmRoundTo(Value, -4, rpDefault);
}

TField* rowField(TClientDataSet* Rows, const char* Name)
{
    return Rows->FieldByName(QString::fromLatin1(Name));
}

// The quantity is a fraction held in two fields: QUANTITY 5 with QUANTITY_DNMR 2 means 2.5.
TRational rowQuantity(TClientDataSet* Rows)
{
    return TRational(rowField(Rows, "QUANTITY")->AsLargeInt(), qint32(rowField(Rows, "QUANTITY_DNMR")->AsInteger()));
}

// Both parts are written together, since changing one alone would alter the amount.
void setRowQuantity(TClientDataSet* Rows, TRational Value)
{
    Value.Normalize();
    rowField(Rows, "QUANTITY")->SetValue(Value.NumeratorAsVariant());
    rowField(Rows, "QUANTITY_DNMR")->SetValue(Value.DenominatorAsVariant());
}

} // namespace

// Looks up a rule for each row and applies it in place; rows without a rule are neither edited nor
// counted. The cursor ends on the first row, not where it was before the call.
int TInInvoiceData::DivideGoods(qint64 IdOrgs)
{
    TClientDataSet* rows = FTaThis;
    int count = 0;
    rows->DisableControls();
    try {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const TGoodsDivideRule rule = FindGoodsDivide(rowField(rows, "ID_GOODS")->AsLargeInt(),
                                                          rowField(rows, "ID_PRODUCERS")->AsLargeInt(), IdOrgs, DB());
            if (rule.ID == 0)
                continue;
            ++count;
            rows->Edit();
            // All prices are read before the goods and quantity are written, so the division uses
            // the former prices even if those writes touch the price fields.
            const double priceOut = rowField(rows, "PRICE_OUT")->AsFloat();
            double noted[3];
            for (int i = 0; i < 3; ++i)
                noted[i] = rowField(rows, dividedPrices[i])->AsFloat();
            if (rule.ID_GOODS_TO != 0 && rule.ID_GOODS_TO != rowField(rows, "ID_GOODS")->AsLargeInt())
                rowField(rows, "ID_GOODS")->SetValue(rule.ID_GOODS_TO);
            // A rule without a positive multiple changes no quantity and no price.
            const int multiple = rule.QntMultiple > 0 ? rule.QntMultiple : 1;
            // Multiplying the numerator is enough, as the denominator stays: 3/2 with a multiple
            // of 10 becomes 30/2, which is 15.
            const qint64 quantity = rowField(rows, "QUANTITY")->AsLargeInt();
            if (quantity != 0)
                rowField(rows, "QUANTITY")->SetValue(quantity * multiple);
            // A zero price means none was given and is left alone.
            for (int i = 0; i < 3; ++i)
                if (noted[i] != 0)
                    rowField(rows, dividedPrices[i])->SetValue(r4(noted[i] / multiple));
            // Three cases: a former selling price is divided, so 100 with a multiple of 10 gives
            // 10; one that was zero and still is gets the default pricing; one that was zero but
            // has been filled since the goods changed is kept.
            if (priceOut != 0)
                rowField(rows, "PRICE_OUT")->SetValue(r4(priceOut / multiple));
            else if (rowField(rows, "PRICE_OUT")->AsFloat() == 0)
                CheckCenaInPrihod();
            rowField(rows, "ID_GOODS_DIVIDE")->SetValue(rule.ID);
            rows->Post();
        }
    } catch (...) {
        // Rows already divided stay divided. The row in edit is posted as it stands, so the
        // dataset is out of edit state before the cursor moves.
        if (rows->State() == dsEdit || rows->State() == dsInsert)
            rows->Post();
        rows->First();
        rows->EnableControls();
        throw;
    }
    rows->First();
    rows->EnableControls();
    return count;
}

// Works on the current row, which must exist. With Factor 10, Action 0 turns quantity 2 at price
// 150 into 20 at 15, and Action 1 turns that back.
void TInInvoiceData::DivideAmountRow(int Action, int Factor, qint64 Goods)
{
    TClientDataSet* rows = FTaThis;
    // Factor 0 counts as 1, which keeps both divisions below defined.
    if (Factor == 0)
        Factor = 1;
    rows->Edit();
    try {
        if (Goods != 0 && Goods != rowField(rows, "ID_GOODS")->AsLargeInt())
            rowField(rows, "ID_GOODS")->SetValue(Goods);
        const bool multiply = Action == 0;
        if (rowField(rows, "QUANTITY")->AsLargeInt() != 0) {
            // Fraction arithmetic keeps the quantity exact: 1 divided by 3 stays 1/3, whereas
            // prices are rounded to four decimals.
            const TRational f(qint64(Factor), 1);
            setRowQuantity(rows, multiply ? rowQuantity(rows) * f : rowQuantity(rows) / f);
        }
        for (const char* name : {"PRICE", "PRICE_OUT", "PRICE_FIRST", "PRICE_REGISTRY"}) {
            const double value = rowField(rows, name)->AsFloat();
            if (value != 0)
                rowField(rows, name)->SetValue(r4(multiply ? value / Factor : value * Factor));
        }
    } catch (...) {
        rows->Post();
        throw;
    }
    rows->Post();
}
