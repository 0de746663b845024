/*
 * Turns scanned codes, typed barcodes, chosen goods and returned sale rows into rows of the open
 * invoice. A scan enters through ScannerEvent, which takes out organisation codes and hands the
 * rest to SetBarcode; from there it is counted against the invoice, attached as a mark to a row,
 * or used to look up goods. Goods chosen by ID or code are checked against the directory before
 * the dataset is touched, then written with their default taxes and prices. The methods share one
 * dataset cursor and its edit state, so which row is current, and whether it was posted, matters
 * at each step. Marks, sounds and notices leave as signals.
 */
#include "invoices_in/InInvoiceGoodsEntry.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoiceRows.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitQuery.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"

namespace {

const QString MarkedMedHeader = QStringLiteral("Маркированные мед.изделия");

// Callers pass a GTIN without its first digit: 04601234567893 comes in as 4601234567893.
// BarCodeChanged puts the row's BARCODE through the same CorrectBarCode call, so the two can be
// compared as text.
QString normalEan(const QString& s)
{
    return CorrectBarCode(s, false, false, false, false);
}

} // namespace

// Hooks into the change events of BARCODE and ID_CARDS, so the dataset must already have both
// fields when this object is built.
TInInvoiceGoodsEntry::TInInvoiceGoodsEntry(TInInvoiceData* Data) : QObject(Data), FData(Data)
{
    TClientDataSet* ds = FData->TaThis();
    for (const char* name : {"BARCODE", "ID_CARDS"}) {
        TField* f = ds->FieldByName(QLatin1String(name));
        // The handler found on the field is kept and called first, so hooking in here adds to
        // earlier behaviour instead of replacing it.
        const TFieldNotifyEvent before = f->OnChange;
        const bool barcode = name == QLatin1String("BARCODE");
        f->OnChange = [this, before, barcode](TField* Sender) {
            if (before)
                before(Sender);
            barcode ? BarCodeChanged(Sender) : CardChanged(Sender);
        };
    }
}

QString TInInvoiceGoodsEntry::GetBarcode() const
{
    // A closed dataset reads as an empty barcode instead of failing; the two getters below follow
    // the same rule with 0 and an empty code.
    return FData->TaThis()->Active() ? FData->TaThis()->FieldByName(QStringLiteral("BARCODE"))->AsString() : QString();
}

qint64 TInInvoiceGoodsEntry::GetIDGoods() const
{
    return FData->TaThis()->Active() ? FData->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() : 0;
}

QString TInInvoiceGoodsEntry::GetCodeGoods() const
{
    return FData->TaThis()->Active() ? FData->TaThis()->FieldByName(QStringLiteral("CODE_GOODS"))->AsString() : QString();
}

// Returning ID means the row was added: a refusal leaves as an exception from SetIDGoods and the
// return is not reached.
qint64 TInInvoiceGoodsEntry::AddFromRefGoods(qint64 ID)
{
    SetIDGoods(ID);
    return ID;
}

void TInInvoiceGoodsEntry::ScannerEvent(QString& ScanCode)
{
    if (!FData->TaThis()->Active())
        return;
    // Organisations are tried before goods, so a code registered for an organisation does not
    // reach SetBarcode.
    const TidTypeRec org = FData->Dm()->Goods().GetIDByBarcode(ScanCode, TIDType::idtOrg);
    if (org.ID != 0)
        emit supplierScanned(org.ID);
    else
        SetBarcode(ScanCode);
    // ScanCode belongs to the caller; emptying it marks the scan as used. The early return for a
    // closed dataset leaves it as it was.
    ScanCode.clear();
}

bool TInInvoiceGoodsEntry::LocateRow(const char* Field, const QString& Value)
{
    return FData->TaThis()->Locate(QLatin1String(Field), Value);
}

// On success both cursors move: the marks to the found mark and the invoice to the row that owns
// it, so a duplicate notice appears with that row current. An empty value is refused, because it
// could match a mark whose field is blank.
bool TInInvoiceGoodsEntry::LocateMark(const char* Field, const QString& Value)
{
    TClientDataSet* marks = FData->CDSMarks();
    if (!marks->Active() || Value.isEmpty() || !marks->Locate(QLatin1String(Field), Value))
        return false;
    FData->TaThis()->Locate(QStringLiteral("IDPRIMARY"), marks->FieldByName(QStringLiteral("IDPRIMARY"))->Value());
    return true;
}

bool TInInvoiceGoodsEntry::Ask(const QString& Sound, const QString& Question)
{
    emit sound(Sound);
    return AskConfirm(Question) == 1;
}

// Nothing is written here: the request goes to the listener and is meant for the current row, so
// callers must place the cursor first. Barcode is passed only where the row has none yet, Sscc
// only for a package code.
void TInInvoiceGoodsEntry::IntoRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                                   const QString& Header, const QString& Text, int Seconds)
{
    emit markForCurrentRow(TInMarkRequest{Mark, Sgtin, Barcode, Sscc, Header, Text, Seconds});
}

void TInInvoiceGoodsEntry::SetBarcode(const QString& Value)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        return;
    // The branches below write into the current row, so it is opened for editing here, and an
    // empty table gets its first row.
    if (ds->State() != dsEdit && ds->State() != dsInsert) {
        if (ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
    }
    // Up to 14 characters is a barcode or GTIN and is counted in the comparison mode. A longer
    // code is a mark and goes on to the row even in that mode.
    if (FData->CheckQntMode && Value.size() <= 14) {
        Reconcile(Value);
        return;
    }
    // A row that has goods keeps them: a short code changes just its barcode, a long one is added
    // as a mark. Scanning the barcode the row already has does nothing.
    if (!ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull()) {
        if (Value.size() <= 14) {
            if (Value != ds->FieldByName(QStringLiteral("BARCODE"))->AsString()) {
                ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(Value);
                emit notice(QStringLiteral("Штрихкод установлен в текущей строке"), QStringLiteral("Штрихкод"), 0, 3);
            }
        } else {
            MarkOfCurrentRow(Value);
        }
        return;
    }
    if (Value.isEmpty())
        return;
    TDM* dm = FData->Dm();
    bool found = false;
    // This does more than stop redrawing: BarCodeChanged returns at once while controls are
    // disabled, so writing BARCODE below does not start a second look-up. Every way out of the
    // block must enable them again.
    ds->DisableControls();
    try {
        // The barcode in the goods table wins over producers_barcodes, since the loop stops at the
        // first hit. Both queries return goods first and producer second, which lets one body read
        // either.
        for (const auto& [sql, goodsColumn] :
             {std::pair{QStringLiteral("select id, id_producers from goods where barcode = :barcode"), 0},
              std::pair{QStringLiteral("select id_goods, id_producers from producers_barcodes where barcode = :barcode"), 0}}) {
            Q_UNUSED(goodsColumn);
            const QVariantList row = dm->Queries().QueryValues(sql, {}, {Value});
            if (row.isEmpty() || row.value(0).isNull())
                continue;
            // Asked only after a hit and before any field is written, so a refused code leaves the
            // row without goods.
            if (!dm->Goods().CheckScanCodeBlockInputCleanSGTIN(Value, true)) {
                ds->EnableControls();
                return;
            }
            ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(row.value(0));
            ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(row.value(1));
            ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(Value);
            found = true;
            break;
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    if (!found) {
        // The row stays open and unposted after a miss, ready for another code.
        emit sound(QStringLiteral("InvoiceMarkError"));
        emit notice(QStringLiteral("Штрихкод не найден в справочнике товаров и реестре цен"), QString(), 1, 0);
        return;
    }
    ds->Post();
    emit selectColumn(QStringLiteral("QUANTITY"));
}

// Counts one scanned package against the invoice. True means a row was counted; false means an
// empty table, no row chosen, or a chosen row that was not found.
bool TInInvoiceGoodsEntry::Reconcile(const QString& Code)
{
    TClientDataSet* ds = FData->TaThis();
    // SetBarcode has just opened or appended a row; that is undone here, so a blank row is not
    // kept or taken for a row of the invoice.
    if (ds->State() == dsInsert && ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull())
        ds->Cancel();
    else if (ds->State() == dsEdit)
        ds->Post();
    if (ds->IsEmpty()) {
        emit notice(QStringLiteral("Таблица пуста, режим сравнения невозможен"), QString(), 1, 0);
        return false;
    }
    // Adds one whole package to the current row and compares afterwards. Too many is reported but
    // still stored: with QUANTITY 5 the sixth scan leaves 6 in QUANTITY_CHECK and shows the
    // notice.
    auto count = [&] {
        ds->Edit();
        ds->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"))->Clear();
        ds->FieldByName(QStringLiteral("QUANTITY_CHECK"))->SetValue(ds->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt() + 1);
        ds->Post();
        const TRational q(ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                          qint32(ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
        if (TRational(ds->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt()) > q)
            emit notice(QStringLiteral("Количество позиций больше отмеченного в накладной"), QStringLiteral("Сравнение"), 0, 5);
    };
    // Several rows may carry the same code, and they are filled in order. With rows of 2 and 3
    // packages, scans one and two go to the first row, three to five to the second, and the sixth
    // falls to the last matching row, where count reports the excess.
    if (LocateRow("BARCODE", Code) || LocateRow("GTIN", Code)) {
        TBookmark last;
        for (; !ds->Eof(); ds->Next()) {
            if (ds->FieldByName(QStringLiteral("BARCODE"))->AsString() != Code
                && ds->FieldByName(QStringLiteral("GTIN"))->AsString() != Code)
                continue;
            last = ds->GetBookmark();
            const TRational q(ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                              qint32(ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
            const TRational checked(ds->FieldByName(QStringLiteral("QUANTITY_CHECK"))->AsLargeInt(),
                                    qint32(ds->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"))->AsInteger()));
            if (checked < q) {
                count();
                return true;
            }
        }
        ds->GotoBookmark(last);
        count();
        return true;
    }
    int chosen = 0;
    // The listener writes the IDPRIMARY of the picked row through the pointer, so it must answer
    // before the emit returns. Zero means that nothing was picked.
    emit rowChoiceNeeded(&chosen);
    if (chosen == 0)
        return false;
    if (!ds->Locate(QStringLiteral("IDPRIMARY"), chosen)) {
        emit notice(QStringLiteral("Не могу найти выбранную строку. Обратитесь в техподдержку"), QString(), 1, 0);
        return false;
    }
    ds->Edit();
    // The old barcode is saved before the scanned one replaces it. With the new code in BARCODE,
    // later scans can find the row without asking again.
    ds->FieldByName(QStringLiteral("BarcodeCheck"))->SetValue(ds->FieldByName(QStringLiteral("BARCODE"))->Value());
    ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(Code);
    ds->Post();
    count();
    return true;
}

// Decides what kind of mark the code is and which row gets it. The order is duplicates, medical
// marks, package codes, marks that begin with 14 digits, then alcohol; the first kind that fits
// ends the method, so moving a branch changes how codes are understood.
void TInInvoiceGoodsEntry::MarkOfCurrentRow(const QString& Code)
{
    TClientDataSet* ds = FData->TaThis();
    TDM* dm = FData->Dm();
    if (!dm->Goods().CheckScanCodeBlockInputCleanSGTIN(Code, true))
        return;
    // The code is looked for as scanned and in the form ExtractCIS gives, so a mark stored in that
    // form also counts as a duplicate.
    if (LocateMark("BARCODE", Code) || LocateMark("BARCODE", TGisMTUtils::ExtractCIS(Code))) {
        emit sound(QStringLiteral("InvoiceMarkDoubleError"));
        emit notice(QStringLiteral("Марка уже введена в накладную!"), QString(), 1, 0);
        return;
    }
    // Read before the searches below can move the cursor: the later questions are about the row
    // the scan began on.
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const QString rowBarcode = ds->FieldByName(QStringLiteral("BARCODE"))->AsString();
    QString gtin, serial, batch, expiry;
    TMDLPUtils::DecodeMarkMed(Code, gtin, serial, batch, expiry);
    if (!gtin.isEmpty() && !serial.isEmpty()) {
        const QString sgtin = gtin + serial;
        // The same GTIN and serial may come with a different tail, which the comparison of full
        // codes above would miss.
        if (LocateMark("SGTIN", sgtin)) {
            emit sound(QStringLiteral("InvoiceMarkDoubleError"));
            emit notice(QStringLiteral("Данный SGTIN уже введен в накладную!"), QString(), 1, 0);
            return;
        }
        const QString ean = normalEan(gtin.mid(1));
        if (rowBarcode == ean || ds->FieldByName(QStringLiteral("GTIN"))->AsString() == gtin) {
            IntoRow(Code, sgtin, {}, {}, MarkedMedHeader, QStringLiteral("Марка добавлена к списку марок для текущей позиции"));
            return;
        }
        // The row may hold unsaved input, so it is posted before the cursor leaves it, and the
        // bookmark leads back if no other row fits.
        const TBookmark here = ds->GetBookmark();
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
        // A hit leaves the cursor on the found row, and that row receives the mark without a
        // question. BARCODE is tried before GTIN.
        if (LocateRow("BARCODE", ean)) {
            IntoRow(Code, sgtin, {}, {}, QStringLiteral("Маркировканные мед.изделия"),
                    QStringLiteral("Марка добавлена к списку марок для штрихкода: ") + ean);
            return;
        }
        if (LocateRow("GTIN", gtin)) {
            IntoRow(Code, sgtin, {}, {}, QStringLiteral("Маркировканные мед.изделия"),
                    QStringLiteral("Марка добавлена к списку марок для GTIN: ") + gtin);
            return;
        }
        // IntoRow addresses the current row, so the cursor has to be back where the scan began
        // before the user is asked about adding the mark there.
        if (ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        // Either the goods' MDLP group or the row's own ISMARKING flag is enough to treat the
        // goods as tracked.
        const bool tracked = dm->Marks().GetMDLP_GROUP(goods).ID_GROUP != 0
            || ds->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 0;
        // No row matches the GTIN, so each of the three cases needs the user's consent, and a
        // refusal adds nothing. Only tracked goods with a blank barcode also receive the barcode
        // derived from the mark.
        if (tracked && !rowBarcode.isEmpty()) {
            if (Ask(QStringLiteral("InvoiceMarkConfirm"),
                    QStringLiteral("Код GTIN марки не найден в накладной\r\nДобавить эту марку в текущую позицию (GTIN марки и штрихкод не совпадают)?")))
                IntoRow(Code, sgtin, {}, {}, MarkedMedHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        } else if (tracked) {
            if (Ask(QStringLiteral("InvoiceMarkConfirm"),
                    QStringLiteral("Не найден товар по введенному GTIN марки, но текущая строка накладной имеет пустой штрихкод, и это товар является маркируемым.\r\nДобавить марку и штрихкод к этому товару?")))
                IntoRow(Code, sgtin, ean, {}, MarkedMedHeader,
                        QStringLiteral("Марка и ШТРИХКОД добавлены к списку марок для текущей позиции"));
        } else if (Ask(QStringLiteral("InvoiceMarkConfirm"),
                       QStringLiteral("Введенная марка опознана как мед.изделие, но её GTIN не совпадает ни с одним из имеющихся в накладной штрихкодов (EAN13)\r\nДобавить эту марку в текущую позицию, НЕ помеченную как маркированный товар?"))) {
            IntoRow(Code, sgtin, {}, {}, MarkedMedHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        }
        return;
    }
    const QString sscc = TMDLPUtils::ExtractSSCC(Code);
    // A package code has no GTIN to compare with the row, so the user confirms the row, and the
    // request carries the SSCC in place of an SGTIN.
    if (!sscc.isEmpty()) {
        if (Ask(QStringLiteral("InvoiceMarkConfirm"), QStringLiteral("Добавить данный SSCC в текущую строку?")))
            IntoRow(Code, {}, {}, sscc, MarkedMedHeader, QStringLiteral("Марка добавлена в текущую позицию"));
        return;
    }
    // The first 14 characters are treated as the GTIN, and the first 21 as the GTIN with 7
    // characters of serial.
    const QString head = Code.left(14), sgtin = Code.left(21);
    const QString refusal = QStringLiteral("Марка не опознана как принадлежащая товарам, подлежащим маркировке, ввести невозможно.");
    const bool alcohol = dm->Marks().IDGOODSInFilterEGAIS(goods);
    // With a numeric GTIN the row's barcode decides first. Tobacco without a barcode takes the one
    // from the mark, then alcohol goods accept the mark although the barcode differs, and anything
    // else is refused.
    if (CheckIntStr(head, false)) {
        const QString ean = normalEan(head.mid(1));
        if (ean == rowBarcode)
            IntoRow(Code, sgtin, {}, {}, QStringLiteral("Маркированный товар"),
                    QStringLiteral("Марка добавлена к списку марок для текущей позиции"));
        else if (rowBarcode.isEmpty()
                 && dm->Marks().GetGISMT_GROUP(goods).GisMTGroupCode.compare(QStringLiteral("tobacco"), Qt::CaseInsensitive) == 0)
            IntoRow(Code, sgtin, ean, {}, QStringLiteral("Маркированный товар"),
                    QStringLiteral("Марка и ШТРИХКОД добавлены к списку марок для текущей позиции"));
        else if (alcohol)
            IntoRow(Code, sgtin, {}, {}, QStringLiteral("Марка ЕГАИС"), QStringLiteral("Марка добавлена к списку марок в текущей строке"));
        else {
            emit sound(QStringLiteral("InvoiceMarkError"));
            emit notice(refusal, QString(), 1, 0);
        }
        return;
    }
    // A code that does not begin with 14 digits is accepted only when the row's goods pass the
    // alcohol filter.
    if (alcohol) {
        IntoRow(Code, sgtin, {}, {}, QStringLiteral("Марка ЕГАИС"), QStringLiteral("Марка добавлена к списку марок в текущей строке"), 3);
        return;
    }
    emit sound(QStringLiteral("InvoiceMarkError"));
    emit notice(refusal, QString(), 1, 0);
}

// Writes nothing and throws EInvoiceWarning on refusal, so callers run it before they change the
// dataset. The result holds isdisabled, nds and id_producers in that order; FillRowWithGoods reads
// the last two by index.
QVariantList TInInvoiceGoodsEntry::CheckedGoods(qint64 Value)
{
    // HasRight is optional: when it is not set, the right is not checked.
    if (FData->HasRight && !FData->HasRight(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY")))
        throw EInvoiceWarning(QStringLiteral("Нельзя редактировать состав документа данному пользователю"));
    const QVariantList goods =
        FData->Dm()->Queries().QueryValues(QStringLiteral("select isdisabled,nds,id_producers from goods where id = :id"), {}, {Value});
    if (goods.isEmpty())
        throw EInvoiceWarning(QStringLiteral("Не найден товар в справочнике с кодом ID = ") + QString::number(Value));
    // Disabled goods are still accepted for transfers and returns, or when IgnoreCheckNotUsedNN is
    // on.
    if (goods.value(0).toInt() == 1 && !IgnoreCheckNotUsedNN && !FData->Rows()->IsTransferOrReturn())
        throw EInvoiceWarning(QStringLiteral("Товар является отключенным, нельзя выбирать в приход отключенный товар!"));
    return goods;
}

void TInInvoiceGoodsEntry::FillRowWithGoods(qint64 Value, const QVariantList& Goods)
{
    TClientDataSet* ds = FData->TaThis();
    ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(Value);
    FData->Rows()->SetRecord();
    // Tested after SetRecord, so a row that has a PRICE_OUT by then keeps its taxes, producer and
    // prices, and the defaults go to rows still at zero.
    if (ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency().isZero())
        ApplyGoodsDefaults(Value, Goods.value(1).toInt(), Goods.value(2).toLongLong());
}

// Adds a new row for the goods; SetGoodsOfRow is the way to change the goods of the current one.
void TInInvoiceGoodsEntry::SetIDGoods(qint64 Value)
{
    TInInvoiceRows* rows = FData->Rows();
    const bool autoSumma = rows->AutoShowSumma;
    rows->AutoShowSumma = false;
    // The destructor puts AutoShowSumma back on every way out, including the exceptions thrown by
    // the checks and by Post.
    struct TRestore
    {
        TInInvoiceRows* r;
        bool v;
        ~TRestore() { r->AutoShowSumma = v; }
    } restore{rows, autoSumma};
    // Comes before KeepPendingRow, so refused goods do not cause the current row to be posted or
    // dropped.
    const QVariantList goods = CheckedGoods(Value);
    TClientDataSet* ds = FData->TaThis();
    KeepPendingRow();
    ds->Append();
    try {
        FillRowWithGoods(Value, goods);
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    } catch (...) {
        // A row that could not be filled is not left half made.
        if (ds->State() == dsInsert)
            ds->Cancel();
        throw;
    }
}

void TInInvoiceGoodsEntry::KeepPendingRow()
{
    // What was typed into the current row (series, expiry ...) is kept: posted, or dropped only
    // when the user agrees.
    TClientDataSet* ds = FData->TaThis();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        return;
    // A row begun without goods is the place the goods were meant for: it makes way.
    if (ds->State() == dsInsert && ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull()) {
        ds->Cancel();
        return;
    }
    // When the post fails and the user declines to drop the changes, the exception stops
    // SetIDGoods before Append, and the typed values stay in the open row.
    try {
        ds->Post();
        return;
    } catch (const std::exception& e) {
        if (AskConfirm(QStringLiteral("Текущая строка не может быть сохранена:\r\n") + ExceptionMessage(e)
                       + QStringLiteral("\r\nОтменить её изменения и добавить товар?"))
            != 1)
            throw EInvoiceWarning(QStringLiteral("Товар не добавлен: исправьте текущую строку накладной"));
    }
    ds->Cancel();
}

// Puts the goods into the current row and leaves it in edit state, so posting is up to the caller.
void TInInvoiceGoodsEntry::SetGoodsOfRow(qint64 Value)
{
    const QVariantList goods = CheckedGoods(Value);
    TClientDataSet* ds = FData->TaThis();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    FillRowWithGoods(Value, goods);
}

void TInInvoiceGoodsEntry::ApplyGoodsDefaults(qint64 Goods, int Nds, qint64 Producer)
{
    TClientDataSet* ds = FData->TaThis();
    TDM* dm = FData->Dm();
    TInInvoiceRows* rows = FData->Rows();
    ds->FieldByName(QStringLiteral("NDS"))->SetValue(Nds);
    const int setting = dm->Ini()->ReadInteger(QStringLiteral("common"), QStringLiteral("NDSValueOut"), -1);
    int out = 0;
    // A positive setting is one fixed rate for taxed goods: with 20, goods at 10 get 20 and goods
    // at 0 stay at 0. A setting of 0 leaves the outgoing rate at 0; a negative one, also the
    // default, derives it below.
    if (setting > 0)
        out = Nds != 0 ? setting : 0;
    else if (setting < 0) {
        // EqualNDS copies the incoming rate, except when the organisation works without NDS and
        // the rate is 0; that case goes to the look-up by barcode.
        if (rows->SharedBool(QStringLiteral("EqualNDS")) && (!dm->Orgs().IsWithoutNDS(FData->Header.IdOrgs, false) || Nds != 0))
            out = Nds;
        else
            out = dm->Helpers().GetNDSFromProducerBarcodes(ds->FieldByName(QStringLiteral("BARCODE"))->AsString(), Nds);
    }
    ds->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(dm->Helpers().CheckFixNDSOut(out));
    rows->SetRecordProducer(Producer);
    // A price already in the row is kept. Otherwise the registry entry that belongs to no storage
    // supplies it, rounded to two decimals.
    if (!rows->SharedBool(QStringLiteral("NoDefaultZCens")) && ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency().isZero()) {
        const QVariant price = dm->QueryValue(
            QStringLiteral("select first 1 price_in_current from goods_registries where id_goods = :id and id_storage is null"), {Goods});
        if (!price.isNull())
            ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(kmRoundTo(price.toDouble(), -2, rpDefault)));
    }
    // Runs after the taxes and PRICE are set, so the price check sees the values filled in above.
    rows->Pricing->CheckCenaInPrihod(true);
    // The remembered values are applied last so that they replace the producer taken from the
    // goods; 0 means nothing is remembered.
    if (InsProducer && rows->LastProducer != 0)
        rows->SetRecordProducer(rows->LastProducer);
    if (InsSertif && rows->LastSertif != 0)
        rows->SetRecordIDCertif(rows->LastSertif);
    if (InsAnalize && rows->LastAnalize != 0)
        rows->SetRecordIDAnalize(rows->LastAnalize);
}

// An unknown code ends with a notice and no change. A known one adds a new row through SetIDGoods.
void TInInvoiceGoodsEntry::SetCodeGoods(const QString& Code)
{
    const QVariant id = FData->Dm()->QueryValue(QStringLiteral("select id from goods where code = :code"), {Code.trimmed()});
    if (id.isNull() || !id.isValid()) {
        emit notice(QStringLiteral("Код ") + Code + QStringLiteral(" не найден в справочнике товаров"), QString(), 1, 0);
        return;
    }
    SetIDGoods(id.toLongLong());
}

// Adds a return row for a sold row. The sale and its link to the incoming batch are checked before
// Append, so a bad ID leaves no half-made row.
void TInInvoiceGoodsEntry::SetRowFromOutJournalGoods(qint64 ID, const TRational& Quantity)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active())
        throw Exception(QStringLiteral("Накладная возврата не открыта!"));
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    const QVariantList sold = FData->Dm()->Queries().QueryValues(
        QStringLiteral("select a.id, a.id_in_invoices_rows from out_invoices_rows a where id = :Id"), {}, {ID});
    if (sold.isEmpty())
        throw Exception(QStringLiteral("Не найдена строка расхода с ID = ") + QString::number(ID));
    if (sold.value(1).isNull())
        throw Exception(QStringLiteral("Не указана ссылка на приход в данной строке расхода с ID = ") + QString::number(ID));
    const qint64 batchRow = sold.value(1).toLongLong();
    const QVariant card = FData->Dm()->QueryValue(QStringLiteral("select id_cards from in_invoices_rows where id = :id"), {batchRow});
    ds->Append();
    // The batch row's ID is lent to the new row while SetRecord runs, and is cleared right after
    // it.
    ds->FieldByName(QStringLiteral("ID"))->SetValue(batchRow);
    FData->Rows()->SetRecord();
    // The returned row is a row of this invoice: the batch row it came from is read, never written.
    ds->FieldByName(QStringLiteral("ID"))->Clear();
    // This write fires CardChanged, which may fill a blank BARCODE but needs ID_GOODS in the row,
    // so it has to follow SetRecord.
    ds->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(card);
    ds->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->SetValue(ID);
    // The quantity is kept as a fraction: half a package is stored as QUANTITY 1 with
    // QUANTITY_DNMR 2. The summary is computed once both parts are in place.
    ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Quantity.DenominatorAsVariant());
    ds->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity.Numerator);
    FData->Rows()->SetRecordSummary();
    ds->Post();
    // A caller adding many rows with controls disabled gets no summary signal for each of them.
    if (FData->Rows()->AutoShowSumma && !ds->ControlsDisabled())
        emit FData->Rows()->summaryNeeded();
}

// Adds the rows' barcodes to producers_barcodes and counts the outcome of each row. The walk has a
// single commit, and an exception skips it and discards the counts.
TInInvoiceGoodsEntry::TSaveResult TInInvoiceGoodsEntry::SaveBarcodesInReestr(TSaveMode Mode)
{
    TSaveResult r;
    TClientDataSet* ds = FData->TaThis();
    // Without this post, a barcode just typed into the current row would still be pending when the
    // rows are read.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    if (!ds->Active() || ds->IsEmpty())
        return r;
    const TBookmark here = ds->GetBookmark();
    // A copy, so the walk keeps to the selection as it was before the cursor starts moving.
    const QSet<int> selection = FData->Rows()->Selection;
    ds->DisableControls();
    TFbTransaction tr(FData->DB());
    tr.setParams(true, false, true);
    try {
        TFbTransactionScope scope(tr);
        // Both queries share the transaction, so a code inserted earlier in the walk is found
        // again: two rows with the same new barcode give one Added and one NotChanged.
        TFbQuery insert(&tr), find(&tr);
        insert.setSQL(QStringLiteral("insert into producers_barcodes(barcode,id_goods,id_producers) values (:barcode,:id_goods,:id_producers)"));
        find.setSQL(QStringLiteral("select id from producers_barcodes where barcode = :barcode"));
        auto one = [&] {
            // A row without a barcode offers its GTIN less the first digit. Codes of five
            // characters or fewer, and rows without goods, are counted as skipped.
            QString code = ds->FieldByName(QStringLiteral("BARCODE"))->AsString();
            if (code.isEmpty())
                code = ds->FieldByName(QStringLiteral("GTIN"))->AsString().mid(1);
            const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
            if (goods == 0 || code.size() <= 5) {
                ++r.SkippedNoParams;
                return;
            }
            find.setParam(0, code);
            find.execute();
            const bool known = !find.eof();
            find.close();
            // The look-up is by barcode alone, so a code already registered to other goods is left
            // with them.
            if (known) {
                ++r.NotChanged;
                return;
            }
            insert.setParam(0, code);
            insert.setParam(1, goods);
            insert.setParam(2, ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value());
            insert.execute();
            ++r.Added;
        };
        // SelectedOrCurrent walks the table only when something is selected; with an empty
        // selection it saves the current row alone.
        const bool all = Mode == TSaveMode::All || (Mode == TSaveMode::SelectedOrCurrent && !selection.isEmpty());
        if (!all) {
            one();
        } else {
            for (ds->First(); !ds->Eof(); ds->Next())
                if (Mode == TSaveMode::All || selection.contains(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()))
                    one();
        }
        tr.commit();
    } catch (...) {
        // The cursor and controls are restored here as well as on the normal path; otherwise the
        // grid would stay frozen after a database error.
        if (ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        ds->EnableControls();
        throw;
    }
    if (ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    ds->EnableControls();
    return r;
}

// Counters at zero are left out, so a run with 3 added and nothing else gives the heading and one
// line.
QString TInInvoiceGoodsEntry::SaveResultText(const TSaveResult& r)
{
    QString text = QStringLiteral("Операция завершена.");
    if (r.SkippedNoParams > 0)
        text += QStringLiteral("\rПропущено ") + QString::number(r.SkippedNoParams) + QStringLiteral(", недостаточно параметров");
    if (r.Added > 0)
        text += QStringLiteral("\rДобавлено: ") + QString::number(r.Added) + QStringLiteral(" кодов");
    if (r.NotChanged > 0)
        text += QStringLiteral("\rБез изменений: ") + QString::number(r.NotChanged) + QStringLiteral(" кодов");
    return text;
}

void TInInvoiceGoodsEntry::BarCodeChanged(TField* Sender)
{
    TDataSet* ds = Sender->DataSet();
    // Code that fills rows with controls disabled, as SetBarcode does, sets the goods itself and
    // must not trigger the look-up here.
    if (ds->ControlsDisabled())
        return;
    emit FData->Rows()->documentChanged();
    const QString normal = CorrectBarCode(Sender->AsString(), false, false, false, false);
    if (normal != Sender->AsString()) {
        // This assignment fires the event again, and the nested call does the rest with the
        // corrected text, hence the return. It relies on CorrectBarCode leaving its own output
        // unchanged; otherwise the calls would not end.
        Sender->SetValue(normal);
        return;
    }
    // A new barcode does not replace goods already chosen for the row.
    if (normal.isEmpty() || !ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull())
        return;
    TDM* dm = FData->Dm();
    // Here producers_barcodes comes before goods, the reverse of SetBarcode, so a barcode present
    // in both tables takes its goods from producers_barcodes.
    QVariantList found = dm->Queries().QueryValues(QStringLiteral("select id_goods, id_producers from producers_barcodes where barcode = :barcode"), {}, {normal});
    if (found.isEmpty() || found.value(0).isNull())
        found = dm->Queries().QueryValues(QStringLiteral("select id, id_producers from goods where barcode = :barcode"), {}, {normal});
    qint64 goods = found.isEmpty() ? 0 : found.value(0).toLongLong();
    qint64 producer = found.isEmpty() ? 0 : found.value(1).toLongLong();
    // The listener fills goods and producer through pointers to locals, so it must answer before
    // the emit returns. If it leaves goods at 0, the row stays without goods.
    if (goods == 0 && FData->Rows()->SharedBool(QStringLiteral("AddBarCodeInProducerIfNotFound")))
        emit producerBarcodeNeeded(normal, &goods, &producer);
    if (goods == 0)
        return;
    ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(goods);
    // An unknown producer is stored as null, not as 0.
    ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(producer != 0 ? QVariant(producer) : QVariant());
}

void TInInvoiceGoodsEntry::CardChanged(TField* Sender)
{
    TDataSet* ds = Sender->DataSet();
    // A barcode is supplied only for a row that has a card and goods but no barcode. The setting
    // counts as on when it is absent.
    if (Sender->IsNull() || !ds->FieldByName(QStringLiteral("BARCODE"))->IsNull()
        || ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull() || !FData->Rows()->SharedBool(QStringLiteral("GenBarcodeWithBPList"), true))
        return;
    const QVariant code = FData->Dm()->QueryValue(
        QStringLiteral("select first 1 barcode from producers_barcodes where id_goods = :id_goods and id_producers = :id_producers"),
        {ds->FieldByName(QStringLiteral("ID_GOODS"))->Value(), ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value()});
    // Writing BARCODE fires BarCodeChanged, which then just normalises the text, because ID_GOODS
    // is already set. When no barcode is found the field stays null.
    if (!code.toString().isEmpty())
        ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(code);
}
