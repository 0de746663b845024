/*
 * Puts the batch selection form and the card file behind the interfaces of the outgoing invoice,
 * so that the invoice deals with plain rows and ids. A picker owns one form for its own lifetime:
 * the caller sets the search, runs Execute and then copies the result with Rows. Card files live
 * longer: FCardForms keeps one per owner window, and ShowCardFile reuses it and reloads only when
 * the storage or the counterparty filter has to change.
 */
#include "journals/OutInvoiceBatchPickers.h"

#include "journals/CardsUnit.h"
#include "journals/GetNNKolUnit.h"

#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>

namespace {

class TOutBatchPicker final : public IOutBatchPicker
{
public:
    // The document's ids are set right after the form is created, so they are in place before any
    // search setter or query reaches it.
    TOutBatchPicker(TDM& Dm, qint64 ThID, qint64 ThSTORAGE, qint64 ThORG) : FForm(std::make_unique<TGetNNKolForm>(Dm))
    {
        FForm->ThID = ThID;
        FForm->ThSTORAGE = ThSTORAGE;
        FForm->ThORG = ThORG;
    }
    void SetID_GOODS(qint64 Value) override { FForm->SetID_GOODS(Value); }
    void SetID_Cards(qint64 Value) override { FForm->SetID_Cards(Value); }
    void SetNameLike(const QString& Value) override { FForm->SetNameLike(Value); }
    void SetBarCode(const QString& Value) override { FForm->SetBarCode(Value); }
    bool HasRecords() override { return FForm->HasRecords(); }
    bool HasMultiRecords() override { return FForm->HasMultiRecords(); }
    bool HasDivNum() override { return FForm->HasDivNum(); }
    bool Execute() override { return ShowModal(FForm.get()) == QDialog::Accepted; }
    // Copies every row of the dataset without looking at the quantity; a missing or closed dataset
    // gives an empty list.
    QList<TOutBatchRow> Rows() override
    {
        QList<TOutBatchRow> rows;
        TClientDataSet* ds = FForm->TaThis;
        if (!ds || !ds->Active())
            return rows;
        // This reader and the two below return zero or an empty text for a column the dataset
        // lacks.
        auto id = [ds](const char* f) {
            const TField* field = ds->FindField(QLatin1String(f));
            return field ? field->AsLargeInt() : 0;
        };
        auto money = [ds](const char* f) {
            const TField* field = ds->FindField(QLatin1String(f));
            return field ? field->AsCurrency() : Currency();
        };
        auto text = [ds](const char* f) {
            const TField* field = ds->FindField(QLatin1String(f));
            return field ? field->AsString() : QString();
        };
        for (int row = 0; row < ds->RowCount(); ++row) {
            TDataSet::TRowScope scope(ds, row);
            TOutBatchRow b;
            b.ID = id("ID");
            b.ID_GOODS = id("ID_GOODS");
            b.ID_CARDS = id("ID_CARDS");
            // Quantities are stored as fractions in two columns: THQUANTITY 3 with THQUANTITY_DNMR
            // 10 is 3/10.
            b.Quantity = TRational(id("THQUANTITY"), qint32(id("THQUANTITY_DNMR")));
            b.Balance = TRational(id("BALANCE"), qint32(id("BALANCE_DNMR")));
            b.Nds = int(id("NDS"));
            b.NdsGoods = int(id("NDS_GOODS"));
            b.PriceOut = money("PRICE_OUT");
            b.PriceCards = money("PRICE_CARDS");
            b.PlaceCap = int(id("PLACE_CAP"));
            b.PlaceCap1 = int(id("PLACE_CAP1"));
            b.Name = text("NAME_GOODS");
            b.NameGoods = b.Name;
            b.InfoPreq = text("INFO_PREQ_II");
            b.InfoPreqII = b.InfoPreq;
            b.InfoPreqIISup = text("INFO_PREQ_II_SUP");
            // The barcode of the card wins; that of the goods is used only when the card has none.
            b.Barcode = text("BARCODE_CARDS").isEmpty() ? text("BARCODE_GOODS") : text("BARCODE_CARDS");
            rows << b;
        }
        return rows;
    }
    // Locate has to come first: SetQuantity takes no id, so the row must be current. An unknown ID
    // changes nothing.
    void ClearQuantity(qint64 ID) override
    {
        TClientDataSet* ds = FForm->TaThis;
        if (ds && ds->Active() && ds->Locate(QStringLiteral("ID"), ID))
            FForm->SetQuantity(TRational());
    }

private:
    std::unique_ptr<TGetNNKolForm> FForm;
};

} // namespace

// The forms have no parent and are deleted here. One that is already gone reads as null, which
// delete ignores. Deleting a form also ends its connection, so the lambda that captures this
// cannot run later.
TOutInvoiceBatchPickers::~TOutInvoiceBatchPickers()
{
    for (const QPointer<TCardsForm>& form : std::as_const(FCardForms))
        delete form.data();
}

std::unique_ptr<IOutBatchPicker> TOutInvoiceBatchPickers::CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE, qint64 ThORG)
{
    return std::make_unique<TOutBatchPicker>(*Dm, ThID, ThSTORAGE, ThORG);
}

void TOutInvoiceBatchPickers::ShowCardFile(QObject* Owner, qint64 Storage, bool IsReturn, qint64 Org)
{
    QPointer<TCardsForm>& form = FCardForms[Owner];
    // Also true when the form was destroyed elsewhere, since the QPointer has then become null.
    const bool fresh = !form;
    if (fresh) {
        form = new TCardsForm();
        form->SetPickerMode(true);
        QObject::connect(Owner, &QObject::destroyed, form.data(), [this, Owner] {
            if (TCardsForm* f = FCardForms.take(Owner))
                f->deleteLater();
        });
    }
    // A return lists the batches of its counterparty only; another document frees that filter.
    TkmRefElement* first = GetElement(form->EditOrgFirst, false);
    const qint64 firstOrg = first ? first->IDInt() : 0;
    // A disabled field means the last document shown was a return. After a return for counterparty
    // 7, an ordinary invoice therefore reloads without that filter.
    const bool orgChanged = IsReturn ? firstOrg != Org : !form->EditOrgFirst->isEnabled();
    if (fresh || !form->IsOpened() || form->GetIDStorage() != Storage || orgChanged) {
        form->SetIDStorage(Storage);
        form->EditStorage->setEnabled(false);
        // Must stay ahead of the setEnabled call below, because isEnabled still tells the previous
        // mode here. A filter the user chose in ordinary mode survives a change of storage.
        if (first && (IsReturn || !form->EditOrgFirst->isEnabled()))
            first->SetID(IsReturn && Org != 0 ? QString::number(Org) : QString());
        form->EditOrgFirst->setEnabled(!IsReturn);
        // Shown and painted before Open, so the window is already visible while the data loads.
        form->show();
        form->repaint();
        form->Open(0, 0);
    } else {
        form->show();
    }
}
