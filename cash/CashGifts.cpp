/*
 * Turns what a check already holds into further rows. One path looks at the current row, adds up
 * the sales of its goods, works out how many gift units they earn and appends priced gift rows
 * linked with the rows that earned them. Another searches the goods joined to those in the check
 * and adds the batches chosen in each picker. Both work on the dataset the row filler hands out,
 * so an append here and the filler's SetRecord or SetQuantity act on the same rows.
 */
#include "cash/CashGifts.h"

#include "cash/CashRowFill.h"
#include "cash/CashRowFillFields.h"
#include "cash/CashSearchPicker.h"
#include "cash/CashSearchView.h"

#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "services/NoticeHook.h"

#include <cmath>
#include <vector>

using namespace CashRowFields;

namespace {

QString GiftUnits(double Value)
{
    // Twelve significant digits in 'g' format drop trailing zeros: 2.0 shows as 2, a half as 0.5.
    return QString::number(Value, 'g', 12) + QStringLiteral(" ед.");
}

// A gift quantity as the rows keep it: whole units when it is whole.
TRational GiftQuantity(double Value)
{
    TRational q(Value);
    return q.Normalize();
}

} // namespace

// FRows is a reference obtained from Fill, so Fill and its dataset must outlive this object.
TCashGifts::TCashGifts(TDM& Dm, TCashRowFill& Fill, ICashSearchView* View)
    : FDM(Dm), FFill(Fill), FRows(Fill.Rows()), FView(View)
{
}

void TCashGifts::CheckGifts()
{
    if (!FRows.Active() || FRows.IsEmpty())
        return;
    // A row that is itself a gift, or has already earned one, earns nothing, so a repeated call
    // for the same row offers no second gift.
    if (Int(FRows, IDPRIMARY_PARENT) != 0 || Int(FRows, IDPRIMARY_GIFT) != 0)
        return;
    const qint64 idGoods = Int(FRows, ID_GOODS);
    // Read before anything is appended: the append makes the gift row current, and the gift still
    // has to point to this row.
    const qint64 parent = Int(FRows, IDPRIMARY);
    if (idGoods == 0)
        return;
    TRational sold;
    for (int row = 0; row < FRows.RowCount(); ++row) {
        const TDataSet::TRowScope scope(&FRows, row);
        // The threshold applies to the goods as a whole: two rows of 2 and 1 units give 3. Rows
        // already linked to a gift stay out, so their quantity cannot earn twice.
        if (Int(FRows, ID_GOODS) == idGoods && Int(FRows, IDPRIMARY_PARENT) == 0 && Int(FRows, IDPRIMARY_GIFT) == 0)
            sold = sold + TRational(Int(FRows, QUANTITY), qint32(Int(FRows, QUANTITY_DNMR)));
    }
    const TGoodsGiftRec offer = FDM.Discounts().GetGoodsGifts(idGoods, FFill.Storage());
    if (offer.ID == 0)
        return;
    const double q = double(sold);
    if (q == 0 || sold < offer.QUANTITY)
        return;
    // With QUANTITY 3, QUANTITY_GIFT 2 and 7 units sold, a multiple offer gives trunc(7 / 3) * 2 =
    // 4 and a plain one 2. With QUANTITY_GIFT 0 the multiple offer gives as many as were sold, 7,
    // and the plain one 1. The lower bound of 1.0 keeps a zero threshold out of the division.
    double n = 0;
    const double gifts = double(offer.QUANTITY_GIFT);
    if (offer.MULTIPLE_QNT)
        n = gifts != 0 ? std::trunc(q / std::max(double(offer.QUANTITY), 1.0)) * gifts : q;
    else
        n = gifts != 0 ? gifts : 1;
    if (n == 0 || AskConfirm(QStringLiteral("Для данного товара действует подарочная акция, выбрать в чек подарок?")) != 1)
        return;
    const QString name = FDM.Queries()
                             .QueryValue(QStringLiteral("select name from goods where id = :id"),
                                         {QStringLiteral("id")}, {offer.ID_GOODS_GIFT})
                             .toString();
    ICashBatchPickers* pickers = Registered<ICashBatchPickers>();
    const std::unique_ptr<ICashBatchPicker> picker =
        pickers ? pickers->CreatePicker(&FDM, 0, FFill.Storage()) : nullptr;
    if (picker)
        picker->Search(TCodeTypeEnum::ctID_GOODS, QString::number(offer.ID_GOODS_GIFT));
    if (!picker || !picker->HasRecords()) {
        ShowNotice(QStringLiteral("Нет в наличии такого товара: ") + name, QStringLiteral("Подарки закончились!"), 5,
                   nkWarning);
        return;
    }
    // The gift row must be posted before its IDPRIMARY is read and written into the earning rows
    // as IDPRIMARY_GIFT. When several batches are added, those rows stay linked to the first gift
    // row, because later calls find IDPRIMARY_GIFT already set.
    auto addGift = [&](const TCashBatchRow& batch, double v) {
        FRows.Append();
        Set(FRows, ID_GOODS, offer.ID_GOODS_GIFT);
        Set(FRows, ID, batch.ID);
        Set(FRows, IDPRIMARY_PARENT, parent);
        Set(FRows, ID_GOODS_GIFTS, offer.ID);
        if (!FFill.SetRecord())
            return;
        FFill.SetQuantity(GiftQuantity(v));
        if (FRows.State() != dsEdit && FRows.State() != dsInsert)
            FRows.Edit();
        // PERCENT is the share of PRICE_OUT to be paid, not a discount: 10 with a PRICE_OUT of
        // 150.00 gives 15.00. Zero selects the fixed PRICE.
        const Currency price = offer.PERCENT == 0
                                   ? offer.PRICE
                                   : kmRoundTo(Val(FRows, PRICE_OUT).value<Currency>() *
                                                   Currency::fromDouble(offer.PERCENT / 100.0),
                                               -2);
        Set(FRows, PRICE, QVariant::fromValue(price));
        FRows.Post();
        const qint64 gift = Int(FRows, IDPRIMARY);
        const TBookmark giftRow = FRows.GetBookmark();
        for (int row = 0; row < FRows.RowCount(); ++row) {
            FRows.GotoRow(row);
            if (Int(FRows, ID_GOODS) == idGoods && Int(FRows, IDPRIMARY_PARENT) == 0 &&
                Int(FRows, IDPRIMARY_GIFT) == 0) {
                FRows.Edit();
                Set(FRows, IDPRIMARY_GIFT, gift);
                FRows.Post();
            }
        }
        // The linking loop moved the cursor, so the gift row is made current again.
        FRows.GotoBookmark(giftRow);
    };
    const QList<TCashBatchRow> rows = picker->Rows();
    // A single batch needs no dialog unless HasDivNum says otherwise. rows.first() relies on the
    // HasRecords test above.
    if (!picker->HasMultiRecords() && !picker->HasDivNum()) {
        const TCashBatchRow& batch = rows.first();
        if (!FFill.CheckInfoPreq(batch.InfoPreqII, batch.NameGoods, false))
            return;
        const double balance = double(batch.Balance);
        // With n = 4 and a balance of 3, v is 3 and the shortage text is shown; a negative balance
        // counts as 0.
        const double v = balance > n ? n : std::max(0.0, balance);
        if (v <= 0) {
            ShowNotice(QStringLiteral("Не удалось выбрать подарок, нет в наличии"), QStringLiteral("Подарок!"), 5,
                       nkWarning);
            return;
        }
        addGift(batch, v);
        if (n - v > 0)
            ShowNotice(name + QStringLiteral(", ") + GiftUnits(v) + QStringLiteral("\nНедостаточное количество в наличии"),
                       QStringLiteral("Добавлен подарок"), 5, nkWarning);
        else
            ShowNotice(name + QStringLiteral(", ") + GiftUnits(v), QStringLiteral("Добавлен подарок"), 5,
                       nkInformation);
        return;
    }
    if (!picker->Execute())
        return;
    if (FView)
        FView->UpdateVisibleForms();
    // The rows are read again because Execute lets the user set the quantities. With n = 4 and two
    // batches chosen at 3 each, both in stock, the first gives 3 and the second the remaining 1.
    for (const TCashBatchRow& batch : picker->Rows()) {
        if (n <= 0)
            break;
        if (batch.Quantity.Numerator == 0)
            continue;
        const double c = std::min(double(batch.Quantity), std::max(0.0, double(batch.Balance)));
        const double v = c > n ? n : std::max(0.0, c);
        if (v <= 0)
            continue;
        addGift(batch, v);
        n -= v;
        ShowNotice(name + QStringLiteral(", ") + GiftUnits(v), QStringLiteral("Добавлен подарок"), 5, nkInformation);
    }
    if (n > 0)
        ShowNotice(QStringLiteral("Недостаточное количество подарков в наличии"), QStringLiteral("Подарок!"), 5,
                   nkWarning);
}

void TCashGifts::CheckGoodsJoinCash()
{
    if (!FRows.Active() || FRows.IsEmpty()) {
        ShowNotice(QStringLiteral("Нет товаров в чеке"), QStringLiteral("Допродажи"), 5, nkWarning);
        return;
    }
    // The batch list searches the goods joined to one goods item: one picker per goods of the
    // check, in the order of the rows.
    QList<qint64> ids;
    for (int row = 0; row < FRows.RowCount(); ++row) {
        const TDataSet::TRowScope scope(&FRows, row);
        const qint64 id = Int(FRows, ID_GOODS);
        // Rows with goods 5, 7, 5 give the list 5, 7, so each goods item is searched once.
        if (id != 0 && !ids.contains(id))
            ids << id;
    }
    ICashBatchPickers* pickers = Registered<ICashBatchPickers>();
    std::vector<std::unique_ptr<ICashBatchPicker>> found;
    for (qint64 id : std::as_const(ids)) {
        std::unique_ptr<ICashBatchPicker> picker = pickers ? pickers->CreatePicker(&FDM, 0, FFill.Storage()) : nullptr;
        if (!picker)
            break;
        // All searches run before the first dialog opens, so an empty result is reported once for
        // the whole check.
        picker->Search(TCodeTypeEnum::ctGoodsJoinCash, QString::number(id));
        if (picker->HasRecords())
            found.push_back(std::move(picker));
    }
    if (found.empty()) {
        ShowNotice(QStringLiteral("Не найдено сопутствующих товаров по указанному списку!"),
                   QStringLiteral("Допродажи"), 5, nkInformation);
        return;
    }
    for (const std::unique_ptr<ICashBatchPicker>& picker : found) {
        const bool accepted = picker->Execute();
        if (FView)
            FView->UpdateVisibleForms();
        // Declining one picker skips only its own goods; the next picker still opens.
        if (!accepted)
            continue;
        for (const TCashBatchRow& batch : picker->Rows()) {
            if (batch.Quantity.Numerator == 0)
                continue;
            if (!FFill.CheckDoubleCard(true, batch.ID_GOODS, batch.ID) ||
                !FFill.CheckInfoPreq(batch.InfoPreqII, batch.NameGoods, true))
                continue;
            if (FFill.AddRow(batch.ID, batch.ID_GOODS, batch.Quantity) && FView)
                FView->SelectColumn(QString::fromLatin1(QUANTITY_STRING));
        }
    }
    if (FView)
        FView->ShowSummary();
}

void TCashGifts::CheckGoodsJoinCashInfo(QStringList& Memo)
{
    if (!FRows.Active() || FRows.IsEmpty() || Int(FRows, ID_GOODS) == 0)
        return;
    const QVariantList names = FDM.Queries().QueryValuesRows(
        QStringLiteral("select b.name from goods_join_cash a join goods b on a.id_goods_join = b.id where a.id_goods = "
                       ":ID order by upper(b.name)"),
        {QStringLiteral("ID")}, {Int(FRows, ID_GOODS)});
    // Memo grows inside the loop, so a name returned twice is also added once; the comparison is
    // case-sensitive.
    for (const QVariant& name : names)
        if (!Memo.contains(name.toString()))
            Memo << name.toString();
}
