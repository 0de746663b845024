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
#include "core/SysUtils.h"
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
#include <functional>
#include <memory>

using namespace invoicesave;

namespace inInvoiceSave {
namespace {

// Marker text that stands in for a name that could not be matched. CheckRefusal compares
// StorageText, OrgText and DocReasonText with it exactly, so whatever fills those texts has to use
// the same spelling, inner spaces included.
const QString notFound = QStringLiteral("( Не найдено! )");

// Used by headerValues for the optional header columns, so that a field left blank is stored as
// NULL.
QVariant nullIfEmpty(const QVariant& v)
{
    return InColumnValue(v, TInNull::WhenEmpty);
}

} // namespace
} // namespace inInvoiceSave

// Comes out false in NoDialog mode and when no Confirm callback is set. A question that cannot be
// put therefore counts as a "no", and the check that asked it refuses the save.
bool TInInvoiceData::Ask(const QString& Question) const
{
    return !NoDialog && Confirm && Confirm(Question);
}

// With no HasRight callback installed the right counts as held; this is the reverse of Ask, where
// a missing callback means "no".
bool TInInvoiceData::Right(const QString& Key) const
{
    return !HasRight || HasRight(Key);
}

// Gathers in one pass the figures behind the warnings of CheckRefusal. The counters are
// independent, so one row can raise several of them. The walk moves the current row of FTaThis and
// leaves it at the end of the set.
TInInvoiceRowCounts TInInvoiceData::CountRows(bool IsReturn)
{
    TInInvoiceRowCounts n;
    // A blank setting switches the markup check off, while "0" keeps it on and catches rows with a
    // markup of zero or less.
    bool thresholdOn = !Settings.SmallPercent.trimmed().isEmpty();
    // The setting may be typed with a decimal comma: "7,5" becomes 7.5, and a row with PERCENT of
    // exactly 7.5 is still counted, because the comparison below is "less or equal". Text that is
    // no number reads as 0.
    const double threshold = Settings.SmallPercent.trimmed().replace(u',', u'.').toDouble();
    auto num = [this](const char* f) { return FTaThis->FieldByName(QLatin1String(f))->AsFloat(); };
    // Prices are compared as Currency values, not as the raw doubles of the fields.
    auto money = [&num](const char* f) { return Currency::fromDouble(num(f)); };
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        // One row with any of the three future balances below zero is enough; this is a flag, not
        // a count, and its question names no number of rows.
        if (num("BALANCE_FUTURE") < 0 || num("BALANCE_FUTURE_CARDS") < 0 || num("BALANCE_FUTURE_STORAGE") < 0)
            n.NegativeBalance = true;
        if (money("PRICE_OUT") == Currency())
            ++n.ZeroPrices;
        if (money("PRICE_REGISTRY") != money("PRICE_RP"))
            ++n.RegistryDiffers;
        // A subset of the rows counted just above: a registry price of 105 against PRICE_RP of 100
        // raises both counters, 95 against 100 raises only RegistryDiffers.
        if (money("PRICE_REGISTRY") > money("PRICE_RP"))
            ++n.RegistryHigher;
        // A maximum of zero means that no limit is known, so such a row is not counted; a price
        // equal to the maximum passes. The registry-based maximum below follows the same rule.
        if (money("MAXPRICE_OUT") != Currency() && money("PRICE_OUT") > money("MAXPRICE_OUT"))
            ++n.AboveMaxPrice;
        if (money("MAXPRICE_OUT_REG") != Currency() && money("PRICE_OUT") > money("MAXPRICE_OUT_REG"))
            ++n.AboveMaxPriceReg;
        // DisablePriceWarnings and returns are taken into account here, which is why the matching
        // entry in the warnings table of CheckRefusal is switched on unconditionally.
        if (!DisablePriceWarnings && thresholdOn && num("PERCENT") <= threshold && !IsReturn)
            ++n.SmallMarkup;
        if (FTaThis->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt() != 0)
            ++n.BadSeries;
    }
    return n;
}

// Runs the checks in order and returns the text of the first one that fails; an empty string lets
// the save go on. Cheap checks of state and header come first, then those that query the database
// for each row, and the questions to the user last, so nobody is asked about a document that would
// be refused anyway. It is not purely a reader: it may fill in Header.NumberDoc and it moves the
// current row.
QString TInInvoiceData::CheckRefusal()
{
    if (!FTaThis->Active())
        return QStringLiteral("Таблица в накладной не открыта");
    if (CheckQntMode)
        return QStringLiteral("Вы находитесь в режиме сверки количества и штрихкодов, сохранение невозможно.");
    // Skipped when NacAltGrChecked is set, when the control is off, or while no reason is chosen;
    // a missing reason gets its own refusal further down. The callback lets this check put its
    // questions through Ask, so NoDialog holds for it too.
    if (!NacAltGrChecked && Settings.NacAltGrControl != 0 && Header.IdDocReasons != 0) {
        const QString refusal = NacAltGrRefusal(FDM, Header.IdDocReasons, Settings.NacAltGrControl, Settings.NacAltGrControlOsnIn,
                                                [this](const QString& Question) { return Ask(Question); });
        if (!refusal.isEmpty())
            return refusal;
    }
    if (Header.IdStorage == 0)
        return QStringLiteral("Необходимо указать склад");
    if (StorageText == inInvoiceSave::notFound)
        return QStringLiteral("Неверно выбран склад!");
    if (Header.IdOrgs == 0)
        return QStringLiteral("Необходимо указать поставщика!");
    if (OrgText == inInvoiceSave::notFound)
        return QStringLiteral("Неверно выбран поставщик!");
    if (Header.IdDocReasons == 0)
        return QStringLiteral("Необходимо указать основание в накладной!");
    if (DocReasonText == inInvoiceSave::notFound)
        return QStringLiteral("Неверно выбрано основание в накладной!");
    if (!Right(QStringLiteral("OPER:IN_INVOICES:EDIT")))
        return QStringLiteral("У данного пользователя нет доступа к данной операции");
    // Zero in FActiveID marks a document that has not been stored yet; WriteDocument sets the id
    // after its commit.
    const bool isNew = FActiveID == 0;
    // The date limits protect documents already stored, so a new one skips them, as does an
    // administrator. If no IsAdmin callback is set, the user is treated as an ordinary one.
    if (!isNew && !(IsAdmin && IsAdmin())) {
        // Given an invalid time, Qt takes midnight of the document's date, which is the moment
        // handed to both date checks.
        const QDateTime date(Header.DateDoc, QTime());
        // Three conditions must hold together: the document is dated today or the user has the
        // right to old dates, and both minimum-date checks of the document reasons accept the
        // date.
        const bool dateOk = (Header.DateDoc == QDate::currentDate() || Right(QStringLiteral("OPER:IN_INVOICES:EDIT:OLD_DATE"))) &&
                            FDM->DocReasons().CheckMinDateDocsEdit(date, false) && FDM->DocReasons().CheckMinDateSeeDoc(date);
        if (!dateOk)
            return QStringLiteral("Ограничение доступа к старым документам");
    }
    if (!Header.DateDoc.isValid())
        return QStringLiteral("Пустая дата накладной");
    const bool isReturn = FDM->DocReasons().IsReturn(Header.IdDocReasons);
    const bool isReturnOrTransfer = isReturn || FDM->DocReasons().IsTransfer(Header.IdDocReasons);
    // The number is put into the header before the rows are checked. If a later check refuses the
    // save, it stays there, so the next attempt finds the field filled and does not ask for
    // another number.
    if (isNew && Header.NumberDoc.trimmed().isEmpty() && Settings.DisableGensInDocs)
        Header.NumberDoc = FDM->GetNewDocNumber(nullptr, dtInInvoice, Header.IdStorage, Header.DateDoc, Header.IdDocReasons);

    // A row without goods cannot be written: the save is refused naming it, the document stays.
    int rowNo = 0;
    // The row number in the messages counts from 1 in the present order of the dataset, so it
    // matches the rows as they are sorted at that moment.
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        ++rowNo;
        const qint64 goods = FTaThis->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // A nonzero id is not enough: the goods are looked up in the database for each row, as
        // they may have been removed from the reference book after the row was entered.
        if (goods == 0 || FDM->QueryValue(QStringLiteral("select id from goods where id = :id"), {goods}).isNull())
            return QStringLiteral("В строке %1 не указан товар или его нет в справочнике, сохранение невозможно!").arg(rowNo);
        // A price below zero is a typing slip, never a delivery: the row is named and kept for correction.
        for (const auto& [field, caption] : {std::pair{"PRICE", "закупочная цена"}, std::pair{"PRICE_OUT", "цена продажи"}}) {
            const double price = FTaThis->FieldByName(QLatin1String(field))->AsFloat();
            // Zero passes here on purpose of the flow: a zero selling price is only a warning
            // later, counted by CountRows as ZeroPrices.
            if (price < 0)
                return QStringLiteral("В строке %1 отрицательная %2 (%3), сохранение невозможно!")
                    .arg(rowNo)
                    .arg(QString::fromUtf8(caption), FormatFloat(QStringLiteral(",0.00"), price));
        }
    }
    // A stored document whose rows are all gone passes, and the checks below are skipped, since
    // there are no rows for them. SaveInvoice then takes the empty set as an order to delete the
    // document; a new empty one is refused because there is nothing to delete.
    if (FTaThis->RecordCount() == 0) {
        if (isNew)
            return QStringLiteral("Новая накладная пуста, сохранение невозможно!");
        return {};
    }
    // Rows made from an outgoing row are compared with the card that the outgoing row was drawn
    // from. The total is collected over the whole document, and one message covers all the
    // mismatches.
    int cardMismatches = 0;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        const qint64 outRow = FTaThis->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->AsLargeInt();
        if (outRow == 0)
            continue;
        // Goes from the outgoing row back to the incoming row it took its goods from, and reads
        // that row's card. If nothing is found, the result is null, which turns into 0 and leaves
        // the row out of the comparison.
        const qint64 source = FDM->QueryValue(QStringLiteral("select r.id_cards from out_invoices_rows o join in_invoices_rows r "
                                                             "on r.id = o.id_in_invoices_rows where o.id = :id"),
                                              {outRow}).toLongLong();
        const qint64 own = FTaThis->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        // A return or transfer must carry on the source card, a first receipt must not. With a
        // source card of 700, a transfer row on card 700 is right and one on 701, or with no card
        // yet, is a mismatch; for a first receipt, 700 is the mismatch and 701 or no card is
        // right.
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
    // An entry takes part when its switch is on and its count is above zero. The refusal is the
    // text reported after a "no"; where it is empty, the question itself is reported.
    struct TWarning { bool on; int count; QString question; QString refusal; };
    const QString smallText = QStringLiteral("Некоторые товары имеют наценку меньше или равную минимальной (") + Settings.SmallPercent + u')';
    // The order of the entries is the order in which the user meets the questions.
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
    // The first "no" ends the checks and the remaining questions are not asked. As Ask answers
    // "no" in NoDialog mode, a save without dialogs is refused by the first active warning that
    // has rows.
    for (const TWarning& w : warnings)
        if (w.on && w.count > 0 && !Ask(w.question))
            return w.refusal.isEmpty() ? w.question : w.refusal;
    return {};
}

// Leaves the reason in MSGResult, so a caller can run the checks without saving and show the text;
// an empty MSGResult is what makes the result true.
bool TInInvoiceData::Check()
{
    MSGResult = RunChecks(FTaThis, [this] { return CheckRefusal(); });
    return MSGResult.isEmpty();
}

// Runs the checks, writes or deletes the document in one transaction, then does the follow-up
// work. False means that the checks or the write failed, with the reason in MSGResult. After the
// commit the result is true even if a follow-up step failed, so MSGResult can hold text on success
// too and should be shown in both cases.
bool TInInvoiceData::SaveInvoice()
{
    MSGResult.clear();
    IsInvoiceDeleted = false;
    if (!Check())
        return false;
    TActiveProcess busy;
    std::unique_ptr<IWaitWindow> wait = CreateSaveWaitWindow(FTaThis->RecordCount());
    // Declared after the window's owner and so destroyed before it: FWait gets its former value
    // back while the window still exists, and it is not left pointing at a destroyed one.
    const TScopedValue<IWaitWindow*> waiting(FWait, wait.get());
    // Taken before the write, because WriteDocument replaces FActiveID. Later a zero here tells
    // that the document was new.
    const qint64 oldId = FActiveID;
    try {
        // The number of rows picks the action. An empty set reaches this point only for a stored
        // document, as CheckRefusal turns down a new empty one.
        const auto write = [this] {
            if (FTaThis->RecordCount() == 0)
                DeleteDocument();
            else
                WriteDocument();
        };
        // Through the module's guard: a lost connection goes to its supervisor, and while it is
        // lost the save is refused at once.
        if (FDM)
            DMGuarded(*FDM, DB(), write);
        else
            write();
    } catch (const std::exception& e) {
        // An exception before the commit leaves the ids in the rows, cards and marks of the open
        // document as they were, so new rows still count as new at the next attempt.
        MSGResult = ExceptionMessage(e);
        return false;
    }
    // The document no longer exists in the database, so the steps below, which work on its id and
    // rows, are left out.
    if (IsInvoiceDeleted) {
        Close();
        return true;
    }
    // Both the id from before the write and the present one are passed; for a new document the
    // former is 0.
    const QList<qint64> ids = SavedIds(oldId, FActiveID);
    AddMessage(MSGResult, UpdateBalancesAfterSave(FDM, ids, {}));
    QueueRefreshBalancesGoods();
    // Only the first save of a document does this, and not for transfers or returns. The document
    // is already committed, so a failure is added to the message and does not turn the save into
    // an error.
    if (oldId == 0 && Settings.CheckBarcodesInPB && !FRows->IsTransferOrReturn()) {
        try {
            FRows->GoodsEntry->SaveBarcodesInReestr(TInInvoiceGoodsEntry::TSaveMode::All);
        } catch (const std::exception& e) {
            MSGResult += (MSGResult.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                         QStringLiteral("Автосохранение штрихкодов производителей: \r\n") + ExceptionMessage(e);
        }
    }
    // The script runs after the commit and gets the stored id, so it works on data that is already
    // in the database. Its failure is reported in MSGResult but undoes nothing.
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

// Tells of a step twice: by the stage signal for listeners and in the wait window of the running
// save.
void TInInvoiceData::saveStep(const QString& Text)
{
    emit stage(Text);
    SaveStep(FWait, Text);
}

// TDocumentWrite gets this as a callback and calls it after each removed and each written row.
// Those calls all come before the commit, so a save interrupted there has stored nothing.
void TInInvoiceData::checkSaveStop()
{
    CheckSaveStop(FWait);
}

namespace inInvoiceSave {
namespace {

// Locks the header of a stored document and refuses when another save changed it since it was
// read or written here.
void lockHeader(TSaveStatements& st, qint64 id, qint64 loadedSid)
{
    // In Firebird "with lock" holds the record until the transaction ends, so no other save can
    // change the header between this check and the commit. The statement has to come first in the
    // transaction's work on a stored document.
    TFbQuery& lock = st(QStringLiteral("select id, sid from in_invoices where id = :id with lock"));
    lock.setParam(QStringLiteral("id"), id);
    lock.execute();
    if (lock.eof())
        throw Exception(QStringLiteral("Данный документ с ID = ") + QString::number(id) + QStringLiteral(" не найден в базе!") +
                        QStringLiteral("\r\rВозможно, он был кем-то удален только что.\rСохранение невозможно"));
    const qint64 sid = lock.value(1).toLongLong();
    lock.close();
    // The change stamp tells whether the stored document is still the one on screen: if it was
    // read with 41 and the database now has 42, another save came between, and writing would
    // overwrite its changes.
    if (sid != loadedSid)
        throw Exception(QStringLiteral("Документ изменен другим пользователем. Откройте его заново."));
}

// The header's columns with their values, for the update and the insert alike.
THeaderValues headerValues(const TInInvoiceHeader& h)
{
    // The document number is stored only as a whole number: " 0045 " becomes "45", while "45-A" or
    // a blank fails the conversion and goes in as NULL.
    bool numberOk = false;
    const qint64 number = h.NumberDoc.trimmed().toLongLong(&numberOk);
    return {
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
}

// One write of a document in its transaction, a step per member; the ids given to new rows,
// cards and marks are kept aside until the commit and handed to the document by TakeNewIds.
class TDocumentWrite
{
public:
    // Keeps references to the document and the transaction, so both must outlive the object. It
    // neither commits nor rolls back: that is left to WriteDocument, which owns the transaction.
    TDocumentWrite(TInInvoiceData& Data, TFbTransaction& Tr, std::function<void(const QString&)> Step,
                   std::function<void()> CheckStop)
        : FData(Data), FTr(Tr), FSql(&Tr), FStep(std::move(Step)), FCheckStop(std::move(CheckStop))
    {
    }

    // The header (locked first when stored) and its additional values; the document's id.
    qint64 Header();
    // The stored rows' cards: those whose row made them (no other row uses them) go with a
    // deleted row.
    void ReadCardRows();
    void DeleteRemovedRows();
    void DeleteRemovedMarks();
    // Rows in the order they were added, each with its card, link, prices and marks.
    void Rows();
    // The document marked written; its new change stamp.
    qint64 Finish();
    // After the commit: the new ids into the rows and marks, the removed ones forgotten.
    void TakeNewIds();

private:
    struct TNewIds
    {
        // Zero in either field means that this id already existed and needs no handing over.
        qint64 Row = 0;
        qint64 Card = 0;
    };
    // The statements of the rows and cards, their texts made once.
    struct TRowStatements
    {
        QString RowUpdate, RowInsert, CardUpdate, CardInsert;
        QList<TInColumn> CardUpdateColumns;
    };

    // The current row and its card; whether each is new.
    void row(const TRowStatements& Sql, int IdPrimary, qint64& RowId, bool& NewRow, qint64& CardId);
    // The link to the outgoing row or specification the row was made from.
    void rowLink(qint64 RowId, bool NewRow);
    // The card's extra incoming prices, the i-th stored one against the i-th of the list.
    void cardPrices(qint64 CardId);
    // The row's marks; a mark taken from the scanner buffer is linked to it there.
    void rowMarks(int IdPrimary, qint64 RowId, bool NewRow);

    // The document is the source of the values; until TakeNewIds its rows and marks are read and
    // not changed.
    TInInvoiceData& FData;
    TFbTransaction& FTr;
    TSaveStatements FSql;
    std::function<void(const QString&)> FStep;
    std::function<void()> FCheckStop;
    const TInvoiceTables FTables{QStringLiteral("in")};
    // Zero until Header has run for a new document; the later steps use it as a parameter, so
    // Header has to be the first call.
    qint64 FDocId = 0;
    // Card id to the count made by ReadCardRows; DeleteRemovedRows deletes a card only if it is
    // found here with a count of 0.
    QHash<qint64, qint64> FCardRows;
    // Keyed by IDPRIMARY, the number a row has before it gets a database id, so new rows can be
    // told apart.
    QHash<int, TNewIds> FNewRowIds;
    QHash<int, qint64> FNewMarkIds; // by ID_LOCAL
    // Bookmarks of the marks in CDSMarks, grouped by the IDPRIMARY of their row.
    QHash<int, QList<TBookmark>> FMarksOfRow;
    // The outer key is the database id of the row, so a row just inserted finds nothing here and
    // gets an empty set.
    QHash<qint64, QHash<qint64, TStoredMark>> FStoredMarks;
};

// For a stored document the lock and the stamp check come before the first change. For a new one
// FDocId goes into WriteHeader as 0 and comes back as the id that the rows and additional values
// need.
qint64 TDocumentWrite::Header()
{
    FStep(QStringLiteral("Шапка документа"));
    const TInInvoiceHeader& h = FData.Header;
    const THeaderValues values = headerValues(h);
    FDocId = FData.ActiveID();
    if (FDocId != 0)
        lockHeader(FSql, FDocId, FData.LoadedSID());
    FDocId = WriteHeader(FSql, FTables, FDocId, values,
                         {{QStringLiteral("ID_STORAGE"), h.IdStorage}, {QStringLiteral("TIME_DOC"), QTime::currentTime()}});
    SaveAdvValues(FSql, FTables, FDocId, h.AdvValues);
    return FDocId;
}

// Has to run before DeleteRemovedRows: the query starts from the stored rows, and once they are
// deleted their cards could no longer be found through them.
void TDocumentWrite::ReadCardRows()
{
    FStep(QStringLiteral("Товар документа - сбор данных"));
    // A card whose id_in_invoices_rows is the very row using it gets a count of 0. A card made by
    // a different row gets at least 1, as the present row uses it too.
    TFbQuery& q = FSql(QStringLiteral("select b.id,(select count(*) from in_invoices_rows where id_cards = b.id and b.id_in_invoices_rows<>a.id) as cnt_rows "
                                    " from in_invoices_rows a join cards b on a.id_cards = b.id where a.id_in_invoices = :id"));
    q.setParam(QStringLiteral("id"), FDocId);
    for (q.execute(); !q.eof(); q.next())
        FCardRows.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
}

// The row goes before its card, because the row refers to the card by id_cards. A card that
// ReadCardRows did not see is left alone.
void TDocumentWrite::DeleteRemovedRows()
{
    FStep(QStringLiteral("Товар документа: удалённые строки..."));
    TClientDataSet* removed = FData.TaThisDEL();
    for (removed->First(); !removed->Eof(); removed->Next()) {
        TFbQuery& q = FSql(QStringLiteral("delete from in_invoices_rows where id = :id"));
        q.setParam(QStringLiteral("id"), removed->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
        const qint64 card = removed->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        if (card != 0 && FCardRows.contains(card) && FCardRows.value(card) == 0) {
            TFbQuery& dc = FSql(QStringLiteral("delete from cards where id = :id"));
            dc.setParam(QStringLiteral("id"), card);
            dc.execute();
        }
        FCheckStop();
    }
}

void TDocumentWrite::DeleteRemovedMarks()
{
    TClientDataSet* removed = FData.CDSMarksDel();
    for (removed->First(); !removed->Eof(); removed->Next()) {
        TFbQuery& q = FSql(QStringLiteral("delete from in_invoices_marks where id = :id"));
        q.setParam(QStringLiteral("id"), removed->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
    }
}

void TDocumentWrite::Rows()
{
    FStep(QStringLiteral("Товар документа: измененные и добавленные строки и карточки"));
    TClientDataSet* rows = FData.TaThis();
    // The order is collected first and the rows are visited by bookmark afterwards, so the user's
    // sorting of the grid neither decides the order of writing nor has to be changed for it.
    QList<QPair<int, TBookmark>> order;
    for (rows->First(); !rows->Eof(); rows->Next())
        order.append({rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), rows->GetBookmark()});
    // IDPRIMARY grows with the order of entry: rows shown as 3, 1, 2 are written as 1, 2, 3, and
    // new ids are asked for in that order.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FMarksOfRow = MarksByRow(FData.CDSMarks());
    // The stored marks of the document, read once (after the deleted marks went).
    if (FDocId != 0)
        FStoredMarks = StoredMarks(FSql, FTables, FDocId);
    const QList<TInColumn>& rowCols = InRowColumns();
    const QList<TInColumn>& cardCols = InCardColumnSpecs();
    TRowStatements sql;
    sql.RowUpdate = updateDistinct(QStringLiteral("in_invoices_rows"), ColumnNames(rowCols));
    sql.RowInsert = insertReturning(QStringLiteral("in_invoices_rows"), ColumnNames(rowCols));
    // Drops the first card column, the one naming the row that made the card, so that an update
    // cannot reassign it.
    sql.CardUpdateColumns = cardCols.mid(1);
    sql.CardUpdate = updateDistinct(QStringLiteral("cards"), ColumnNames(sql.CardUpdateColumns));
    sql.CardInsert = insertReturning(QStringLiteral("cards"), ColumnNames(cardCols));
    for (const auto& [idPrimary, bookmark] : order) {
        // The steps below read the current record of the rows, so they depend on this move; a step
        // that moves the current row would make the next ones write the wrong data.
        rows->GotoBookmark(bookmark);
        qint64 rowId = 0;
        qint64 cardId = 0;
        bool newRow = false;
        row(sql, idPrimary, rowId, newRow, cardId);
        rowLink(rowId, newRow);
        cardPrices(cardId);
        rowMarks(idPrimary, rowId, newRow);
        // Only a new row needs this here, and only now does it have an id. The transaction is
        // passed along because the row is not committed yet and would be invisible outside it.
        if (newRow && rows->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger() != 0)
            FData.Dm()->Goods().ChangeInInvoicesRowsBlock(rowId, 1, &FTr);
        FCheckStop();
    }
}

// A new row and its card need each other's ids. The row is inserted first, say as 501, then the
// card with 501 as its owner, say as 900, and then the row is updated to point at 900. The ids go
// back through the reference parameters to the steps that follow, not into the dataset, which must
// stay unchanged until the commit.
void TDocumentWrite::row(const TRowStatements& Sql, int IdPrimary, qint64& RowId, bool& NewRow, qint64& CardId)
{
    TClientDataSet* rows = FData.TaThis();
    RowId = rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    NewRow = RowId == 0;
    CardId = rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
    TFbQuery& qr = FSql(NewRow ? Sql.RowInsert : Sql.RowUpdate);
    BindColumns(qr, InRowColumns(), rows, FDocId);
    if (!NewRow)
        qr.setParam(QStringLiteral("ID"), RowId);
    qr.execute();
    if (NewRow)
        RowId = qr.value(0).toLongLong();
    qr.close();

    // Judged apart from the row: a new row may come with an existing card, which is then updated,
    // and a stored row without a card gets a new one.
    const bool newCard = CardId == 0;
    TFbQuery& qc = FSql(newCard ? Sql.CardInsert : Sql.CardUpdate);
    // An update keeps the row that made the card as its owner.
    BindColumns(qc, newCard ? InCardColumnSpecs() : Sql.CardUpdateColumns, rows, RowId);
    if (!newCard)
        qc.setParam(QStringLiteral("ID"), CardId);
    qc.execute();
    if (newCard) {
        CardId = qc.value(0).toLongLong();
        qc.close();
        TFbQuery& link = FSql(QStringLiteral("update in_invoices_rows set id_cards = :id_cards where id = :id"));
        link.setParam(QStringLiteral("id_cards"), CardId);
        link.setParam(QStringLiteral("id"), RowId);
        link.execute();
    }
    // For a new row 501 with a new card 900 both ids are kept; a stored row that only got card 900
    // is kept as 0 and 900. A row with nothing new gets no entry.
    if (NewRow || newCard)
        FNewRowIds.insert(IdPrimary, {NewRow ? RowId : 0, newCard ? CardId : 0});
}

// Brings the link record in line with the row: removes it when the row has neither source,
// otherwise changes the stored one or adds one. A new row skips the search and the delete, as
// nothing can be linked to it yet.
void TDocumentWrite::rowLink(qint64 RowId, bool NewRow)
{
    TClientDataSet* rows = FData.TaThis();
    const QVariant outRow = rows->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->Value();
    const QVariant spec = rows->FieldByName(QStringLiteral("ID_SPEC"))->Value();
    if (outRow.isNull() && spec.isNull()) {
        if (!NewRow) {
            TFbQuery& q = FSql(QStringLiteral("delete from in_invoices_rows_join where id_in_invoices_rows = :id"));
            q.setParam(QStringLiteral("id"), RowId);
            q.execute();
        }
        return;
    }
    qint64 joinId = 0;
    if (!NewRow) {
        TFbQuery& q = FSql(QStringLiteral("select id,id_in_invoices_rows,id_out_invoices_rows,id_spec_rows from  in_invoices_rows_join where id_in_invoices_rows = :id_in_invoices_rows"));
        q.setParam(QStringLiteral("id_in_invoices_rows"), RowId);
        q.execute();
        if (!q.eof())
            joinId = q.value(0).toLongLong();
        q.close();
    }
    // The update touches the record only if one of the two sources really differs; "is distinct
    // from" also compares properly when one side is NULL, where "<>" would not.
    TFbQuery& q = FSql(joinId == 0
                         ? QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows,id_out_invoices_rows,id_spec_rows) values (:id_in_invoices_rows,:id_out_invoices_rows,:id_spec_rows)")
                         : QStringLiteral("update in_invoices_rows_join set id_in_invoices_rows = :id_in_invoices_rows ,id_out_invoices_rows = :id_out_invoices_rows ,id_spec_rows = :id_spec_rows where id = :id "
                                          "and (id_out_invoices_rows is distinct from :id_out_invoices_rows or id_spec_rows is distinct from :id_spec_rows)"));
    q.setParam(QStringLiteral("id_in_invoices_rows"), RowId);
    q.setParam(QStringLiteral("id_out_invoices_rows"), outRow);
    q.setParam(QStringLiteral("id_spec_rows"), spec);
    if (joinId != 0)
        q.setParam(QStringLiteral("id"), joinId);
    q.execute();
}

// Matches by position, not by value. With stored prices 10, 12, 15 and the list "10;13", the first
// is left, the second is updated to 13 and the third is deleted; with "10;12;15;20" only 20 is
// inserted. An empty list removes all stored prices of the card.
void TDocumentWrite::cardPrices(qint64 CardId)
{
    const QString list = TDMHelpers::CheckCurrencyList(FData.TaThis()->FieldByName(QStringLiteral("ADVPRICESIN"))->AsString(),
                                                       QStringLiteral(";"), QStringLiteral(";"));
    const TCurrencyDynArray prices = TDMHelpers::GetCurrencyArrFromList(list);
    // Read in full and closed before any change, so the updates and deletes below do not run while
    // the same table is still being read.
    QList<QPair<qint64, Currency>> stored;
    TFbQuery& q = FSql(QStringLiteral("select * from cards_prices_in where id_cards = :ID order by ID"));
    q.setParam(QStringLiteral("ID"), CardId);
    for (q.execute(); !q.eof(); q.next())
        stored.append({q.value(QStringLiteral("ID")).toLongLong(), Currency::fromDouble(q.value(QStringLiteral("PRICE")).toDouble())});
    q.close();
    for (int i = 0; i < stored.size(); ++i) {
        if (i < prices.size()) {
            if (stored[i].second == prices[i])
                continue;
            TFbQuery& u = FSql(QStringLiteral("update cards_prices_in  set price=:price where id = :id"));
            u.setParam(QStringLiteral("price"), prices[i].toDouble());
            u.setParam(QStringLiteral("id"), stored[i].first);
            u.execute();
        } else {
            TFbQuery& d = FSql(QStringLiteral("delete from cards_prices_in where id = :ID"));
            d.setParam(QStringLiteral("ID"), stored[i].first);
            d.execute();
        }
    }
    // Starts where the stored prices end, so it does nothing unless the list is longer.
    for (qsizetype i = stored.size(); i < prices.size(); ++i) {
        TFbQuery& ins = FSql(QStringLiteral("insert into cards_prices_in (id_cards,price) values (:id_cards,:price) returning (id)"));
        ins.setParam(QStringLiteral("id_cards"), CardId);
        ins.setParam(QStringLiteral("price"), prices[i].toDouble());
        ins.execute();
    }
}

void TDocumentWrite::rowMarks(int IdPrimary, qint64 RowId, bool NewRow)
{
    TClientDataSet* marksSet = FData.CDSMarks();
    TRowMarksSave marks;
    marks.RowId = RowId;
    marks.NewRow = NewRow;
    // A local copy whose address goes into the marks structure; it has to live until SaveRowMarks
    // returns.
    const QHash<qint64, TStoredMark> rowStored = FStoredMarks.value(RowId);
    marks.Stored = &rowStored;
    // Reads the buffer id from the current record of the marks, so it relies on being called while
    // the set stands on the mark just saved. A mark without a buffer id did not come from the
    // scanner buffer and is passed over.
    marks.OnMark = [&](qint64 markId) {
        const qint64 buffer = marksSet->FieldByName(QStringLiteral("ID_MARKS_BUFFER"))->AsLargeInt();
        if (buffer == 0)
            return;
        TFbQuery& q = FSql(QStringLiteral("update marks_buffer set id_in_invoices_marks = :mark where id = :id and id_in_invoices_marks is distinct from :mark"));
        q.setParam(QStringLiteral("mark"), markId);
        q.setParam(QStringLiteral("id"), buffer);
        q.execute();
    };
    SaveRowMarks(FSql, FTables, marksSet, FMarksOfRow.value(IdPrimary), marks, FNewMarkIds);
}

// The stamp is read after the last change to the header and inside the same transaction, so it is
// the one this save leaves behind. WriteDocument keeps it for the check in lockHeader at the next
// save.
qint64 TDocumentWrite::Finish()
{
    TFbQuery& done = FSql(QStringLiteral("update in_invoices set doc_status = 1 where id = :id"));
    done.setParam(QStringLiteral("id"), FDocId);
    done.execute();
    TFbQuery& sid = FSql(QStringLiteral("select sid from in_invoices where id = :id"));
    sid.setParam(QStringLiteral("id"), FDocId);
    sid.execute();
    const qint64 newSid = sid.value(0).toLongLong();
    sid.close();
    return newSid;
}

// May be called only after the commit: ids set earlier would make rows look stored after a
// rollback, and a repeated save would try to update records that do not exist.
void TDocumentWrite::TakeNewIds()
{
    TClientDataSet* rows = FData.TaThis();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const auto it = FNewRowIds.constFind(rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
        rows->Edit();
        if (it != FNewRowIds.constEnd()) {
            if (it->Row != 0)
                rows->FieldByName(QStringLiteral("ID"))->SetValue(it->Row);
            if (it->Card != 0)
                rows->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(it->Card);
        }
        // Set in each row, new or not, as the rows of a first save did not know the document's id
        // before.
        rows->FieldByName(QStringLiteral("ID_IN_INVOICES"))->SetValue(FDocId);
        rows->Post();
    }
    rows->First();
    TClientDataSet* marks = FData.CDSMarks();
    for (marks->First(); !marks->Eof(); marks->Next()) {
        const auto it = FNewMarkIds.constFind(marks->FieldByName(QStringLiteral("ID_LOCAL"))->AsInteger());
        if (it == FNewMarkIds.constEnd())
            continue;
        marks->Edit();
        marks->FieldByName(QStringLiteral("ID"))->SetValue(*it);
        marks->Post();
    }
    // The removed rows and marks are gone from the database now; kept here, they would be deleted
    // again at the next save.
    FData.TaThisDEL()->EmptyDataSet();
    FData.CDSMarksDel()->EmptyDataSet();
}

} // namespace
} // namespace inInvoiceSave

// Runs in a transaction of its own, with the same lock and stamp check as a write, so a document
// changed by another user meanwhile is not deleted.
void TInInvoiceData::DeleteDocument()
{
    saveStep(QStringLiteral("Удаление документа"));
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TSaveStatements st(&tr);
    inInvoiceSave::lockHeader(st, FActiveID, FLoadedSID);
    TFbQuery& q = st(QStringLiteral("delete from in_invoices where id = :id"));
    q.setParam(QStringLiteral("id"), FActiveID);
    q.execute();
    scope.commit();
    // Set only after the commit; SaveInvoice reads it to close the document instead of doing the
    // follow-up work.
    IsInvoiceDeleted = true;
}

void TInInvoiceData::WriteDocument()
{
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    inInvoiceSave::TDocumentWrite write(*this, tr, [this](const QString& Text) { saveStep(Text); },
                                        [this] { checkSaveStop(); });
    // The order matters: the header gives the id, the cards are read before their rows are
    // deleted, and removed marks go before Rows reads the stored ones.
    const qint64 docId = write.Header();
    write.ReadCardRows();
    write.DeleteRemovedRows();
    write.DeleteRemovedMarks();
    write.Rows();
    const qint64 newSid = write.Finish();
    saveStep(QStringLiteral("Фиксация изменений"));
    scope.commit();

    // Committed: the ids reach the document.
    FActiveID = docId;
    // Without the new stamp the next save from this window would take its own change for another
    // user's and be refused.
    FLoadedSID = newSid;
    write.TakeNewIds();
}
