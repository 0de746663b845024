// The checks before a save of an incoming invoice and the save: one write transaction (read
// committed, record versions, no wait) under the header lock; new ids reach the rows, cards and
// marks only after the commit, so a save that rolled back can be repeated whole.
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/InInvoiceColumns.h"
#include "invoices_in/InvoiceSaveKit.h"

#include "core/Currency.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "scripting/FastScriptUnitRunner.h"
#include "services/ActiveProcessUnit.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace invoicesave;

namespace {

const QString kNotFound = QStringLiteral("( Не найдено! )");

QVariant nullIfEmpty(const QVariant& v)
{
    return InColumnValue(v, TInNull::WhenEmpty);
}

} // namespace

bool TInInvoiceData::Ask(const QString& Question) const
{
    return !NoDialog && Confirm && Confirm(Question);
}

bool TInInvoiceData::Right(const QString& Key) const
{
    return !HasRight || HasRight(Key);
}

TInInvoiceRowCounts TInInvoiceData::CountRows(bool IsReturn)
{
    TInInvoiceRowCounts n;
    bool thresholdOn = !Settings.SmallPercent.trimmed().isEmpty();
    const double threshold = Settings.SmallPercent.trimmed().replace(u',', u'.').toDouble();
    auto num = [this](const char* f) { return FTaThis->FieldByName(QLatin1String(f))->AsFloat(); };
    auto money = [&num](const char* f) { return Currency::fromDouble(num(f)); };
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        if (num("BALANCE_FUTURE") < 0 || num("BALANCE_FUTURE_CARDS") < 0 || num("BALANCE_FUTURE_STORAGE") < 0)
            n.NegativeBalance = true;
        if (money("PRICE_OUT") == Currency())
            ++n.ZeroPrices;
        if (money("PRICE_REGISTRY") != money("PRICE_RP"))
            ++n.RegistryDiffers;
        if (money("PRICE_REGISTRY") > money("PRICE_RP"))
            ++n.RegistryHigher;
        if (money("MAXPRICE_OUT") != Currency() && money("PRICE_OUT") > money("MAXPRICE_OUT"))
            ++n.AboveMaxPrice;
        if (money("MAXPRICE_OUT_REG") != Currency() && money("PRICE_OUT") > money("MAXPRICE_OUT_REG"))
            ++n.AboveMaxPriceReg;
        if (!DisablePriceWarnings && thresholdOn && num("PERCENT") <= threshold && !IsReturn)
            ++n.SmallMarkup;
        if (FTaThis->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt() != 0)
            ++n.BadSeries;
    }
    return n;
}

QString TInInvoiceData::CheckRefusal()
{
    if (!FTaThis->Active())
        return QStringLiteral("Таблица в накладной не открыта");
    if (CheckQntMode)
        return QStringLiteral("Вы находитесь в режиме сверки количества и штрихкодов, сохранение невозможно.");
    if (!NacAltGrChecked && Settings.NacAltGrControl != 0 && Header.IdDocReasons != 0) {
        const QString refusal = NacAltGrRefusal(FDM, Header.IdDocReasons, Settings.NacAltGrControl, Settings.NacAltGrControlOsnIn,
                                                [this](const QString& Question) { return Ask(Question); });
        if (!refusal.isEmpty())
            return refusal;
    }
    if (Header.IdStorage == 0)
        return QStringLiteral("Необходимо указать склад");
    if (StorageText == kNotFound)
        return QStringLiteral("Неверно выбран склад!");
    if (Header.IdOrgs == 0)
        return QStringLiteral("Необходимо указать поставщика!");
    if (OrgText == kNotFound)
        return QStringLiteral("Неверно выбран поставщик!");
    if (Header.IdDocReasons == 0)
        return QStringLiteral("Необходимо указать основание в накладной!");
    if (DocReasonText == kNotFound)
        return QStringLiteral("Неверно выбрано основание в накладной!");
    if (!Right(QStringLiteral("OPER:IN_INVOICES:EDIT")))
        return QStringLiteral("У данного пользователя нет доступа к данной операции");
    const bool isNew = FActiveID == 0;
    if (!isNew && !(IsAdmin && IsAdmin())) {
        const QDateTime date(Header.DateDoc, QTime());
        const bool dateOk = (Header.DateDoc == QDate::currentDate() || Right(QStringLiteral("OPER:IN_INVOICES:EDIT:OLD_DATE"))) &&
                            FDM->DocReasons().CheckMinDateDocsEdit(date, false) && FDM->DocReasons().CheckMinDateSeeDoc(date);
        if (!dateOk)
            return QStringLiteral("Ограничение доступа к старым документам");
    }
    if (!Header.DateDoc.isValid())
        return QStringLiteral("Пустая дата накладной");
    const bool isReturn = FDM->DocReasons().IsReturn(Header.IdDocReasons);
    const bool isReturnOrTransfer = isReturn || FDM->DocReasons().IsTransfer(Header.IdDocReasons);
    if (isNew && Header.NumberDoc.trimmed().isEmpty() && Settings.DisableGensInDocs)
        Header.NumberDoc = FDM->GetNewDocNumber(nullptr, dtInInvoice, Header.IdStorage, Header.DateDoc, Header.IdDocReasons);

    // A row without goods cannot be written: the save is refused naming it, the document stays.
    int rowNo = 0;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        ++rowNo;
        const qint64 goods = FTaThis->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        if (goods == 0 || FDM->QueryValue(QStringLiteral("select id from goods where id = :id"), {goods}).isNull())
            return QStringLiteral("В строке %1 не указан товар или его нет в справочнике, сохранение невозможно!").arg(rowNo);
    }
    if (FTaThis->RecordCount() == 0) {
        if (isNew)
            return QStringLiteral("Новая накладная пуста, сохранение невозможно!");
        return {};
    }
    int cardMismatches = 0;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        const qint64 outRow = FTaThis->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->AsLargeInt();
        if (outRow == 0)
            continue;
        const qint64 source = FDM->QueryValue(QStringLiteral("select r.id_cards from out_invoices_rows o join in_invoices_rows r "
                                                             "on r.id = o.id_in_invoices_rows where o.id = :id"),
                                              {outRow}).toLongLong();
        const qint64 own = FTaThis->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        if (source != 0 && (isReturnOrTransfer ? source != own : source == own))
            ++cardMismatches;
    }
    if (cardMismatches > 0)
        return isReturnOrTransfer ? QStringLiteral("Неверные номера карточек во вторичном приходе: они должны повторять номера карт, с которых они сгенерированы")
                                  : QStringLiteral("Неверные номера карточек в первичном приходе: повторяют номера карт, с которых они сгенерированы");
    const TInInvoiceRowCounts n = CountRows(isReturn);
    const QString pos = QStringLiteral(" Позиций: ");
    if (n.NegativeBalance && !Ask(QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?")))
        return QStringLiteral("Появятся отрицательные остатки");
    struct TWarning { bool on; int count; QString question; QString refusal; };
    const QString smallText = QStringLiteral("Некоторые товары имеют наценку меньше или равную минимальной (") + Settings.SmallPercent + u')';
    const TWarning warnings[] = {
        {Settings.ConfirmNullPrices, n.ZeroPrices,
         QStringLiteral("Некоторые товары имеют нулевую отпускную цену.") + pos + QString::number(n.ZeroPrices),
         QStringLiteral("Некоторые товары имеют нулевую отпускную цену")},
        {!DisablePriceWarnings && Settings.ConfirmPriceReg, n.RegistryDiffers,
         QStringLiteral("Некоторые товары имеют цену реестра справочную, отличающуюся от данных по накладной поставщика.") + pos + QString::number(n.RegistryDiffers),
         QStringLiteral("Некоторые товары имеют цену реестра справочиную, отличающуюся от данных по накладной поставщика.") + pos + QString::number(n.RegistryDiffers)},
        {!DisablePriceWarnings && Settings.ConfirmPriceReg1, n.RegistryHigher,
         QStringLiteral("Некоторые товары имеют цену реестра в накладной поставщика выше, чем справочная.") + pos + QString::number(n.RegistryHigher), {}},
        {Settings.ConfirmMaxPrices, n.AboveMaxPrice,
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной.") + pos + QString::number(n.AboveMaxPrice), {}},
        {Settings.ConfirmMaxPricesReg, n.AboveMaxPriceReg,
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной от цены реестра.") + pos + QString::number(n.AboveMaxPriceReg), {}},
        {true, n.SmallMarkup, smallText + u'.' + pos + QString::number(n.SmallMarkup), {}},
        {Settings.ConfirmBadSeria, n.BadSeries,
         QStringLiteral("Найдены товары с замечаниями по забраковке.") + pos + QString::number(n.BadSeries) + QStringLiteral("\r\nПродолжить?"),
         QStringLiteral("Некоторые товары имеют замечания по забраковке.") + pos + QString::number(n.BadSeries)},
    };
    for (const TWarning& w : warnings)
        if (w.on && w.count > 0 && !Ask(w.question))
            return w.refusal.isEmpty() ? w.question : w.refusal;
    return {};
}

bool TInInvoiceData::Check()
{
    MSGResult = RunChecks(FTaThis, [this] { return CheckRefusal(); });
    return MSGResult.isEmpty();
}

bool TInInvoiceData::SaveInvoice()
{
    MSGResult.clear();
    IsInvoiceDeleted = false;
    if (!Check())
        return false;
    TActiveProcess busy;
    std::unique_ptr<IWaitWindow> wait = CreateSaveWaitWindow(FTaThis->RecordCount());
    const TScopedValue<IWaitWindow*> waiting(FWait, wait.get());
    const qint64 oldId = FActiveID;
    try {
        if (FTaThis->RecordCount() == 0)
            DeleteDocument();
        else
            WriteDocument();
    } catch (const std::exception& e) {
        MSGResult = ExceptionMessage(e);
        return false;
    }
    if (IsInvoiceDeleted) {
        Close();
        return true;
    }
    const QList<qint64> ids = SavedIds(oldId, FActiveID);
    AddMessage(MSGResult, UpdateBalancesAfterSave(FDM, ids, {}));
    QueueRefreshBalancesGoods();
    if (oldId == 0 && Settings.CheckBarcodesInPB && !FRows->IsTransferOrReturn()) {
        try {
            FRows->GoodsEntry->SaveBarcodesInReestr(TInInvoiceGoodsEntry::TSaveMode::All);
        } catch (const std::exception& e) {
            MSGResult += (MSGResult.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                         QStringLiteral("Автосохранение штрихкодов производителей: \r\n") + ExceptionMessage(e);
        }
    }
    const QString script = Settings.ScriptAfterSave.trimmed();
    if (!script.isEmpty()) {
        try {
            DoCommandLineWithParams(script, CommandKind::ckAuto,
                                    {QStringLiteral("ID:int64"), QStringLiteral("MyWait:tMyWait"),
                                     QStringLiteral("NoDialog :boolean")},
                                    {FActiveID, QVariant(), NoDialog});
        } catch (const std::exception& e) {
            MSGResult += (MSGResult.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                         QStringLiteral("Ошибка исполнения скрипта, запускаемого после сохранения накладной:\r\n") +
                         ExceptionMessage(e);
        }
    }
    UnlockImportInvoice();
    CheckQntMode = false;
    return true;
}

void TInInvoiceData::saveStep(const QString& Text)
{
    emit stage(Text);
    SaveStep(FWait, Text);
}

void TInInvoiceData::checkSaveStop()
{
    CheckSaveStop(FWait);
}

namespace {

// Locks the header of a stored document and refuses when another save changed it since it was
// read or written here.
void lockHeader(TSaveStatements& st, qint64 id, qint64 loadedSid)
{
    TFbQuery& lock = st(QStringLiteral("select id, sid from in_invoices where id = :id with lock"));
    lock.setParam(0, id);
    lock.execute();
    if (lock.eof())
        throw Exception(QStringLiteral("Данный документ с ID = ") + QString::number(id) + QStringLiteral(" не найден в базе!") +
                        QStringLiteral("\r\rВозможно, он был кем-то удален только что.\rСохранение невозможно"));
    const qint64 sid = lock.value(1).toLongLong();
    lock.close();
    if (sid != loadedSid)
        throw Exception(QStringLiteral("Документ изменен другим пользователем. Откройте его заново."));
}

} // namespace

void TInInvoiceData::DeleteDocument()
{
    saveStep(QStringLiteral("Удаление документа"));
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TSaveStatements st(&tr);
    lockHeader(st, FActiveID, FLoadedSID);
    st(QStringLiteral("delete from in_invoices where id = ") + QString::number(FActiveID)).execute();
    scope.commit();
    IsInvoiceDeleted = true;
}

void TInInvoiceData::WriteDocument()
{
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TSaveStatements st(&tr);
    const TInInvoiceHeader& h = Header;
    qint64 docId = FActiveID;

    saveStep(QStringLiteral("Шапка документа"));
    bool numberOk = false;
    const qint64 number = h.NumberDoc.trimmed().toLongLong(&numberOk);
    // The header's columns with their values, for the update and the insert alike.
    const THeaderValues headerValues{
        {QStringLiteral("NUMBER_DOC"), nullIfEmpty(numberOk ? QVariant(QString::number(number)) : QVariant())},
        {QStringLiteral("NUMBER_DOC_ORGS"), nullIfEmpty(h.NumberDocOrgs)},
        {QStringLiteral("DATE_DOC"), QVariant(h.DateDoc)},
        {QStringLiteral("DATE_DOC_ORGS"), nullIfEmpty(h.DateDocOrgs)},
        {QStringLiteral("DATE_FACT_ORGS"), nullIfEmpty(h.DateFactOrgs)},
        {QStringLiteral("NUMBER_FACT_ORGS"), nullIfEmpty(h.NumberFactOrgs)},
        {QStringLiteral("ID_DOC_REASONS"), nullIfEmpty(h.IdDocReasons)},
        {QStringLiteral("PAY_DEADLINE"), nullIfEmpty(h.PayDeadline)},
        {QStringLiteral("ID_ORGS"), QVariant(h.IdOrgs)},
        {QStringLiteral("ID_ORGS_CONSIGNOR"), nullIfEmpty(h.IdOrgsConsignor)},
        {QStringLiteral("ID_ORGS_AGENT"), nullIfEmpty(h.IdOrgsAgent)},
        {QStringLiteral("DATE_SHIPPING"), nullIfEmpty(h.DateShipping)},
        {QStringLiteral("INFO_ORG"), nullIfEmpty(h.InfoOrg)},
        {QStringLiteral("INFO_STORAGE"), nullIfEmpty(h.InfoStorage)},
        {QStringLiteral("INFO_REASON"), nullIfEmpty(h.InfoReason)},
        {QStringLiteral("ID_IN_ORGS_CONTRACTS"), nullIfEmpty(h.IdContracts)},
        {QStringLiteral("CASH_SERIAL_NUM"), nullIfEmpty(h.CashSerialNumber)},
        {QStringLiteral("CASH_SESSION"), nullIfEmpty(h.CashSession)},
        {QStringLiteral("CASH_NUMBER_DOC"), nullIfEmpty(h.CashNumberDoc)},
        {QStringLiteral("ID_IMPORT_INVOICES"), nullIfEmpty(h.IdImportInvoice)},
        {QStringLiteral("INFO_PREQ"), nullIfEmpty(h.InfoPreq.trimmed())},
        {QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE"), nullIfEmpty(h.IdOrgsSourceOfFinance)},
        {QStringLiteral("DT_ACCEPTED"), nullIfEmpty(h.DTAccepted)},
        {QStringLiteral("CASH_SERIAL_NUMBER_FN"), nullIfEmpty(h.CashSerialNumberFN)},
        {QStringLiteral("CASH_REG_NUMBER_FN"), nullIfEmpty(h.CashRegNumberFN)},
        {QStringLiteral("CASH_NUMBER_DOC_FN"), nullIfEmpty(h.CashNumberDocFN)},
        {QStringLiteral("CASH_SIGN_DOC_FN"), nullIfEmpty(h.CashSignDocFN)},
    };
    if (docId != 0)
        lockHeader(st, docId, FLoadedSID);
    docId = WriteHeader(st, TInvoiceTables{QStringLiteral("in")}, docId, headerValues,
                        {{QStringLiteral("ID_STORAGE"), h.IdStorage}, {QStringLiteral("TIME_DOC"), QTime::currentTime()}});

    SaveAdvValues(st, TInvoiceTables{QStringLiteral("in")}, docId, h.AdvValues);

    // Cards of the stored rows: CNT_ROWS 0 when the row made its card.
    saveStep(QStringLiteral("Товар документа - сбор данных"));
    QHash<qint64, qint64> cardRows;
    {
        TFbQuery& q = st(QStringLiteral("select b.id,(select count(*) from in_invoices_rows where id_cards = b.id and b.id_in_invoices_rows<>a.id) as cnt_rows "
                                        " from in_invoices_rows a join cards b on a.id_cards = b.id where a.id_in_invoices = :id"));
        q.setParam(0, docId);
        for (q.execute(); !q.eof(); q.next())
            cardRows.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
    }

    saveStep(QStringLiteral("Товар документа: удалённые строки..."));
    for (FTaThisDEL->First(); !FTaThisDEL->Eof(); FTaThisDEL->Next()) {
        TFbQuery& q = st(QStringLiteral("delete from in_invoices_rows where id = :id"));
        q.setParam(0, FTaThisDEL->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
        const qint64 card = FTaThisDEL->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        if (card != 0 && cardRows.contains(card) && cardRows.value(card) == 0) {
            TFbQuery& dc = st(QStringLiteral("delete from cards where id = :id"));
            dc.setParam(0, card);
            dc.execute();
        }
        checkSaveStop();
    }
    for (FCDSMarksDel->First(); !FCDSMarksDel->Eof(); FCDSMarksDel->Next()) {
        TFbQuery& q = st(QStringLiteral("delete from in_invoices_marks where id = :id"));
        q.setParam(0, FCDSMarksDel->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
    }

    // Rows in the order they were added; ids given here are kept aside until the commit.
    saveStep(QStringLiteral("Товар документа: измененные и добавленные строки и карточки"));
    QList<QPair<int, TBookmark>> order;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next())
        order.append({FTaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), FTaThis->GetBookmark()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    struct TNewIds { qint64 Row = 0; qint64 Card = 0; };
    QHash<int, TNewIds> newRowIds;
    QHash<int, qint64> newMarkIds;  // by ID_LOCAL
    const QHash<int, QList<TBookmark>> marksOfRow = MarksByRow(FCDSMarks);
    // The stored marks of the document, read once (after the deleted marks went).
    const QHash<qint64, QHash<qint64, TStoredMark>> storedMarks =
        docId != 0 ? StoredMarks(st, TInvoiceTables{QStringLiteral("in")}, docId) : QHash<qint64, QHash<qint64, TStoredMark>>();
    const QList<TInColumn>& rowCols = InRowColumns();
    const QList<TInColumn>& cardCols = InCardColumnSpecs();
    const QString rowUpdate = updateDistinct(QStringLiteral("in_invoices_rows"), ColumnNames(rowCols));
    const QString rowInsert = insertReturning(QStringLiteral("in_invoices_rows"), ColumnNames(rowCols));
    const QList<TInColumn> cardUpdateCols = cardCols.mid(1);
    const QString cardUpdate = updateDistinct(QStringLiteral("cards"), ColumnNames(cardUpdateCols));
    const QString cardInsert = insertReturning(QStringLiteral("cards"), ColumnNames(cardCols));
    for (const auto& [idPrimary, bookmark] : order) {
        FTaThis->GotoBookmark(bookmark);
        qint64 rowId = FTaThis->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        const bool newRow = rowId == 0;
        qint64 cardId = FTaThis->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        TFbQuery& qr = st(newRow ? rowInsert : rowUpdate);
        BindColumns(qr, rowCols, FTaThis, docId);
        if (!newRow)
            qr.setParam(QStringLiteral("ID"), rowId);
        qr.execute();
        if (newRow)
            rowId = qr.value(0).toLongLong();
        qr.close();

        const bool newCard = cardId == 0;
        TFbQuery& qc = st(newCard ? cardInsert : cardUpdate);
        // An update keeps the row that made the card as its owner.
        BindColumns(qc, newCard ? cardCols : cardUpdateCols, FTaThis, rowId);
        if (!newCard)
            qc.setParam(QStringLiteral("ID"), cardId);
        qc.execute();
        if (newCard) {
            cardId = qc.value(0).toLongLong();
            qc.close();
            TFbQuery& link = st(QStringLiteral("update in_invoices_rows set id_cards = :id_cards where id = :id"));
            link.setParam(QStringLiteral("id_cards"), cardId);
            link.setParam(QStringLiteral("id"), rowId);
            link.execute();
        }
        if (newRow || newCard)
            newRowIds.insert(idPrimary, {newRow ? rowId : 0, newCard ? cardId : 0});

        // Link to the document the row was made from.
        const QVariant outRow = FTaThis->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->Value();
        const QVariant spec = FTaThis->FieldByName(QStringLiteral("ID_SPEC"))->Value();
        const bool linked = !outRow.isNull() || !spec.isNull();
        if (linked) {
            qint64 joinId = 0;
            if (!newRow) {
                TFbQuery& q = st(QStringLiteral("select id,id_in_invoices_rows,id_out_invoices_rows,id_spec_rows from  in_invoices_rows_join where id_in_invoices_rows = :id_in_invoices_rows"));
                q.setParam(0, rowId);
                q.execute();
                if (!q.eof())
                    joinId = q.value(0).toLongLong();
                q.close();
            }
            TFbQuery& q = st(joinId == 0
                                 ? QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows,id_out_invoices_rows,id_spec_rows) values (:id_in_invoices_rows,:id_out_invoices_rows,:id_spec_rows)")
                                 : QStringLiteral("update in_invoices_rows_join set id_in_invoices_rows = :id_in_invoices_rows ,id_out_invoices_rows = :id_out_invoices_rows ,id_spec_rows = :id_spec_rows where id = :id "
                                                  "and (id_out_invoices_rows is distinct from :id_out_invoices_rows or id_spec_rows is distinct from :id_spec_rows)"));
            q.setParam(QStringLiteral("id_in_invoices_rows"), rowId);
            q.setParam(QStringLiteral("id_out_invoices_rows"), outRow);
            q.setParam(QStringLiteral("id_spec_rows"), spec);
            if (joinId != 0)
                q.setParam(QStringLiteral("id"), joinId);
            q.execute();
        } else if (!newRow) {
            TFbQuery& q = st(QStringLiteral("delete from in_invoices_rows_join where id_in_invoices_rows = :id"));
            q.setParam(0, rowId);
            q.execute();
        }

        // Extra prices of the card, the i-th stored one against the i-th of the list.
        {
            const QString list = TDMHelpers::CheckCurrencyList(FTaThis->FieldByName(QStringLiteral("ADVPRICESIN"))->AsString(), QStringLiteral(";"), QStringLiteral(";"));
            const TCurrencyDynArray prices = TDMHelpers::GetCurrencyArrFromList(list);
            QList<QPair<qint64, Currency>> stored;
            TFbQuery& q = st(QStringLiteral("select * from cards_prices_in where id_cards = :ID order by ID"));
            q.setParam(0, cardId);
            for (q.execute(); !q.eof(); q.next())
                stored.append({q.value(QStringLiteral("ID")).toLongLong(), Currency::fromDouble(q.value(QStringLiteral("PRICE")).toDouble())});
            q.close();
            for (int i = 0; i < stored.size(); ++i) {
                if (i < prices.size()) {
                    if (stored[i].second == prices[i])
                        continue;
                    TFbQuery& u = st(QStringLiteral("update cards_prices_in  set price=:price where id = :id"));
                    u.setParam(QStringLiteral("price"), prices[i].toDouble());
                    u.setParam(QStringLiteral("id"), stored[i].first);
                    u.execute();
                } else {
                    TFbQuery& d = st(QStringLiteral("delete from cards_prices_in where id = :ID"));
                    d.setParam(0, stored[i].first);
                    d.execute();
                }
            }
            for (qsizetype i = stored.size(); i < prices.size(); ++i) {
                TFbQuery& ins = st(QStringLiteral("insert into cards_prices_in (id_cards,price) values (:id_cards,:price) returning (id)"));
                ins.setParam(QStringLiteral("id_cards"), cardId);
                ins.setParam(QStringLiteral("price"), prices[i].toDouble());
                ins.execute();
            }
        }

        // Marks of the row; a mark taken from the scanner buffer is linked to it there.
        {
            TRowMarksSave marks;
            marks.RowId = rowId;
            marks.NewRow = newRow;
            const QHash<qint64, TStoredMark> rowStored = storedMarks.value(rowId);
            marks.Stored = &rowStored;
            marks.OnMark = [&](qint64 markId) {
                const qint64 buffer = FCDSMarks->FieldByName(QStringLiteral("ID_MARKS_BUFFER"))->AsLargeInt();
                if (buffer == 0)
                    return;
                TFbQuery& q = st(QStringLiteral("update marks_buffer set id_in_invoices_marks = :mark where id = :id and id_in_invoices_marks is distinct from :mark"));
                q.setParam(QStringLiteral("mark"), markId);
                q.setParam(QStringLiteral("id"), buffer);
                q.execute();
            };
            SaveRowMarks(st, TInvoiceTables{QStringLiteral("in")}, FCDSMarks, marksOfRow.value(idPrimary), marks, newMarkIds);
        }
        if (newRow && FTaThis->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger() != 0)
            FDM->Goods().ChangeInInvoicesRowsBlock(rowId, 1, &tr);
        checkSaveStop();
    }

    TFbQuery& done = st(QStringLiteral("update in_invoices set doc_status = 1 where id = :id"));
    done.setParam(0, docId);
    done.execute();
    TFbQuery& sid = st(QStringLiteral("select sid from in_invoices where id = :id"));
    sid.setParam(0, docId);
    sid.execute();
    const qint64 newSid = sid.value(0).toLongLong();
    sid.close();
    saveStep(QStringLiteral("Фиксация изменений"));
    scope.commit();

    // Committed: the ids reach the document.
    FActiveID = docId;
    FLoadedSID = newSid;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        const auto it = newRowIds.constFind(FTaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
        FTaThis->Edit();
        if (it != newRowIds.constEnd()) {
            if (it->Row != 0)
                FTaThis->FieldByName(QStringLiteral("ID"))->SetValue(it->Row);
            if (it->Card != 0)
                FTaThis->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(it->Card);
        }
        FTaThis->FieldByName(QStringLiteral("ID_IN_INVOICES"))->SetValue(docId);
        FTaThis->Post();
    }
    FTaThis->First();
    for (FCDSMarks->First(); !FCDSMarks->Eof(); FCDSMarks->Next()) {
        const auto it = newMarkIds.constFind(FCDSMarks->FieldByName(QStringLiteral("ID_LOCAL"))->AsInteger());
        if (it == newMarkIds.constEnd())
            continue;
        FCDSMarks->Edit();
        FCDSMarks->FieldByName(QStringLiteral("ID"))->SetValue(*it);
        FCDSMarks->Post();
    }
    FTaThisDEL->EmptyDataSet();
    FCDSMarksDel->EmptyDataSet();
}
