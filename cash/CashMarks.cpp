/*
 * Turns a scanned or typed code (barcode, weight barcode, card number, goods mark) into rows of
 * the cash check. Barcodes and cards go through a batch picker: a clear result is added at once, a
 * doubtful one opens the chooser, and goods without stock may be sold without a card. Marks go
 * through SetMark, which refuses duplicates and then fills the current row or appends a new one.
 * These paths share the row dataset of the row filler: a row is put into edit or insert state,
 * filled by SetRecord, given its quantity and posted, after which gifts and the summary may be
 * brought up to date.
 */
#include "cash/CashMarks.h"

#include "cash/CashGifts.h"
#include "cash/CashHooks.h"
#include "cash/CashRowFill.h"
#include "cash/CashRowFillFields.h"
#include "cash/CashSearch.h"
#include "cash/CashSearchPicker.h"
#include "cash/CashSearchView.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/FastScriptUnit.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"
#include "services/NoticeHook.h"
#include "shell/MyDBIniUnit.h"

namespace cmf = CashRowFields;

namespace cashMarks {
namespace {

const QString attention = QStringLiteral("Внимание!");

void warn(const QString& Text, const QString& Header = QStringLiteral(" "), int Seconds = 5)
{
    ShowNotice(Text, Header, Seconds, nkWarning);
}

// "000123" gives "123", and a string of zeros alone gives an empty one.
QString trimZeros(const QString& Value)
{
    int i = 0;
    while (i < Value.size() && Value.at(i) == u'0')
        ++i;
    return Value.mid(i);
}

// Looks at the stock balance alone; units already taken into this check are not subtracted here.
bool hasBalance(const QList<TCashBatchRow>& Rows)
{
    for (const TCashBatchRow& row : Rows)
        if (row.Balance > TRational(0))
            return true;
    return false;
}

} // namespace
} // namespace cashMarks

TCashMarksSettings TCashMarksSettings::Read(TMyDBIniFile& Shared)
{
    TCashMarksSettings s;
    s.FloatBarcodePredicate = Shared.GetFloatBarcodePredicate();
    s.FloatBarcodeLength = Shared.GetFloatBarcodeLength();
    s.MDLPCashOnlyOurMarks = Shared.GetMDLPCashOnlyOurMarks();
    return s;
}

// Splits a weight barcode into predicate, goods code and weight. With predicate "22" and length 5,
// "2200123015004" loses its last digit, "00123" becomes goods code "123", and "01500" becomes
// 1.500. On false the outputs stay untouched, which SetBarCode relies on to keep the plain code.
bool CashWeightBarcode(const QString& Code, const QString& Predicate, int Length, QString& GoodsCode,
                       TRational& Quantity)
{
    if ((Code.size() != 12 && Code.size() != 13) || Length < 1 || Predicate.isEmpty() || !Code.startsWith(Predicate))
        return false;
    // The 13th character is the check digit and never counts.
    const QString body = Code.left(12);
    // The last three digits are the decimals. A part of three digits or fewer gets no point and is
    // read as a whole number.
    QString weight = body.mid(Predicate.size() + Length);
    if (weight.size() > 3)
        weight.insert(weight.size() - 3, u'.');
    Quantity = TRational(StrToFloatProtected(weight));
    GoodsCode = cashMarks::trimZeros(body.mid(Predicate.size(), Length));
    return true;
}

// Code of 27 characters is cut by position, 14 for the GTIN and 13 for the serial; other lengths
// go to the decoder. Both outputs are cleared first, so callers can test them for empty to see
// that the code couldn't be split.
void CashMarkSgtinParts(const QString& Code, QString& Gtin, QString& Serial)
{
    Gtin.clear();
    Serial.clear();
    if (Code.size() == 27) {
        Gtin = Code.left(14);
        Serial = Code.mid(14, 13);
        return;
    }
    QString batch, expiry;
    TMDLPUtils::DecodeMarkMed(Code, Gtin, Serial, batch, expiry);
}

// Runs the user's script on a row that has just been filled. A row without a goods code or with a
// zero quantity is skipped, because the script would have nothing to work on.
void CashCheckAfterSelectEvent(TDataSet& Rows, const QString& ScriptFile)
{
    if (ScriptFile.isEmpty() || cmf::Str(Rows, cmf::CODE).isEmpty() || cmf::Int(Rows, cmf::QUANTITY) == 0)
        return;
    try {
        TMyFastScript* script =
            GetCashHookScript(TCashHook::RtlAfterSelectGood, ScriptFile, {QStringLiteral("RTLDataset")});
        // The script gets the live dataset, not a copy, so what it changes is changed in the
        // check.
        script->SetVariable(QStringLiteral("RTLDataset"), QStringLiteral("Tdataset"), QVariant::fromValue<QObject*>(&Rows));
        script->Execute();
        // Script errors come back as text. Throwing them here sends them through the same notice
        // as real exceptions, and the row stays in the check.
        if (!script->ErrorMsg.isEmpty())
            throw Exception(script->ErrorMsg);
    } catch (const std::exception& e) {
        cashMarks::warn(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта после вставки позиции"), 10);
    }
}

TCashMarks::TCashMarks(TDM& Dm, TCashRowFill& Fill, TCashGifts& Gifts, TCashSearch& Search, ICashSearchView* View)
    : FDM(Dm), FFill(Fill), FGifts(Gifts), FSearch(Search), FView(View)
{
}

// Gives null when no picker factory is registered; SetBarCode and SetCard then end without a
// message.
std::unique_ptr<ICashBatchPicker> TCashMarks::Picker() const
{
    ICashBatchPickers* pickers = Registered<ICashBatchPickers>();
    return pickers ? pickers->CreatePicker(&FDM, 0, FFill.Storage()) : nullptr;
}

// May be called on a row that is already posted: the state test skips the post and the view is
// still refreshed. SetMarkNewRow relies on this after AddRowForMark. The view is optional.
void TCashMarks::CloseRow()
{
    TDataSet& rows = FFill.Rows();
    if (rows.State() == dsEdit || rows.State() == dsInsert)
        rows.Post();
    if (FView) {
        FView->ShowSummary();
        FView->SelectColumn(QString::fromLatin1(cmf::QUANTITY_STRING));
    }
}

// Gifts are checked before the summary is drawn, so the totals shown are those after the check.
void TCashMarks::RowsAdded()
{
    FGifts.CheckGifts();
    if (FView)
        FView->ShowSummary();
}

// Reads the text from the incoming invoice that the batch row belongs to; IdRow is the row's id,
// not the invoice's.
QString TCashMarks::BatchLabel(qint64 IdRow)
{
    return FDM.Queries()
        .QueryValue(QStringLiteral("select a.info_preq from in_invoices a join in_invoices_rows b on a.id = "
                                   "b.id_in_invoices where b.id = :id"),
                    {QStringLiteral("id")}, {IdRow})
        .toString();
}

// ---- Barcodes and cards ---------------------------------------------------------------------------

bool TCashMarks::AutoChoice(ICashBatchPicker& Picker, bool ForBarcode, const QString& Warning, bool& Applies)
{
    // Adds one unit without asking when the picker's result is clear. Applies tells the caller
    // whether this path was suitable at all: when false nothing was touched and the caller opens
    // the chooser; when true the case is closed, even if it ended in the warning.
    const QList<TCashBatchRow> list = Picker.Rows();
    Applies = !list.isEmpty() && !Picker.HasMultiRecords() && !Picker.HasDivNum() &&
              FFill.CheckInfoPreq(list.first().InfoPreqII, list.first().NameGoods, false);
    if (!Applies)
        return false;
    TDataSet& rows = FFill.Rows();
    const bool egaisOn = FFill.Settings.EgaisRtl;
    bool added = false;
    for (const TCashBatchRow& batch : list) {
        if (batch.Balance <= TRational(0))
            continue;
        const TRational inCheck = FFill.Check().GetQuantityByID(batch.ID);
        // Goods of these kinds carry a mark per unit, so each unit gets its own row instead of a
        // higher quantity. The GIS MT group matters for barcodes only; a card scan may raise the
        // quantity of such a row.
        const bool rowPerUnit = (egaisOn && FDM.Marks().IDGOODSInFilterEGAIS(batch.ID_GOODS)) ||
                                (ForBarcode && FDM.Marks().GetGISMT_GROUP(batch.ID_GOODS).ID_GROUP != 0);
        if (!FFill.IDISInTable(batch.ID) || rowPerUnit) {
            // The choice ends here even if AddRow returns false; the warning about missing stock
            // is then not shown as well.
            if (FFill.AddRow(batch.ID, batch.ID_GOODS, TRational(1)))
                CloseRow();
            added = true;
            break;
        }
        // A whole unit must still be free. With a balance of 3 and 2 in the check, 2 <= 2 lets the
        // third one in; with 3 in the check the next batch is tried.
        if (inCheck <= batch.Balance - TRational(1)) {
            // One batch may fill several rows. The row with the smallest IDPRIMARY is chosen,
            // whatever order the rows stand in.
            int first = -1;
            qint64 primary = 0;
            for (int row = 0; row < rows.RowCount(); ++row) {
                const TDataSet::TRowScope scope(&rows, row);
                if (cmf::Int(rows, cmf::ID) != batch.ID)
                    continue;
                const qint64 key = cmf::Int(rows, cmf::IDPRIMARY);
                if (first < 0 || key < primary) {
                    first = row;
                    primary = key;
                }
            }
            rows.GotoRow(first);
            // Worked out before SetRecord refills the row, so it rests on the quantity the row
            // had: 3/2 becomes 5/2.
            const TRational quantity =
                TRational(cmf::Int(rows, cmf::QUANTITY), qint32(cmf::Int(rows, cmf::QUANTITY_DNMR))) + TRational(1);
            rows.Edit();
            if (FFill.SetRecord()) {
                FFill.SetQuantity(quantity);
                CloseRow();
            }
            added = true;
            break;
        }
    }
    if (!added)
        cashMarks::warn(Warning);
    else
        FGifts.CheckGifts();
    if (FView)
        FView->ShowSummary();
    return true;
}

// Sells goods that have no batch in stock. Both permissions must be set, otherwise the cashier
// just sees that the goods are missing. The item is looked up by its own barcode first, then by a
// producer's barcode.
void TCashMarks::SaleWithoutCard(const QString& Barcode)
{
    const TCashRowFillSettings& s = FFill.Settings;
    if (!s.CanChooseWithoutKart || !s.CanChooseWithoutKartCurrent) {
        cashMarks::warn(QStringLiteral("Нет в наличии такого товара!"));
        return;
    }
    const QStringList names{QStringLiteral("barcode")};
    // The left join keeps goods without a common price (a registry row with no storage); their
    // price is then null and becomes 0 in the row.
    QVariantList goods = FDM.Queries().QueryValues(
        QStringLiteral("select a.id, a.code, a.name, b.price_current from goods a left join goods_registries b on a.id "
                       "=b.id_goods and b.id_storage is null where a.barcode = :barcode"),
        names, {Barcode});
    if (goods.isEmpty() || !goods.value(0).isValid())
        // The producer's barcode names its goods item.
        goods = FDM.Queries().QueryValues(
            QStringLiteral("select a.id, a.code, a.name, b.price_current from goods a join producers_barcodes c on "
                           "c.id_goods = a.id left join goods_registries b on a.id =b.id_goods and b.id_storage is "
                           "null where c.barcode = :barcode"),
            names, {Barcode});
    if (goods.isEmpty() || !goods.value(0).isValid()) {
        cashMarks::warn(QStringLiteral("Нет в наличии такого товара!"));
        return;
    }
    const QString code = goods.value(1).toString();
    // Despite its name the list permits: when it is filled, only goods whose code belongs to it
    // may be sold this way, and an empty list permits all.
    if (!s.MinusGroups.isEmpty() && !s.CodeInMinusGroups(code)) {
        cashMarks::warn(QStringLiteral("Товар \"") + goods.value(2).toString() +
                   QStringLiteral("\" не входит в список разрешенных к выбору без карточки."),
               QStringLiteral(" "), 10);
        return;
    }
    TDataSet& rows = FFill.Rows();
    rows.Append();
    // Only the goods are set, with no batch. SetRecord fills the row from them.
    cmf::Set(rows, cmf::ID_GOODS, goods.value(0).toLongLong());
    if (!FFill.SetRecord())
        return;
    FFill.SetQuantity(TRational(1));
    // The price can be written only while the row is open, whatever state the calls above left it
    // in.
    if (rows.State() != dsEdit && rows.State() != dsInsert)
        rows.Edit();
    // Set after SetRecord and SetQuantity, so the registry price replaces any price they put into
    // the row.
    rows.FieldByName(QString::fromLatin1(cmf::PRICE))->SetAsCurrency(Currency::fromDouble(goods.value(3).toDouble()));
    rows.Post();
    RowsAdded();
    if (FView)
        FView->SelectColumn(QString::fromLatin1(cmf::QUANTITY_STRING));
}

// Spreads the weight over the batches in the picker's order. For 1.5 with 1 free in the first
// batch and 2 in the second, it adds a row of 1 and a row of 0.5.
void TCashMarks::WeightSale(ICashBatchPicker& Picker, TRational Quantity)
{
    const QList<TCashBatchRow> list = Picker.Rows();
    if (!cashMarks::hasBalance(list)) {
        cashMarks::warn(QStringLiteral("Нет в наличии такого товара!"));
        return;
    }
    for (const TCashBatchRow& batch : list) {
        if (Quantity <= TRational(0))
            break;
        // What the check already holds of this batch is no longer free, so scanning the same goods
        // twice doesn't count its stock twice.
        const TRational free = batch.Balance - FFill.Check().GetQuantityByID(batch.ID);
        if (free <= TRational(0))
            continue;
        const TRational take = free < Quantity ? free : Quantity;
        // The remainder shrinks only by what was really added; after a refusal the next batch is
        // asked for the same amount.
        if (FFill.AddRow(batch.ID, batch.ID_GOODS, take))
            Quantity = Quantity - take;
    }
    RowsAdded();
    // The rows already added stay in the check; the cashier is only told that part of the weight
    // is left over.
    if (Quantity > TRational(0))
        cashMarks::warn(QStringLiteral("Не удалось списать товара в таком количестве"));
}

void TCashMarks::SetBarCode(const QString& Value)
{
    std::unique_ptr<ICashBatchPicker> picker = Picker();
    if (!picker)
        return;
    QString code = Value;
    TRational weight;
    // For a weight barcode, code becomes the short goods code cut out of it; otherwise it stays
    // the scanned value.
    const bool isWeight = CashWeightBarcode(Value, Settings.FloatBarcodePredicate, Settings.FloatBarcodeLength, code,
                                            weight);
    picker->Search(TCodeTypeEnum::ctBarcode, code);
    if (isWeight) {
        WeightSale(*picker, weight);
        return;
    }
    const QList<TCashBatchRow> list = picker->Rows();
    const TCashBatchRow first = list.isEmpty() ? TCashBatchRow() : list.first();
    // An empty list gives a default first row, so the test also works for an unknown barcode. If
    // CheckInfoPreq refuses, the code goes on to AutoChoice, which refuses on an empty list or on
    // the same test, and the chooser opens.
    if (!cashMarks::hasBalance(list) && FFill.CheckInfoPreq(first.InfoPreqII, first.NameGoods, false)) {
        SaleWithoutCard(code);
        return;
    }
    bool applies = false;
    AutoChoice(*picker, true, QStringLiteral("Нет в наличии такого товара или выбрано всё, что оставалось, в чек!"),
               applies);
    if (!applies)
        FSearch.PickerDialog(*picker, false, false);
}

void TCashMarks::SetCard(const QString& Value)
{
    TDataSet& rows = FFill.Rows();
    // Unposted changes of the current row are dropped before the card is handled, even if the card
    // then turns out to have no stock.
    if (rows.State() == dsEdit || rows.State() == dsInsert)
        rows.Cancel();
    std::unique_ptr<ICashBatchPicker> picker = Picker();
    if (!picker)
        return;
    bool ok = false;
    // Text that is no number is searched as card 0 instead of being passed into the query. Leading
    // zeros are lost too, so "00042" looks for card 42.
    const qint64 card = Value.trimmed().toLongLong(&ok);
    picker->Search(TCodeTypeEnum::ctID_CARDS, QString::number(ok ? card : 0));
    if (!cashMarks::hasBalance(picker->Rows())) {
        cashMarks::warn(QStringLiteral("Нет в наличии товаров с данной карточкой"));
        return;
    }
    bool applies = false;
    // With ForBarcode false, goods of a GIS MT group don't force a new row.
    AutoChoice(*picker, false, QStringLiteral("Нет в наличии такого товара или Вы уже выбрали все, что оставалось, в чек!"),
               applies);
    if (!applies)
        FSearch.PickerDialog(*picker, false, false);
}

// ---- Marks ----------------------------------------------------------------------------------------

bool TCashMarks::MARK_BARCODEISInTable(const QString& Barcode, bool SkipCurrentRecord) const
{
    // Tells whether the mark already stands in the check, either as the scanned text or as GTIN
    // plus serial. The second form catches one mark scanned in two notations.
    TDataSet& rows = FFill.Rows();
    if (!rows.Active())
        return false;
    QString gtin, serial, batch, expiry;
    TMDLPUtils::DecodeMarkMed(Barcode, gtin, serial, batch, expiry);
    // With one part missing the key stays empty and isn't compared; a GTIN alone would match other
    // units of the same goods.
    const QString sgtin = gtin.isEmpty() || serial.isEmpty() ? QString() : gtin + serial;
    // An empty dataset has no current key, unless its first row is just being inserted.
    const qint64 current = rows.IsEmpty() && rows.State() != dsInsert ? -1 : cmf::Int(rows, cmf::IDPRIMARY);
    const int currentRow = rows.CurrentRow();
    const QString sep = QStringLiteral("\r\n");
    for (int row = 0; row < rows.RowCount(); ++row) {
        const TDataSet::TRowScope scope(&rows, row);
        // The current row is recognised by position or by key. The key counts only above 0,
        // otherwise rows without a key would all be skipped together with the current one.
        if (SkipCurrentRecord && (row == currentRow || (current > 0 && cmf::Int(rows, cmf::IDPRIMARY) == current)))
            continue;
        for (const QString& item : cmf::Str(rows, cmf::MARKS_BARCODES).split(sep, Qt::SkipEmptyParts))
            if (item == Barcode)
                return true;
        // The raw code is compared here as well, because a 27-character scan is itself GTIN plus
        // serial.
        for (const QString& item : cmf::Str(rows, cmf::MARKS_SGTIN).split(sep, Qt::SkipEmptyParts))
            if (item == Barcode || (!sgtin.isEmpty() && item == sgtin))
                return true;
    }
    return false;
}

// Applies only when the setting is on and the goods belong to an MDLP group. Status 5 and above
// passes, so 4 is refused with its number and text.
bool TCashMarks::OnlyOurMarks(const TMarkStatus& Status)
{
    if (!Settings.MDLPCashOnlyOurMarks || FDM.Marks().GetMDLP_GROUP(Status.ID_GOODS).ID_GROUP == 0 ||
        Status.IO_STATUS >= 5)
        return true;
    cashMarks::warn(QStringLiteral("Запрещено отпускать марки, имеющие неподходящий статус: ") +
               QString::number(Status.IO_STATUS) + QStringLiteral(": ") +
               TMDLPUtils::GetDOCIOStatusText(Status.IO_STATUS),
           QStringLiteral(" "), -1);
    return false;
}

// Decides whether a mark known to the stock may go into the current row. The mark's status comes
// first, then the batch's CheckInfoPreq, then goods and barcode, so the cashier sees the first
// reason that applies. NotFound is the caller's wording for a missing mark.
bool TCashMarks::StockCheck(const TMarkStatus& Status, const QString& NotFound, const QString& Code)
{
    switch (Status.Status) {
    case TMarkStatusType::mrsNotShipped:
        cashMarks::warn(QStringLiteral("Данная марка на складе найдена, но пока не отгружена. Продажа невозможна!"),
                        cashMarks::attention);
        return false;
    case TMarkStatusType::mrsNotFound:
        cashMarks::warn(NotFound, cashMarks::attention);
        return false;
    case TMarkStatusType::mrsDisabled:
        cashMarks::warn(
            QStringLiteral("Данная марка на складе найдена, но отгрузка данного товара запрещена. Продажа невозможна!"),
            cashMarks::attention);
        return false;
    case TMarkStatusType::mrsIsOut:
        // A denominator of 2 or more means the pack is sold in parts: with 1/3 out the mark may
        // still be used, while a whole unit is refused.
        if (Status.QUANTITY_OUT.Denominator <= 1) {
            cashMarks::warn(QStringLiteral("Данная марка на складе найдена, но она уже отгружена. Продажа невозможна!"),
                   cashMarks::attention);
            return false;
        }
        break;
    default:
        break;
    }
    if (!FFill.CheckInfoPreq(BatchLabel(Status.ID_ROW), Code, true))
        return false;
    TDataSet& rows = FFill.Rows();
    const qint64 goods = FDM.Queries()
                             .QueryValue(QStringLiteral("select id_goods from in_invoices_rows where id = :id_row"),
                                         {QStringLiteral("id_row")}, {Status.ID_ROW})
                             .toLongLong();
    // The goods of the mark's batch must be those of the row, since takeBatch will replace the
    // row's batch with it.
    if (goods != cmf::Int(rows, cmf::ID_GOODS)) {
        cashMarks::warn(
            QStringLiteral("Код товара в чеке не совпадает с кодом товара в марке. Попробуйте ввести товар прямым "
                           "сканированием марки."),
            QStringLiteral(" "), -1);
        return false;
    }
    const QVariantList card = FDM.Queries().QueryValues(
        QStringLiteral("select cards.barcode, cards.gtin from in_invoices_rows a join cards  on a.id_cards = cards.id "
                       "where a.id = :id_row"),
        {QStringLiteral("id_row")}, {Status.ID_ROW});
    const QString barcode = cmf::Str(rows, cmf::BARCODE);
    // Either the card's barcode or its GTIN without the first character must equal the row's
    // barcode: GTIN "01234567890123" fits "1234567890123".
    if (card.value(0).toString() != barcode && card.value(1).toString().mid(1) != barcode) {
        cashMarks::warn(
            QStringLiteral("Штрихкод в чеке не совпадает со штрихкодом товара в марке. Попробуйте ввести товар "
                           "прямым сканированием марки."),
            QStringLiteral(" "), -1);
        return false;
    }
    return true;
}

// Writes the mark and refills the row but leaves posting to the caller, which may still set the
// quantity. A null Sgtin leaves the MARKS_SGTIN field as it is; an empty but non-null one would
// overwrite it.
void TCashMarks::PlaceMark(const QString& Code, const QString& Sgtin)
{
    TDataSet& rows = FFill.Rows();
    if (rows.State() != dsEdit && rows.State() != dsInsert)
        rows.Edit();
    cmf::Set(rows, cmf::MARKS_BARCODES, Code);
    if (!Sgtin.isNull())
        cmf::Set(rows, cmf::MARKS_SGTIN, Sgtin);
    FFill.SetRecord();
}

// Puts a mark into the selected row. The way depends on the goods: EGAIS goods first, then goods
// without a GIS MT group, which are treated as medicines, then GIS MT goods. On each way the tests
// come before the first change, so a refused mark leaves the row as it was. Code is taken by value
// because the medicine way rewrites it.
bool TCashMarks::SetMarkToCurrent(QString Code)
{
    TDataSet& rows = FFill.Rows();
    if (!FDM.Goods().CheckScanCodeBlockInputCleanSGTIN(Code, true))
        return false;
    // A row holds one mark here; a further unit needs its own row.
    if (!cmf::Str(rows, cmf::MARKS_BARCODES).isEmpty()) {
        cashMarks::warn(QStringLiteral("В данной строке уже введена марка"), cashMarks::attention);
        return false;
    }
    // The mark's status is asked for within a batch, so a row that has goods but no batch can't be
    // tested.
    const qint64 id = cmf::Int(rows, cmf::ID);
    if (id == 0) {
        cashMarks::warn(QStringLiteral("Не указана партия товара для выбранной строки, продажа невозможна!"),
                        cashMarks::attention);
        return false;
    }
    const qint64 goods = cmf::Int(rows, cmf::ID_GOODS);
    const qint64 storage = FFill.Storage();
    // EGAIS and GIS MT goods take the batch of their mark.
    auto takeBatch = [&](const TMarkStatus& Status) {
        if (rows.State() != dsEdit && rows.State() != dsInsert)
            rows.Edit();
        // The batch is set before PlaceMark, because the SetRecord inside it fills the row from
        // the batch it finds there.
        cmf::Set(rows, cmf::ID, Status.ID_ROW);
        PlaceMark(Code, QString());
        FFill.SetQuantity(TRational(1));
        CloseRow();
        return true;
    };
    if (FDM.Marks().IDGOODSInFilterEGAIS(goods)) {
        // Old EGAIS marks, 68 characters long, are only looked up among the sold ones. The row
        // keeps its batch and its quantity.
        if (Code.size() == 68) {
            if (FDM.Marks().MarkFindInOutInvoices(storage, Code)) {
                cashMarks::warn(QStringLiteral("Марка уже продавалась! Отгрузка невозможна."),
                                QStringLiteral("Старая марка ЕГАИС"), -1);
                return false;
            }
            PlaceMark(Code, QString());
            CloseRow();
            ShowNotice(QStringLiteral("Марка зафиксирована в текущей позиции"), QStringLiteral("Старые марки ЕГАИС"), 5);
            return true;
        }
        const TMarkStatus status = FDM.Marks().MarkStatus(id, Code, TMarkType::mtMark, false);
        if (!StockCheck(status, QStringLiteral("Не найдена марка на складе. Продажа невозможна!"), Code))
            return false;
        return takeBatch(status);
    }
    const TGisMT_GROUP_RESULT group = FDM.Marks().GetGISMT_GROUP(goods);
    if (group.ID_GROUP == 0) {
        QString gtin, serial;
        // The parts must be taken before Code is shortened below: the split by position depends on
        // the length of 27.
        CashMarkSgtinParts(Code, gtin, serial);
        if (Code.size() == 27)
            Code = TGisMTUtils::ExtractCIS(Code);
        if (gtin.isEmpty() || serial.isEmpty()) {
            cashMarks::warn(QStringLiteral("Не удалось разобрать марку как МДЛП-медикаменты"), QStringLiteral(" "), -1);
            return false;
        }
        const TMarkStatus status = FDM.Marks().MarkStatus(id, Code, TMarkType::mtMark, false);
        // OnlyOurMarks comes second, since the goods id in the status means something only once
        // the mark has been found and accepted.
        if (!StockCheck(status, QStringLiteral("Не найдена марка в данной позиции. Продажа невозможна!"), Code) ||
            !OnlyOurMarks(status))
            return false;
        PlaceMark(Code, gtin + serial);
        const TRational out = status.QUANTITY_OUT;
        TRational quantity(1);
        // If part of the pack is already out, the rest is sold: 1/3 out gives 2/3. Below zero is
        // cut to 0, and 0 is raised to one share of the pack, 1/3 for a denominator of 3, so the
        // row doesn't get a zero quantity.
        if (out.Numerator != 0) {
            quantity = TRational(1) - out;
            if (quantity < TRational(0))
                quantity = TRational(0);
            if (quantity.Numerator == 0 && out.Denominator > 0)
                quantity = TRational(1, out.Denominator);
        }
        FFill.SetQuantity(quantity);
        if (out.Numerator != 0)
            ShowNotice(QStringLiteral("Данная марка отгружалась частично, выбрано оставшееся количество"),
                       cashMarks::attention, 10, nkInformation);
        CloseRow();
        return true;
    }
    // Goods of a GIS MT group: the mark must carry the row's barcode or GTIN.
    QString gtin, serial, batch, expiry;
    TMDLPUtils::DecodeMarkMed(Code, gtin, serial, batch, expiry);
    const QString rowBarcode = cmf::Str(rows, cmf::BARCODE);
    const QString rowGtin = cmf::Str(rows, cmf::GTIN);
    bool same = false;
    // Tobacco codes are not required to decode into GTIN and serial; their GTIN is simply the
    // first 14 characters.
    if (group.GisMTGroupCode.compare(QStringLiteral("tobacco"), Qt::CaseInsensitive) != 0) {
        if (gtin.isEmpty() || serial.isEmpty()) {
            cashMarks::warn(QStringLiteral("Введенная марка имеет нестандартный для маркировки товаров формат."),
                            cashMarks::attention);
            return false;
        }
        // An empty GTIN in the row is no match by itself; the barcode has to agree then.
        same = rowBarcode == CorrectBarCode(gtin, false, false, false, false) || (!rowGtin.isEmpty() && rowGtin == gtin);
    } else {
        gtin = Code.left(14);
        // Leading zeros go before the comparison here, while the row's GTIN is compared with all
        // 14 characters.
        same = rowBarcode == CorrectBarCode(cashMarks::trimZeros(gtin), false, false, false, false) ||
               (!rowGtin.isEmpty() && rowGtin == gtin);
    }
    if (!same) {
        cashMarks::warn(
            QStringLiteral("Введенная марка содержит штрихкод, не совпадающий со штрихкодом в чеке. Уточните данные"),
            cashMarks::attention);
        return false;
    }
    const TMarkStatus status = FDM.Marks().MarkStatus(id, Code, TMarkType::mtMark, false);
    // Unlike on the other ways, a mark unknown to the stock is accepted here if it hasn't been
    // sold yet. The row keeps its batch and quantity and just receives the mark.
    if (status.Status == TMarkStatusType::mrsNotFound) {
        if (FDM.Marks().MarkFindInOutInvoices(storage, Code)) {
            cashMarks::warn(QStringLiteral("Марка уже продавалась! Отгрузка невозможна."),
                            QStringLiteral("Маркировка"));
            return false;
        }
        PlaceMark(Code, QString());
        CloseRow();
        return true;
    }
    if (!StockCheck(status, QStringLiteral("Не найдена марка на складе. Продажа невозможна!"), Code))
        return false;
    return takeBatch(status);
}

// Appends and posts a row of one unit for the given batch. IdMark 0 stands for a batch whose marks
// were not registered on receipt; the row then gets no SGTIN. The caller checks the gifts and
// refreshes the view.
bool TCashMarks::AddRowForMark(qint64 IdRow, qint64 IdMark, const QString& Code)
{
    if (!FFill.CheckInfoPreq(BatchLabel(IdRow), Code, true))
        return false;
    TDataSet& rows = FFill.Rows();
    rows.Append();
    cmf::Set(rows, cmf::ID, IdRow);
    // Same rule as in SetMarkToCurrent: a 27-character code is stored as its CIS, others as
    // scanned.
    cmf::Set(rows, cmf::MARKS_BARCODES, Code.size() == 27 ? TGisMTUtils::ExtractCIS(Code) : Code);
    if (!FFill.SetRecord())
        return false;
    FFill.SetQuantity(TRational(1));
    if (rows.State() != dsEdit && rows.State() != dsInsert)
        rows.Edit();
    const QVariant sgtin = IdMark == 0 ? QVariant()
                                       : FDM.Queries().QueryValue(
                                             QStringLiteral("select sgtin from in_invoices_marks where id = :id"),
                                             {QStringLiteral("id")}, {IdMark});
    // An empty SGTIN is stored as null, not as an empty text.
    cmf::Set(rows, cmf::MARKS_SGTIN, sgtin.toString().isEmpty() ? QVariant() : sgtin);
    rows.Post();
    return true;
}

// Finds the batch for a mark by itself. A mark known to the stock leads straight to its batch;
// otherwise a code that looks like GS1 may be sold from a batch of the same goods that was
// received without marks.
bool TCashMarks::SetMarkNewRow(const QString& Code)
{
    const qint64 storage = FFill.Storage();
    TMarkStatus found = FDM.Marks().MarkFind(storage, Code, true, TMarkType::mtMark);
    if (found.ID_MARK != 0) {
        if (!OnlyOurMarks(found) || !FDM.Goods().CheckScanCodeBlockInputCleanSGTIN(Code, true))
            return false;
        if (!AddRowForMark(found.ID_ROW, found.ID_MARK, Code))
            return false;
        // AddRowForMark has already posted the row, so CloseRow normally just refreshes the
        // summary and the selected column.
        FGifts.CheckGifts();
        CloseRow();
        return true;
    }
    bool gtinOk = false;
    // The code needs 21 to 149 characters and a non-zero number in its first 14, which serve as
    // the GTIN below. The number is parsed before gtinOk is read, so the order of the conditions
    // matters.
    const bool looksGs1 = Code.size() >= 21 && Code.size() <= 149 && Code.left(14).toLongLong(&gtinOk) != 0 && gtinOk;
    if (!looksGs1) {
        cashMarks::warn(QStringLiteral("Не найдена выбранная марка в списке актуальных на складе марок"),
                        cashMarks::attention);
        return false;
    }
    // The second search, with the flag off, finds marks the first one passed over. One whose
    // outgoing quantity is not in parts is refused here, so it can't slip through as a mark
    // without receipt.
    found = FDM.Marks().MarkFind(storage, Code, false, TMarkType::mtMark);
    if (found.ID_MARK != 0 && found.QUANTITY_OUT.Denominator <= 1) {
        cashMarks::warn(
            QStringLiteral("Марка не может быть списана в расходе, так как имеет неподходящих статус, либо уже "
                           "списана"),
            QStringLiteral("Внимание"));
        return false;
    }
    // A mark the stock doesn't know may still have been sold this way earlier; the outgoing
    // invoices show it.
    if (found.ID_MARK == 0 && FDM.Marks().MarkFindInOutInvoices(storage, Code)) {
        cashMarks::warn(QStringLiteral("Марка уже продавалась! Отгрузка невозможна."),
                        QStringLiteral("Списание марки без прихода"), -1);
        return false;
    }
    // A marked goods item received without its marks: the oldest batch with a unit left.
    const QString gtin = Code.left(14);
    // The card may hold the code as a barcode without leading zeros or as a full GTIN:
    // "00012345678905" is searched as "12345678905" and as it stands. Only shipped invoices of
    // this storage with a balance count.
    QString sql = QStringLiteral(
        " select b.id,b.id_goods,bal.balance,bal.balance_dnmr from in_invoices a join in_invoices_rows b on a.id = "
        "b.id_in_invoices join cards c on b.id_cards = c.id left join get_balances(b.id) bal on 1=1 where (c.barcode = "
        ":BARCODE or c.GTIN = :GTIN)            and bal.balance>0            and a.date_shipping is not null          "
        "  and a.id_storage = :storage");
    // The condition is added only for a filled list, as "not in ()" would be invalid SQL.
    const QString disabled = FDM.DocReasons().GetDocReasonDisabledIDS();
    if (!disabled.isEmpty())
        sql += QStringLiteral("            and a.id_doc_reasons not in (") + disabled + QStringLiteral(")");
    // A batch with registered marks is left out, because its units must be sold by those marks.
    sql += QStringLiteral("            and not exists(select id from in_invoices_marks where id_in_invoices_rows = b.id)"
                          " order by a.date_doc");
    TClientDataSet stock;
    FDM.Queries().ReadQuery(&stock, sql, {QStringLiteral("BARCODE"), QStringLiteral("GTIN"), QStringLiteral("storage")},
                            {cashMarks::trimZeros(gtin), gtin, storage});
    for (stock.First(); !stock.Eof(); stock.Next()) {
        const qint64 idRow = stock.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        const qint64 goods = stock.FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        const TRational balance(stock.FieldByName(QStringLiteral("BALANCE"))->AsLargeInt(),
                                qint32(stock.FieldByName(QStringLiteral("BALANCE_DNMR"))->AsInteger()));
        // The goods must be subject to marking, and a whole unit must be free after this check's
        // own rows: a balance of 3/2 with 1 in the check leaves 1/2, so the next batch is tried.
        if (FDM.Marks().GetGISMT_GROUP(goods).ID_GROUP == 0 ||
            balance - FFill.Check().GetQuantityByID(idRow) < TRational(1))
            continue;
        // Asked only when a suitable batch exists. A refusal concerns the code, not the batch, so
        // the search ends here.
        if (!FDM.Goods().CheckScanCodeBlockInputCleanSGTIN(Code, true))
            return false;
        if (!AddRowForMark(idRow, 0, Code))
            return false;
        FGifts.CheckGifts();
        CloseRow();
        return true;
    }
    cashMarks::warn(QStringLiteral("Не найдено данных, связанных с выбранной маркой"), cashMarks::attention);
    return false;
}

// Entry point for marks. Length and duplicates are tested here for both ways, so SetMarkToCurrent
// and SetMarkNewRow don't repeat it. True means the mark is in the check.
bool TCashMarks::SetMark(const QString& Value, bool ToCurrentRecord)
{
    // 20 characters is the shortest code accepted.
    if (Value.size() <= 19) {
        cashMarks::warn(QStringLiteral("Требуется марка. Введенный код ") + Value + QStringLiteral(" слишком короткий"),
               cashMarks::attention);
        return false;
    }
    // When the mark is meant for the current row, that row is left out of the search; if it
    // already has a mark, SetMarkToCurrent says so with its own message.
    if (MARK_BARCODEISInTable(Value, ToCurrentRecord)) {
        cashMarks::warn(QStringLiteral("Данная марка уже присутствует в чеке"), cashMarks::attention);
        return false;
    }
    return ToCurrentRecord ? SetMarkToCurrent(Value) : SetMarkNewRow(Value);
}
