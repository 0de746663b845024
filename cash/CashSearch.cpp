/*
 * Finds goods in stock by code, ID, name, price or series and adds the chosen batches to the
 * check. Each public method builds a picker for the current storage; if it holds no records, the
 * user gets a warning, except that a search by ID may add the goods without a batch. Searches by
 * goods code and by ID first try to add a lone batch directly and open the picker dialog if that
 * is not possible; the others go straight to the dialog. Row changes go through TCashRowFill,
 * followed by the gift check and the summary. The view is optional and is tested before each use.
 */
#include "cash/CashSearch.h"

#include "cash/CashGifts.h"
#include "cash/CashRowFill.h"
#include "cash/CashRowFillFields.h"
#include "cash/CashSearchView.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "services/NoticeHook.h"

namespace {

// The Sup label is a fallback only: it is used when the caller asks for it and the batch's own
// label is empty.
QString PickerLabel(const TCashBatchRow& Row, bool UseSupLabel)
{
    return UseSupLabel && Row.InfoPreqII.isEmpty() ? Row.InfoPreqIISup : Row.InfoPreqII;
}

void SearchWarning(const QString& Text)
{
    ShowNotice(Text, QStringLiteral(" "), 5, nkWarning);
}

} // namespace

TCashSearch::TCashSearch(TDM& Dm, TCashRowFill& Fill, TCashGifts& Gifts, ICashSearchView* View)
    : FDM(Dm), FFill(Fill), FGifts(Gifts), FView(View)
{
}

// Null stands for both no registered picker provider and no records found, so callers treat the
// two alike.
std::unique_ptr<ICashBatchPicker> TCashSearch::Search(TCodeTypeEnum Kind, const QString& Value)
{
    ICashBatchPickers* pickers = Registered<ICashBatchPickers>();
    if (!pickers)
        return nullptr;
    std::unique_ptr<ICashBatchPicker> picker = pickers->CreatePicker(&FDM, 0, FFill.Storage());
    picker->Search(Kind, Value);
    if (!picker->HasRecords())
        return nullptr;
    return picker;
}

// The gift check comes first, so the summary is shown with its result already in place.
void TCashSearch::RowAdded()
{
    FGifts.CheckGifts();
    if (FView)
        FView->ShowSummary();
}

// The result tells whether the dialog is still needed: false asks the caller to open it, true
// means the attempt is finished. Requests for a dialog, several records, a batch already in the
// table and failed checks all give false, before any row is added.
bool TCashSearch::AddSingle(ICashBatchPicker& Picker, bool DialogForOneVariant, bool UseSupLabel)
{
    if (DialogForOneVariant || Picker.HasMultiRecords())
        return false;
    const QList<TCashBatchRow> rows = Picker.Rows();
    if (rows.isEmpty())
        return false;
    const TCashBatchRow& batch = rows.first();
    if (FFill.IDISInTable(batch.ID) || !FFill.CheckDoubleCard(false, batch.ID_GOODS, batch.ID) ||
        !FFill.CheckInfoPreq(PickerLabel(batch, UseSupLabel), batch.NameGoods, false))
        return false;
    // A refused AddRow still returns true, so the dialog does not open after it.
    if (!FFill.AddRow(batch.ID, batch.ID_GOODS, TRational(1)))
        return true;
    RowAdded();
    if (FView)
        FView->SelectColumn(QString::fromLatin1(CashRowFields::QUANTITY_STRING));
    return true;
}

// Adds each batch that was given a quantity and passes the checks; a failed batch is skipped and
// the rest go on. With quantities 2, 0 and 1 and both rows added, GiftsPerBatch checks gifts
// twice, otherwise once after the loop.
void TCashSearch::PickerDialog(ICashBatchPicker& Picker, bool GiftsPerBatch, bool UseSupLabel)
{
    // The forms are updated after the dialog closes even if it was cancelled, so this must stay
    // ahead of the early return.
    const bool accepted = Picker.Execute();
    if (FView)
        FView->UpdateVisibleForms();
    if (!accepted)
        return;
    for (const TCashBatchRow& batch : Picker.Rows()) {
        if (batch.Quantity.Numerator == 0)
            continue;
        if (!FFill.CheckDoubleCard(true, batch.ID_GOODS, batch.ID) ||
            !FFill.CheckInfoPreq(PickerLabel(batch, UseSupLabel), batch.NameGoods, true))
            continue;
        if (FFill.AddRow(batch.ID, batch.ID_GOODS, batch.Quantity) && GiftsPerBatch)
            FGifts.CheckGifts();
    }
    if (!GiftsPerBatch)
        FGifts.CheckGifts();
    if (FView)
        FView->ShowSummary();
}

void TCashSearch::SetCodeGoods(const QString& Value, bool DialogForOneVariant)
{
    const auto picker = Search(TCodeTypeEnum::ctCodeGoods, Value);
    if (!picker) {
        SearchWarning(QStringLiteral("Нет в наличии товара с симв. кодами, похожими на : ") + Value);
        return;
    }
    if (!AddSingle(*picker, DialogForOneVariant, false))
        PickerDialog(*picker, false, false);
}

void TCashSearch::SetIDGOODS(qint64 Value, bool DialogForOneVariant)
{
    if (Value == 0)
        return;
    const QVariantList goods = FDM.Queries().QueryValues(QStringLiteral("select id,code from goods where id = :ID"),
                                                         {QStringLiteral("ID")}, {Value});
    if (goods.isEmpty()) {
        SearchWarning(QStringLiteral("Нет в справочнике товаров такого кода: ") + QString::number(Value));
        return;
    }
    const QString code = goods.value(1).toString();
    const auto picker = Search(TCodeTypeEnum::ctID_GOODS, QString::number(Value));
    if (!picker) {
        const TCashRowFillSettings& s = FFill.Settings;
        // Goods without a batch may be added only if both settings allow it and the goods code is
        // in the listed groups; an empty list permits every code. The row then gets batch ID 0 and
        // quantity 1. The method returns even if AddRow refuses, without the out-of-stock warning.
        if (s.CanChooseWithoutKart && s.CanChooseWithoutKartCurrent &&
            (s.MinusGroups.isEmpty() || s.CodeInMinusGroups(code))) {
            if (FFill.AddRow(0, Value, TRational(1)))
                RowAdded();
            return;
        }
        SearchWarning(QStringLiteral("Нет в наличии такого товара: ") + QString::number(Value) + QStringLiteral(" : ") +
                      code);
        return;
    }
    if (!AddSingle(*picker, DialogForOneVariant, true))
        PickerDialog(*picker, false, true);
}

void TCashSearch::SetNameLike(const QString& Value)
{
    if (Value.isEmpty())
        return;
    if (const auto picker = Search(TCodeTypeEnum::ctNameLike, Value))
        PickerDialog(*picker, false, false);
    else
        SearchWarning(QStringLiteral("Нет в наличии товаров с похожими наименованиями!"));
}

void TCashSearch::SetMNN(const QString& Value)
{
    if (Value.isEmpty())
        return;
    if (const auto picker = Search(TCodeTypeEnum::ctMNN, Value))
        PickerDialog(*picker, false, false);
    else
        SearchWarning(QStringLiteral("Нет в наличии товаров с похожими наименованиями!"));
}

void TCashSearch::SetMNNLike(const QString& Value)
{
    if (Value.isEmpty())
        return;
    if (const auto picker = Search(TCodeTypeEnum::ctMNNLike, Value))
        PickerDialog(*picker, false, false);
    else
        SearchWarning(QStringLiteral("Нет в наличии товаров с похожими МНН!"));
}

// Builds the picker itself because a price goes through SearchPrice, not Search; resetting a
// picker without records gives the same null result.
void TCashSearch::SetPrice(const Currency& Value, bool Partial)
{
    if (Value == 0)
        return;
    ICashBatchPickers* pickers = Registered<ICashBatchPickers>();
    std::unique_ptr<ICashBatchPicker> picker = pickers ? pickers->CreatePicker(&FDM, 0, FFill.Storage()) : nullptr;
    if (picker)
        picker->SearchPrice(Value, Partial);
    if (picker && !picker->HasRecords())
        picker.reset();
    if (!picker) {
        SearchWarning(QStringLiteral("Нет в наличии товаров с такими ценами!"));
        return;
    }
    PickerDialog(*picker, false, false);
    // The quantity column is selected after the dialog whether or not it was accepted.
    if (FView)
        FView->SelectColumn(QString::fromLatin1(CashRowFields::QUANTITY_STRING));
}

void TCashSearch::SetSeria(const QString& Seria)
{
    if (Seria.isEmpty())
        return;
    if (const auto picker = Search(TCodeTypeEnum::ctSeria, Seria))
        PickerDialog(*picker, true, false);
    else
        SearchWarning(QStringLiteral("Нет в наличии товаров с такими сериями!"));
}
