/*
 * Lets the cash desk search for goods batches through a form it never sees directly. The picker
 * holds one form for its whole life: the search calls hand it the criteria, the Has calls and
 * Execute ask it for results, and Rows copies its dataset into plain structs that stay valid after
 * the form is gone.
 */
#include "journals/CashBatchPickers.h"

#include "journals/GetNNKolUnit.h"

#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

class TCashBatchPicker final : public ICashBatchPicker
{
public:
    TCashBatchPicker(TDM& Dm, qint64 ThID, qint64 ThSTORAGE) : FForm(std::make_unique<TGetNNKolForm>(Dm))
    {
        FForm->ThID = ThID;
        FForm->ThSTORAGE = ThSTORAGE;
    }
    void Search(TCodeTypeEnum Kind, const QString& Value) override
    {
        FForm->SetCodeType(Kind);
        FForm->SetCode(Value);
    }
    // A partial value goes to a separate setter of the form, so the form and not this class
    // decides what counts as a match.
    void SearchPrice(const Currency& Value, bool Partial) override
    {
        if (Partial)
            FForm->SetPricePartial(Value);
        else
            FForm->SetPrice(Value);
    }
    bool HasRecords() override { return FForm->HasRecords(); }
    bool HasMultiRecords() override { return FForm->HasMultiRecords(); }
    bool HasDivNum() override { return FForm->HasDivNum(); }
    bool Execute() override { return ShowModal(FForm.get()) == QDialog::Accepted; }
    // Returns each row of the form's dataset, not just the current one. A missing or closed
    // dataset gives an empty list.
    QList<TCashBatchRow> Rows() override
    {
        QList<TCashBatchRow> rows;
        TClientDataSet* ds = FForm->TaThis;
        if (!ds || !ds->Active())
            return rows;
        auto field = [ds](const char* f) { return ds->FindField(QLatin1String(f)); };
        // A missing field and a null both become 0, so a caller can't tell them from a stored 0.
        auto id = [&](const char* f) {
            const TField* x = field(f);
            return x && !x->IsNull() ? x->AsLargeInt() : 0;
        };
        auto text = [&](const char* f) {
            const TField* x = field(f);
            return x ? x->AsString() : QString();
        };
        for (int row = 0; row < ds->RowCount(); ++row) {
            // The field helpers take no row number, so this scope must stay alive until the row
            // has been copied.
            const TDataSet::TRowScope scope(ds, row);
            TCashBatchRow b;
            b.ID = id("ID");
            b.ID_GOODS = id("ID_GOODS");
            b.NameGoods = text("NAME_GOODS");
            b.InfoPreqII = text("INFO_PREQ_II");
            b.InfoPreqIISup = text("INFO_PREQ_II_SUP");
            // The amount is a fraction kept in two fields: BALANCE 5 with BALANCE_DNMR 2 is 5/2,
            // that is 2.5 units.
            b.Balance = TRational(id("BALANCE"), qint32(id("BALANCE_DNMR")));
            if (const TField* price = field("PRICE_OUT"))
                b.PriceOut = price->AsCurrency();
            b.Quantity = TRational(id("THQUANTITY"), qint32(id("THQUANTITY_DNMR")));
            rows << b;
        }
        return rows;
    }

private:
    std::unique_ptr<TGetNNKolForm> FForm;
};

} // namespace

// Dm is dereferenced here, so it must not be null. The caller owns the picker, and the form goes
// with it.
std::unique_ptr<ICashBatchPicker> TCashBatchPickers::CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE)
{
    return std::make_unique<TCashBatchPicker>(*Dm, ThID, ThSTORAGE);
}
