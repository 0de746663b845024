// The checks before a save of an outgoing invoice and the save: one write transaction (read
// committed, record versions, no wait) under the header lock; new ids reach the rows and marks
// only after the commit, so a save that rolled back can be repeated whole.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotals.h"

#include "invoices_in/InInvoiceColumns.h"
#include "invoices_in/InvoiceSaveKit.h"

#include "core/Currency.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "scripting/FastScriptUnitRunner.h"
#include "services/ActiveProcessUnit.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>

using namespace invoicesave;

namespace outInvoiceSave {
namespace {

// CheckRefusal compares the storage, receiver and basis texts with this exact string, spaces
// included, so it must stay identical to what the pickers put there.
const QString kOutNotFound = QStringLiteral("( Не найдено! )");
const TInvoiceTables tables{QStringLiteral("out")};

// Applies to header values the same empty-to-NULL rule that the WhenEmpty row columns use, so both
// kinds of column store a blank alike.
QVariant nullOf(const QVariant& v)
{
    return InColumnValue(v, TInNull::WhenEmpty);
}

// Accepts a comma or a dot as the decimal sign: " 12,5 " gives 12.5. Blank or unreadable text
// gives 0, so a caller that must tell blank from zero has to test the text itself.
double numberOf(QString Text)
{
    return Text.trimmed().replace(u',', u'.').toDouble();
}

// The written columns of out_invoices_rows and the row fields they take.
const QList<TInColumn>& savedRowColumns()
{
    // One list feeds the insert, the update and BindColumns, so a column added here reaches all
    // three. Entries with an empty field name have no source field in the row; the document id is
    // handed to BindColumns separately.
    static const QList<TInColumn> columns{
        {QStringLiteral("id_out_invoices"), QString(), TInNull::Keep},
        {QStringLiteral("id_in_invoices_rows"), QStringLiteral("ID_IN_INVOICES_ROWS"), TInNull::WhenEmpty},
        {QStringLiteral("id_goods"), QStringLiteral("ID_GOODS"), TInNull::Keep},
        {QStringLiteral("quantity"), QStringLiteral("QUANTITY"), TInNull::Keep},
        {QStringLiteral("quantity_dnmr"), QStringLiteral("QUANTITY_DNMR"), TInNull::Keep},
        {QStringLiteral("place_cap"), QStringLiteral("PLACE_CAP"), TInNull::Keep},
        {QStringLiteral("place_cap1"), QStringLiteral("PLACE_CAP1"), TInNull::WhenEmpty},
        {QStringLiteral("price"), QStringLiteral("PRICE"), TInNull::Keep},
        {QStringLiteral("nds"), QStringLiteral("NDS"), TInNull::Keep},
        {QStringLiteral("summary_price"), QStringLiteral("SUMMARY"), TInNull::Keep},
        {QStringLiteral("summary_nds"), QStringLiteral("SUMMARY_NDS"), TInNull::Keep},
        {QStringLiteral("summary_price_manual"), QString(), TInNull::Keep},
        {QStringLiteral("summary_nds_manual"), QString(), TInNull::Keep},
        {QStringLiteral("comments"), QStringLiteral("COMMENTS"), TInNull::WhenEmpty},
        {QStringLiteral("cash_section"), QStringLiteral("CASH_SECTION"), TInNull::Keep},
        // The fixed discount applied and the contract line that priced the row.
        {QStringLiteral("fixeddiscount"), QStringLiteral("FixedDiscount"), TInNull::WhenEmpty},
        {QStringLiteral("fixeddiscount_summary"), QStringLiteral("FixedDiscount_Summary"), TInNull::WhenEmpty},
        {QStringLiteral("id_spec"), QStringLiteral("ID_SPEC"), TInNull::WhenEmpty},
    };
    return columns;
}

// Locks the header of a stored document; a missing header, a lock held by another transaction
// and a change since the document was read each end the save with their own text.
void lockHeader(TSaveStatements& st, qint64 id, qint64 loadedSid)
{
    // This prefix also serves as a marker: the catch below recognises the not-found message by it.
    const QString ident = QStringLiteral("Данный документ с ID = ") + QString::number(id);
    qint64 sid = 0;
    try {
        // In Firebird the lock taken by this select lasts until the transaction ends, so the
        // header cannot change between the sid comparison and the writes that follow.
        TFbQuery& lock = st(QStringLiteral("select id, sid from out_invoices where id = :id with lock"));
        lock.setParam(0, id);
        lock.execute();
        if (lock.eof())
            throw Exception(ident + QStringLiteral(" не найден в базе!") + QStringLiteral("\rВозможно, он был кем-то удален только что.")
                            + QStringLiteral("\rСохранение невозможно"));
        sid = lock.value(1).toLongLong();
        lock.close();
    } catch (const Exception& e) {
        // The not-found exception is thrown inside the same try, so it is passed on by its prefix;
        // any other Exception is turned into the lock message. A reworded not-found text must
        // still start with ident.
        if (e.message().startsWith(ident))
            throw;
        throw Exception(ident + QStringLiteral(" заблокирован другим пользователем!") + QStringLiteral("\rВозможно, он сейчас сохраняется.")
                        + QStringLiteral("\rПовторите операцию позже."));
    }
    // Catches a save made by someone else while the window was open: loaded with sid 41 and now
    // holding 42, the document is refused rather than overwritten.
    if (sid != loadedSid)
        throw Exception(QStringLiteral("Документ изменен другим пользователем. Откройте его заново."));
}

} // namespace
} // namespace outInvoiceSave

// With NoDialog set or no Confirm given the answer is no, so an unattended save is refused at the
// first question it reaches.
bool TOutInvoiceData::Ask(const QString& Question) const
{
    return !NoDialog && Confirm && Confirm(Question);
}

// Ignores NoDialog, so the question is put even in a silent save; without a Confirm callback the
// answer is still no.
bool TOutInvoiceData::AskAlways(const QString& Question) const
{
    return Confirm && Confirm(Question);
}

// When no HasRight callback is set, each right counts as granted; the checks restrict the user
// only once the callback is assigned.
bool TOutInvoiceData::Right(const QString& Key) const
{
    return !HasRight || HasRight(Key);
}

// Gathers the figures for the warnings in one pass, so CheckRefusal can ask once per kind of
// problem instead of once per row. It leaves the cursor past the last row.
TOutInvoiceRowCounts TOutInvoiceData::CountRows(bool IsReturn)
{
    TOutInvoiceRowCounts n;
    // A blank setting must be told from "0" here: numberOf gives 0 for both, and without this flag
    // a blank one would still count rows at 0 percent or less.
    const bool smallOn = !Settings.SmallPercent.trimmed().isEmpty();
    const double small = outInvoiceSave::numberOf(Settings.SmallPercent);
    // Unlike the small markup, a blank minimum is not switched off: it reads as 0, so rows at 0
    // percent or below are counted for users without the right.
    const double minPercent = outInvoiceSave::numberOf(Settings.MinPercent);
    const bool mayBeNegative = Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:NEGATIVE_PERCENT"));
    auto num = [this](const char* f) { return FTaThis->FieldByName(QLatin1String(f))->AsFloat(); };
    // Prices are compared as Currency, so a tiny binary tail of a double does not make a price
    // equal to its maximum look higher.
    auto money = [&num](const char* f) { return Currency::fromDouble(num(f)); };
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        if (num("BALANCE_FUTURE") < 0 || num("BALANCE_FUTURE_CARDS") < 0 || num("BALANCE_FUTURE_STORAGE") < 0)
            n.NegativeBalance = true;
        // The bound is inclusive: with a minimum of 5, a row at exactly 5 percent is counted. The
        // right for negative percents switches this count off altogether.
        if (!mayBeNegative && num("PERCENT") <= minPercent)
            ++n.BelowMinPercent;
        if (money("PRICE") == Currency())
            ++n.ZeroPrices;
        // A maximum of zero means no limit. With a maximum of 100, a price of 100 passes and
        // 100.50 is counted.
        if (money("MAXPRICE_OUT") != Currency() && money("PRICE") > money("MAXPRICE_OUT"))
            ++n.AboveMaxPrice;
        if (money("MAXPRICE_OUT_REG") != Currency() && money("PRICE") > money("MAXPRICE_OUT_REG"))
            ++n.AboveMaxPriceReg;
        // Returns are exempt from the small markup warning, as are all documents while
        // DisablePriceWarnings is set.
        if (!DisablePriceWarnings && smallOn && num("PERCENT") <= small && !IsReturn)
            ++n.SmallMarkup;
        if (FTaThis->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt() != 0)
            ++n.BadSeries;
    }
    return n;
}

// Runs the checks in order and returns the text of the first one that fails; an empty string
// allows the save. It can put questions to the user and fill in the document number, so it is not
// a pure test.
QString TOutInvoiceData::CheckRefusal()
{
    if (!FTaThis->Active())
        return QStringLiteral("Таблица в накладной не открыта");
    const bool isNew = FActiveID == 0;
    TDMDocReasons& reasons = FDM->DocReasons();
    // Applies to new documents only: when the basis has active fixed discounts, the pricing by
    // them must have been done, which NacFromFDSCChecked tells.
    if (isNew && !NacFromFDSCChecked && Header.IdDocReasons != 0 && FDM->Discounts().FixedDiscountsDocReasonActive(Header.IdDocReasons))
        return QStringLiteral("Необходимо произвести расценку по фиксированным надбавкам/скидкам, сохранение невозможно!");
    // The helper gets Ask as its callback, so its questions follow the same NoDialog rule as the
    // ones asked here.
    if (!NacAltGrChecked && Settings.NacAltGrControl != 0 && Header.IdDocReasons != 0) {
        const QString refusal = NacAltGrRefusal(FDM, Header.IdDocReasons, Settings.NacAltGrControl, Settings.NacAltGrControlOsnOut,
                                                [this](const QString& Question) { return Ask(Question); });
        if (!refusal.isEmpty())
            return refusal;
    }
    if (Header.IdStorage == 0)
        return QStringLiteral("Необходимо указать склад");
    if (StorageText == outInvoiceSave::kOutNotFound)
        return QStringLiteral("Неверно выбран склад!");
    // A missing basis is refused further down, so the lookups before that point test for 0
    // themselves.
    const bool isReturn = Header.IdDocReasons != 0 && reasons.IsReturn(Header.IdDocReasons);
    const bool isTransfer = Header.IdDocReasons != 0 && reasons.IsTransfer(Header.IdDocReasons);
    // An empty receiver id stands for a private person. Returns, transfers and bases flagged in
    // doc_reasons need a real organisation.
    if (Header.IdOrgs == 0) {
        const bool organisationOnly = Header.IdDocReasons != 0
            && FDM->QueryValue(QStringLiteral("select is_invoice_cl_n_ag from doc_reasons where id = :id"), {Header.IdDocReasons}).toInt() == 1;
        if (isReturn || isTransfer || organisationOnly)
            return QStringLiteral("Необходимо указать получателя (не частное лицо)");
    }
    if (OrgText == outInvoiceSave::kOutNotFound)
        return QStringLiteral("Неверно выбран получатель (контрагент)!");
    if (Header.IdDocReasons == 0)
        return QStringLiteral("Необходимо указать основание в накладной!");
    if (DocReasonText == outInvoiceSave::kOutNotFound)
        return QStringLiteral("Неверно выбрано основание в накладной!");
    if (!Right(QStringLiteral("OPER:OUT_INVOICES:EDIT")))
        return QStringLiteral("У данного пользователя нет доступа к данной операции");
    // Restricts stored documents for non-administrators; with no IsAdmin callback the user counts
    // as one. A document dated today needs no old-date right, but it still has to pass both
    // minimum date checks.
    if (!isNew && !(IsAdmin && IsAdmin())) {
        const QDateTime date(Header.DateDoc, QTime());
        const bool dateOk = (Header.DateDoc == QDate::currentDate() || Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:OLD_DATE")))
            && reasons.CheckMinDateDocsEdit(date, false) && reasons.CheckMinDateSeeDoc(date);
        if (!dateOk)
            return QStringLiteral("Ограничение доступа к старым документам");
    }
    if (!Header.DateDoc.isValid())
        return QStringLiteral("Пустая дата накладной");
    // The customer's shipping block: a new document, or a stored one given that customer here.
    if (Header.IdOrgs != 0 && (isNew || Header.IdOrgs != FLoadedIdOrgs)
        && !FDM->Orgs().GetOrgAdvVal(Header.IdOrgs, QStringLiteral("FilterShippingBlocked"), QString()).trimmed().isEmpty())
        return QStringLiteral("Запрещена отгрузка данному контрагенту, накладная не может быть сохранена с данным контрагентом");

    const OutInvoiceTotals::TMarking marking = OutInvoiceTotals::Marking(FTaThis, FCDSMarks, Settings.IsMarkingIfHasMarks, MarkedGoods);
    // The comparison is exact, so 3 marks against 2.5 units is a mismatch just like 3 against 4.
    if (double(marking.Marks) != marking.Units) {
        const QString text = QStringLiteral("Несоответствие в количестве марок и единиц товаров");
        // Setting 2 refuses outright, 1 lets the user decide, and any other value ignores the
        // mismatch.
        if (Settings.ControlMarksCnt == 2)
            return text;
        if (Settings.ControlMarksCnt == 1 && !Ask(text + QStringLiteral(".\r\nПродолжить?")))
            return text;
    }
    // The number is written into Header during the checks. If a later check refuses the save, it
    // stays there, and the next attempt finds it filled and does not request another.
    if (isNew && Header.NumberDoc.trimmed().isEmpty() && Settings.DisableGensInDocs)
        Header.NumberDoc = FDM->GetNewDocNumber(nullptr, dtOutInvoice, Header.IdStorage, Header.DateDoc, Header.IdDocReasons);

    int rowNo = 0;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        ++rowNo;
        if (CheckInfoPreq && !CheckInfoPreq(FTaThis->FieldByName(QStringLiteral("INFO_PREQ"))->AsString(),
                                            FTaThis->FieldByName(QStringLiteral("NAME"))->AsString()))
            return QStringLiteral("Проверка интернет-заявки");
        const qint64 goods = FTaThis->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // The id is looked up in the database as well, because goods may have been deleted from
        // the reference book after the row was added. The row number in the message counts from 1
        // in the current grid order.
        if (goods == 0 || FDM->QueryValue(QStringLiteral("select id from goods where id = :id"), {goods}).isNull())
            return QStringLiteral("В строке %1 не указан товар или его нет в справочнике, сохранение невозможно!").arg(rowNo);
    }
    // A stored document without rows passes here on purpose: SaveInvoice takes it as a request to
    // delete the document. The row warnings below would have nothing to count.
    if (FTaThis->RecordCount() == 0)
        return isNew ? QStringLiteral("Новая накладная пуста, сохранение невозможно!") : QString();

    const TOutInvoiceRowCounts n = CountRows(isReturn);
    const QString pos = QStringLiteral(" Позиций: ");
    if (n.NegativeBalance && !Ask(QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?")))
        return QStringLiteral("Появятся отрицательные остатки");
    // Each entry is a switch, a count and a question, asked in this order. An empty refusal means
    // the question text itself is returned when the user says no.
    struct TWarning { bool on; int count; QString question; QString refusal; };
    const TWarning warnings[] = {
        {Settings.ConfirmNullPrices, n.ZeroPrices,
         QStringLiteral("Некоторые товары имеют нулевую отпускную цену.") + pos + QString::number(n.ZeroPrices), {}},
        {Settings.ConfirmMaxPrices, n.AboveMaxPrice,
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной.") + pos + QString::number(n.AboveMaxPrice), {}},
        {Settings.ConfirmMaxPricesReg, n.AboveMaxPriceReg,
         QStringLiteral("Некоторые товары имеют отпускную цену выше максимальной от цены реестра.") + pos
             + QString::number(n.AboveMaxPriceReg), {}},
        {true, n.SmallMarkup,
         QStringLiteral("Некоторые товары имеют наценку меньше или равную минимальной (") + Settings.SmallPercent + QStringLiteral(").")
             + pos + QString::number(n.SmallMarkup), {}},
    };
    for (const TWarning& w : warnings)
        if (w.on && w.count > 0 && !Ask(w.question))
            return w.refusal.isEmpty() ? w.question : w.refusal;
    if (reasons.MDLPDocReasonOutIsDisabled(Header.IdDocReasons)) {
        // Under a forbidden basis, marks or marked units refuse the save without a question.
        if (marking.Marks > 0 || marking.Units > 0)
            return QStringLiteral("Данное основание в списке запрещенных в отгрузке товаров с марками, сохранение невозможно!");
        const QString mixed = QStringLiteral("Данное основание в списке запрещенных в отгрузке товаров с маркируемыми, размещенными вперемежку с другими товарами!");
        // More rows than marked rows means a mixture, for example 5 rows of which 2 are marked.
        // This goes through AskAlways, so silent mode does not answer it.
        if (marking.Rows > 0 && FTaThis->RecordCount() > marking.Rows && !AskAlways(mixed + QStringLiteral("\r\nПродолжить сохранение?")))
            return mixed;
    }
    if (Settings.ConfirmBadSeria && n.BadSeries > 0
        && !Ask(QStringLiteral("Найдены товары с замечаниями по забраковке.") + pos + QString::number(n.BadSeries) + QStringLiteral("\r\nПродолжить?")))
        return QStringLiteral("Некоторые товары имеют замечания по забраковке.") + pos + QString::number(n.BadSeries);
    // A hard refusal with no question. The count is already zero for users who hold the negative
    // percent right, so no second test of the right is needed.
    if (n.BelowMinPercent > 0)
        return QStringLiteral("Вы не можете сохранять накладные с наценкой <= ") + Settings.MinPercent.trimmed()
            + QStringLiteral("%. Позиций: ") + QString::number(n.BelowMinPercent);
    return {};
}

// MSGResult doubles as the verdict: RunChecks returns the refusal text, and an empty one means the
// checks passed.
bool TOutInvoiceData::Check()
{
    MSGResult = RunChecks(FTaThis, [this] { return CheckRefusal(); });
    return MSGResult.isEmpty();
}

// Checks first, then deletes an emptied document or writes a filled one. After the write has
// committed, later problems are added to MSGResult while the result stays true, so callers should
// show the message on success too.
bool TOutInvoiceData::SaveInvoice()
{
    MSGResult.clear();
    IsInvoiceDeleted = false;
    if (!Check())
        return false;
    TActiveProcess busy;
    std::unique_ptr<IWaitWindow> wait = CreateSaveWaitWindow(FTaThis->RecordCount());
    // Declared after the window's owner, so it is destroyed first and FWait stops pointing at the
    // window before the window goes.
    const TScopedValue<IWaitWindow*> waiting(FWait, wait.get());
    // Taken before the write, because WriteDocument replaces FActiveID after its commit and
    // SavedIds needs both values.
    const qint64 oldId = FActiveID;
    // Only a stored document gets here empty, since CheckRefusal turns away a new one without
    // rows.
    if (FTaThis->RecordCount() == 0) {
        try {
            DeleteDocument();
        } catch (const std::exception& e) {
            MSGResult = QStringLiteral("Ошибка при удалении накладной: ") + ExceptionMessage(e);
            return false;
        }
        // Closing waits until the deletion has committed; after a failure the method has already
        // returned and the document stays open.
        Close();
        return true;
    }
    try {
        WriteDocument();
    } catch (const std::exception& e) {
        MSGResult = ExceptionMessage(e);
        return false;
    }
    const QList<qint64> ids = SavedIds(oldId, FActiveID);
    AddMessage(MSGResult, UpdateBalancesAfterSave(FDM, {}, ids));
    QueueRefreshBalancesGoods();
    // The names, with their types, and the values are parallel lists and must keep the same order.
    // The script runs after the commit, so it receives the final id even for a document saved for
    // the first time.
    const QString script = Settings.ScriptAfterSave.trimmed();
    if (!script.isEmpty()) {
        try {
            DoCommandLineWithParams(script, CommandKind::ckAuto,
                                    {QStringLiteral("ID:int64"), QStringLiteral("MyWait:tMyWait"), QStringLiteral("NoDialog:boolean")},
                                    {FActiveID, QVariant(), NoDialog});
        } catch (const std::exception& e) {
            AddMessage(MSGResult, QStringLiteral("Ошибка исполнения скрипта, запускаемого после сохранения накладной: ")
                                      + ExceptionMessage(e));
        }
    }
    return true;
}

// Reports a stage twice: as a signal for whoever listens and to the wait window held in FWait
// during the save.
void TOutInvoiceData::saveStep(const QString& Text)
{
    emit stage(Text);
    SaveStep(FWait, Text);
}

// Callers test no result, so a stop can reach them only as an exception; since it is called before
// the commit, the whole transaction is abandoned.
void TOutInvoiceData::checkSaveStop()
{
    CheckSaveStop(FWait);
}

// Takes the same lock and sid comparison as a save, so a document that someone else has changed is
// not deleted. The only delete issued here is for the header.
void TOutInvoiceData::DeleteDocument()
{
    saveStep(QStringLiteral("Удаление документа"));
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TSaveStatements st(&tr);
    outInvoiceSave::lockHeader(st, FActiveID, FLoadedSID);
    TFbQuery& del = st(QStringLiteral("delete from out_invoices where id = :id"));
    del.setParam(0, FActiveID);
    del.execute();
    scope.commit();
    // Set after the commit, so a failed deletion leaves the flag at the false that SaveInvoice
    // gave it.
    IsInvoiceDeleted = true;
}

// Writes header, extra values, deletions, then rows with their marks, and finally the status and
// the commit. The id, sid and datasets in memory are updated after the commit, which keeps them
// matching the database if any step throws.
void TOutInvoiceData::WriteDocument()
{
    TFbTransaction tr(DB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    tr.ensureStarted();
    TSaveStatements st(&tr);
    const TOutInvoiceHeader& h = Header;
    // A local copy carries the new id through the transaction. FActiveID stays 0 for a new
    // document until the commit, so a repeated save inserts it again instead of updating a header
    // that was rolled back.
    qint64 docId = FActiveID;

    saveStep(QStringLiteral("Шапка документа"));
    bool numberOk = false;
    // The number is stored in normal form: "00123" becomes "123", while "12A" is not a whole
    // number and is stored as NULL.
    const qint64 number = h.NumberDoc.trimmed().toLongLong(&numberOk);
    // Blank values and a zero discount go in as NULL. NAME_ORG is written only when no
    // organisation is chosen, so a typed name is not stored beside an organisation id.
    const THeaderValues headerValues{
        {QStringLiteral("NUMBER_DOC"), numberOk ? QVariant(QString::number(number)) : QVariant()},
        {QStringLiteral("NUMBER_DOC_EXT"), outInvoiceSave::nullOf(h.NumberDocExt)},
        {QStringLiteral("DATE_DOC"), QVariant(h.DateDoc)},
        {QStringLiteral("NUMBER_FACT"), outInvoiceSave::nullOf(h.NumberFact)},
        {QStringLiteral("ID_DOC_REASONS"), outInvoiceSave::nullOf(h.IdDocReasons)},
        {QStringLiteral("DISCOUNT_PERCENT"), h.DiscountPercent == 0 ? QVariant() : QVariant(h.DiscountPercent)},
        {QStringLiteral("PAY_DEADLINE"), outInvoiceSave::nullOf(h.PayDeadline)},
        {QStringLiteral("ID_ORGS"), outInvoiceSave::nullOf(h.IdOrgs)},
        {QStringLiteral("NAME_ORG"), h.IdOrgs != 0 ? QVariant() : outInvoiceSave::nullOf(h.NameOrg.trimmed())},
        {QStringLiteral("ID_ORGS_CONSIGNEE"), outInvoiceSave::nullOf(h.IdOrgsConsignee)},
        {QStringLiteral("ID_ORGS_AGENT"), outInvoiceSave::nullOf(h.IdOrgsAgent)},
        {QStringLiteral("DATE_SHIPPING"), outInvoiceSave::nullOf(h.DateShipping)},
        {QStringLiteral("INFO_ORG"), outInvoiceSave::nullOf(h.InfoOrg)},
        {QStringLiteral("INFO_STORAGE"), outInvoiceSave::nullOf(h.InfoStorage)},
        {QStringLiteral("INFO_REASON"), outInvoiceSave::nullOf(h.InfoReason)},
        {QStringLiteral("ID_OUT_ORGS_CONTRACTS"), outInvoiceSave::nullOf(h.IdContracts)},
        {QStringLiteral("ID_ORGS_ACCOUNTS"), outInvoiceSave::nullOf(h.IdOrgsAccounts)},
        {QStringLiteral("CASH_SERIAL_NUM"), outInvoiceSave::nullOf(h.CashSerialNumber)},
        {QStringLiteral("CASH_SESSION"), outInvoiceSave::nullOf(h.CashSession)},
        {QStringLiteral("CASH_NUMBER_DOC"), outInvoiceSave::nullOf(h.CashNumberDoc)},
        {QStringLiteral("INFO_PREQ"), outInvoiceSave::nullOf(h.InfoPreq.trimmed())},
        {QStringLiteral("CASH_SERIAL_NUMBER_FN"), outInvoiceSave::nullOf(h.CashSerialNumberFN)},
        {QStringLiteral("CASH_REG_NUMBER_FN"), outInvoiceSave::nullOf(h.CashRegNumberFN)},
        {QStringLiteral("CASH_NUMBER_DOC_FN"), outInvoiceSave::nullOf(h.CashNumberDocFN)},
        {QStringLiteral("CASH_SIGN_DOC_FN"), outInvoiceSave::nullOf(h.CashSignDocFN)},
    };
    // Must come before WriteHeader, otherwise someone else's changes would be overwritten before
    // the sid could show them. A new document has no header to lock.
    if (docId != 0)
        outInvoiceSave::lockHeader(st, docId, FLoadedSID);
    // With id 0 a header is created and its id returned; the extra values, rows and marks below
    // all depend on it.
    docId = WriteHeader(st, outInvoiceSave::tables, docId, headerValues,
                        {{QStringLiteral("ID_STORAGE"), h.IdStorage},
                         {QStringLiteral("TIME_DOC"), QTime::currentTime()},
                         {QStringLiteral("ID_DB_USERS"), outInvoiceSave::nullOf(h.IdDbUsers)}});

    SaveAdvValues(st, outInvoiceSave::tables, docId, h.AdvValues);

    saveStep(QStringLiteral("Товар документа: удалённые строки..."));
    // Rows removed in the window are kept in their own dataset with their database ids, which is
    // how they can still be deleted here.
    for (FTaThisDEL->First(); !FTaThisDEL->Eof(); FTaThisDEL->Next()) {
        TFbQuery& q = st(QStringLiteral("delete from out_invoices_rows where id = :id"));
        q.setParam(0, FTaThisDEL->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
        checkSaveStop();
    }
    for (FCDSMarksDel->First(); !FCDSMarksDel->Eof(); FCDSMarksDel->Next()) {
        TFbQuery& q = st(QStringLiteral("delete from out_invoices_marks where id = :id"));
        q.setParam(0, FCDSMarksDel->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        q.execute();
    }

    // Rows in the order they were added; ids given here are kept aside until the commit.
    saveStep(QStringLiteral("Товар документа: измененные и добавленные строки"));
    // The dataset may be sorted differently on screen, so keys are collected with bookmarks and
    // sorted apart from it: rows shown as 3, 1, 2 are written as 1, 2, 3.
    QList<QPair<int, TBookmark>> order;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next())
        order.append({FTaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), FTaThis->GetBookmark()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Marks are tied to rows by IDPRIMARY, because a row added in the window has no database id
    // yet.
    const QHash<int, QList<TBookmark>> marksOfRow = MarksByRow(FCDSMarks);
    // The stored marks of the document, read once (after the deleted marks went).
    const QHash<qint64, QHash<qint64, TStoredMark>> storedMarks = docId != 0 ? StoredMarks(st, outInvoiceSave::tables, docId)
                                                                             : QHash<qint64, QHash<qint64, TStoredMark>>();
    QHash<int, qint64> newRowIds;
    QHash<int, qint64> newMarkIds;  // by ID_LOCAL
    const QStringList rowColumns = ColumnNames(outInvoiceSave::savedRowColumns());
    const QString rowUpdate = updateDistinct(QStringLiteral("out_invoices_rows"), rowColumns);
    const QString rowInsert = insertReturning(QStringLiteral("out_invoices_rows"), rowColumns);
    for (const auto& [idPrimary, bookmark] : order) {
        FTaThis->GotoBookmark(bookmark);
        qint64 rowId = FTaThis->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // An ID of 0 means the row has not been stored yet; it selects the insert, which returns
        // the new id, while the update needs the ID parameter.
        const bool newRow = rowId == 0;
        TFbQuery& qr = st(newRow ? rowInsert : rowUpdate);
        BindColumns(qr, outInvoiceSave::savedRowColumns(), FTaThis, docId);
        if (!newRow)
            qr.setParam(QStringLiteral("ID"), rowId);
        qr.execute();
        if (newRow) {
            rowId = qr.value(0).toLongLong();
            newRowIds.insert(idPrimary, rowId);
        }
        qr.close();

        // Marks of the row; stored ones no longer in the window are deleted.
        TRowMarksSave marks;
        marks.RowId = rowId;
        marks.NewRow = newRow;
        // A local copy, so the pointer in marks stays valid through SaveRowMarks. For a newly
        // inserted row the lookup finds nothing and gives an empty set.
        const QHash<qint64, TStoredMark> rowStored = storedMarks.value(rowId);
        marks.Stored = &rowStored;
        marks.DeleteMissing = true;
        // Ids of newly inserted marks are collected in newMarkIds and copied into the dataset
        // after the commit, like the row ids.
        SaveRowMarks(st, outInvoiceSave::tables, FCDSMarks, marksOfRow.value(idPrimary), marks, newMarkIds);
        checkSaveStop();
    }

    TFbQuery& done = st(QStringLiteral("update out_invoices set doc_status = 1 where id = :id"));
    done.setParam(0, docId);
    done.execute();
    // Read after the last header update in the same transaction. If an update changed sid after
    // this point, FLoadedSID would be outdated and the user's next save would be refused as
    // changed by someone else.
    TFbQuery& sid = st(QStringLiteral("select sid from out_invoices where id = :id"));
    sid.setParam(0, docId);
    sid.execute();
    const qint64 newSid = sid.value(0).toLongLong();
    sid.close();
    saveStep(QStringLiteral("Фиксация изменений"));
    scope.commit();

    // Committed: the ids reach the document.
    FActiveID = docId;
    // The fresh sid lets the same window save again without reopening. The remembered customer
    // keeps the shipping block check from treating it as newly chosen next time.
    FLoadedSID = newSid;
    FLoadedIdOrgs = h.IdOrgs;
    {
        // Keeps the grid from following the cursor through this loop; the inner block ends the
        // suspension before the marks are handled.
        const TControlsOff off(FTaThis);
        for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
            const int key = FTaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
            FTaThis->Edit();
            // Only rows inserted in this save have an entry; the others keep their ID, while the
            // document id is set on each row.
            if (const auto it = newRowIds.constFind(key); it != newRowIds.constEnd())
                FTaThis->FieldByName(QStringLiteral("ID"))->SetValue(*it);
            FTaThis->FieldByName(QStringLiteral("ID_OUT_INVOICES"))->SetValue(docId);
            FTaThis->Post();
        }
        FTaThis->First();
    }
    // Built after the new ids are in place, so it covers old and new rows alike and gives the
    // marks one lookup from IDPRIMARY to the database id.
    QHash<int, qint64> rowIds;
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next())
        rowIds.insert(FTaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), FTaThis->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    FTaThis->First();
    for (FCDSMarks->First(); !FCDSMarks->Eof(); FCDSMarks->Next()) {
        FCDSMarks->Edit();
        const auto it = newMarkIds.constFind(FCDSMarks->FieldByName(QStringLiteral("ID_LOCAL"))->AsInteger());
        // Marks that were already stored have no entry and keep their ID, but each mark gets its
        // row's id again, which a mark on a new row did not have before.
        if (it != newMarkIds.constEnd())
            FCDSMarks->FieldByName(QStringLiteral("ID"))->SetValue(*it);
        FCDSMarks->FieldByName(QStringLiteral("ID_INVOICES_ROWS"))->SetValue(
            rowIds.value(FCDSMarks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()));
        FCDSMarks->Post();
    }
    // The deletion lists are emptied only after the commit: a failed save needs them for the
    // repeat, and after a successful one they would send the same deletes again.
    FTaThisDEL->EmptyDataSet();
    FCDSMarksDel->EmptyDataSet();
}
