// Closing a check: validation, printing, storing the printed part and the next check.
#include "cash/CashClose.h"

#include "cash/CashCloseSteps.h"
#include "cash/CashCloseResult.h"
#include "cash/CashCloseStore.h"
#include "cash/CashStore.h"
#include "cash/CashDevice.h"
#include "cash/CashEgais.h"
#include "cash/CashGisMT.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"
#include "cash/CashPrint.h"
#include "cash/CashPrintState.h"
#include "cash/CashReserveJournal.h"
#include "cash/CashRowFill.h"
#include "cash/CashSession.h"
#include "cash/CashTotals.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitReconnect.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDatabase.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QEventLoop>
#include <QThread>
#include <exception>

namespace cashClose {
namespace {

// Ends the close: logged; told by the step itself (or by R's notice added before).
bool stop(TCashCloseResult& R, const QString& Log)
{
    if (!Log.isEmpty())
        SaveCashLogAdd(Log);
    // The callers run before the check is printed, so Refused does not replace PrintedNotStored
    // here. The false returned lets a step end with a single return statement.
    R.Kind = TCashCloseResult::Refused;
    return false;
}

// Differs from stop in that the notice for the user is given here, through R, while Log may word
// the same reason differently for the log. An empty Log writes nothing.
bool refuse(TCashCloseResult& R, const QString& Text, const QString& Header, int Sec, TMsgDlgType Type,
                 const QString& Log)
{
    if (!Log.isEmpty())
        SaveCashLogAdd(Log);
    return R.Refuse(Text, Header, Sec, Type);
}

// The number stored as PAYTYPE of the sale. It is spelled out per case, so reordering the enum
// does not change stored values; a value without a case gives 0.
int payType(TTypeClose Type)
{
    switch (Type) {
    case TTypeClose::tcNal: return 1;
    case TTypeClose::tcKredit: return 2;
    case TTypeClose::tcBeznal: return 3;
    case TTypeClose::tcSert: return 4;
    }
    return 0;
}

// The number stored as CLIENTTYPE, mapped like payType. Here 0 is also the regular value for no
// client mode, so a new mode without a case would be stored as if there were none.
int clientType(TClientMode Mode)
{
    switch (Mode) {
    case TClientMode::cmNone: return 0;
    case TClientMode::cmDiskont: return 1;
    case TClientMode::cmDiskont1: return 2;
    case TClientMode::cmPension: return 3;
    case TClientMode::cmVIP: return 4;
    case TClientMode::cmInsurance: return 5;
    case TClientMode::cmPreq: return 6;
    }
    return 0;
}

// A connection of its own for storing, as the current user of Dm.
std::unique_ptr<TFbDatabase> connection(TDM& Dm)
{
    TDBLoginParams login;
    // Without login parameters there is nothing to connect with; the exception passes through
    // StoreDB to the code that wanted to store.
    if (!DataModuleLoginParams(Dm, login))
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    return ConnectWithLoginParams(login);
}

} // namespace
} // namespace cashClose

// Desk.Dm and its Ini() are dereferenced in the initialisers, so both must exist before the closer
// is made. Printer may be null: Run then takes the registered one.
TCashCloser::TCashCloser(const TCashDesk& Desk, ICashCheckPrinter* Printer, QObject* Parent)
    : QObject(Parent), FDesk(Desk), FDm(*Desk.Dm), FShared(nullptr, *Desk.Dm->Ini()), FPrinter(Printer)
{
    setObjectName(QStringLiteral("CashCloser"));
}

TCashCloser::~TCashCloser()
{
    FWait.reset();
    if (FStoreThread) {
        // quit ends the thread's event loop only after the running call returns, so wait blocks
        // until a store in progress has finished.
        FStoreThread->quit();
        FStoreThread->wait();
        // The worker belongs to that thread and is deleted only after the thread has ended.
        FStoreWorker.reset();
    }
    // The cache was built on the store connection and has to go before it.
    FStoreCache.reset();
}

TCashCheck& TCashCloser::Check() const
{
    return *FDesk.Check;
}

TMyWait* TCashCloser::Wait() const
{
    return FWait.get();
}

// Does nothing without a wait window, so the steps of a close call it without testing.
void TCashCloser::WaitText(const QString& Text)
{
    if (FWait)
        FWait->SetAdvancedText(Text);
}

// Gives the connection used for storing, opened on first need and kept between closes. It is
// replaced when it is no longer connected or when the supervisor's generation has moved on. Throws
// when no connection can be had, so callers pass the failure to StoreFailed.
TFbDatabase& TCashCloser::StoreDB()
{
    TDMReconnect& supervisor = FDm.Reconnect();
    // A connection opened before the data module's last loss may have gone with it.
    if (FStoreDB && FStoreGeneration != supervisor.Generation())
        DropStoreDB();
    if (!FStoreDB || !FStoreDB->connected()) {
        // While the server is away the supervisor brings it back; the store is opened anew after it.
        if (supervisor.Automatic()) {
            supervisor.TryNow();
            throw Exception(QStringLiteral("Нет связи с базой данных. Программа подключится к ней снова, как только "
                                           "она станет доступна; повторите операцию после сообщения о восстановлении "
                                           "подключения."));
        }
        // The cache refers to the connection that the assignment below destroys, so it is dropped
        // first.
        FStoreCache.reset();
        // Read before connecting: if the data module loses its connection meanwhile, the
        // generation kept here is already old and the next call opens the store anew.
        FStoreGeneration = supervisor.Generation();
        FStoreDB = cashClose::connection(FDm);
        FStoreCache = std::make_unique<TCashStoreCache>(*FStoreDB);
        FStoreAttachment = FStoreDB->attachmentId();
    }
    return *FStoreDB;
}

// Drops the store connection after any failure, so the next store starts on a fresh one, and then
// decides whether the supervisor has to hear of it.
void TCashCloser::StoreFailed(const std::exception& E, bool Stopped)
{
    DropStoreDB();
    // The server went away and the store met it first: the supervisor is told, once per loss; a
    // connection older than the last loss, or one an administrator or the wait's stop cut, is only
    // opened anew.
    TDMReconnect& supervisor = FDm.Reconnect();
    // All four conditions must hold. For example, with a store opened in generation 3 while the
    // supervisor is at 4, the loss has already been handled and nothing is reported.
    if (!Stopped && CashStoreServerGone(E) && !supervisor.Lost() && FStoreGeneration == supervisor.Generation())
        supervisor.ReportLost(false, QStringLiteral("Подключение к БД (сохранение чека)"));
}

// Leaves FStoreGeneration as it is, because StoreFailed compares it after this call. The cache
// goes before the connection it works on.
void TCashCloser::DropStoreDB()
{
    FStoreCache.reset();
    FStoreDB.reset();
    FStoreAttachment = 0;
}

// Derived from the session's file name, so after a restart StoreInterrupted finds the header that
// belongs to the same unsaved check.
QString TCashCloser::HeaderFileName() const
{
    return TCashSaleHeader::FileNameFor(FDesk.Session->FileName());
}

// Takes a snapshot of the check's state and inputs for the sale. Run saves it to a file before
// printing, so it must hold whatever a later store needs without the cash window.
TCashSaleHeader TCashCloser::MakeHeader()
{
    TCashSaleHeader h;
    TCashDocParams& p = h.Params;
    TCashCheck& check = Check();
    const TCashCheckInputs& in = check.Inputs;
    p.STORAGE = check.CurrStorage;
    // Without Modes the reason, pay type and client type keep the defaults of TCashDocParams.
    if (FDesk.Modes) {
        p.DOCREASON = CashInputsModes(*FDesk.Modes, in).GetOsnov();
        p.PAYTYPE = cashClose::payType(in.PayType);
        p.CLIENTTYPE = cashClose::clientType(in.Mode);
    }
    p.ID_ORG_TO = in.ClientID;
    p.NAME_ORG_TO = in.ClientName;
    p.MARGINPERCENT = check.ActiveNakladNacenka;
    p.MARGINWITHSUMMARY = check.ActiveNakladNacenkaWithSummary;
    p.ADDINFO = in.AddInfo;
    p.INFOPREQ = in.InfoPreq;
    p.EMAIL = in.EMail;
    // Still blank during a close, as Run clears the answer just before; Run fills these three in
    // after the EGAIS cheque has been sent.
    p.EGAISSIGN = in.Egais.Sign;
    p.EGAISURL = in.Egais.URL;
    p.EGAISCHEQUEDATA = in.Egais.ChequeData;
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        p.ID_DB_USER = user->GetID();
    // CloseCheck has cleared the two generated values, so they are empty here. Run copies them
    // again once the coupon has been issued.
    p.DSC_CP_T_ID_GENERATED = check.FDSC_CP_T_ID_GENERATED;
    p.DSC_CP_GUID_GENERATED = check.FDSC_CP_GUID_GENERATED;
    p.DSC_CP_ID_USED = check.FDSC_CP_ID_USED;
    p.RECEPT_SERIA = in.ReceptSeria.trimmed();
    p.RECEPT_NUMBER = in.ReceptNumber.trimmed();
    // The date goes along only while the prescription bar is shown; the series and number are
    // copied either way, trimmed as Validate tests them.
    if (in.ReceptShown)
        p.RECEPT_DATE = in.ReceptDate;
    p.ID_PAYMENT = check.FID_Payment;
    h.Divided = check.FCurrDivideCash;
    h.DisabledFixOsn = GetIsDisabledFixOsn(FShared, in);
    return h;
}

// The setting names the one level at which the journal is written. With 4 set, the calls for 5 and
// 3 return true at once and only the call after printing writes. False means the write failed; Run
// stops on that for level 5 alone, since at levels 4 and 3 the close is past the print step.
bool TCashCloser::WriteJournal(TCashCloseResult& R, int Level)
{
    if (AppIniFile().GetCheckRosnJournal() != Level)
        return true;
    const QString header = QStringLiteral("Резервный журнал (%1)").arg(Level);
    // Level 3 is written as a part of storing.
    const QString prefix = Level == 3 ? QStringLiteral("Save:") : QString();
    SaveCashLogAdd(Level == 3 ? QStringLiteral("Save:резервный журнал (3)") : header);
    try {
        TCashCheck& check = Check();
        WriteRosnJournal(RosnJournalRecordsOfRows(*check.TaThis(), check.CurrStorage, 0, check.ActiveNakladNacenka,
                                                  check.ActiveNakladNacenkaWithSummary));
    } catch (const std::exception& e) {
        R.Tell(ExceptionMessage(e), header, 10, mtError);
        SaveCashLogAdd(prefix + ExceptionMessage(e));
        return false;
    }
    return true;
}

// Runs the checks in order and stops at the first that fails, with the outcome in R. It also
// changes state: blank rows are deleted, FTotal and FDiscount are set, and a short payment may
// divide the check.
bool TCashCloser::Validate(TCashCloseResult& R)
{
    TCashCheck& check = Check();
    const TCashCheckInputs& in = check.Inputs;
    TClientDataSet* rows = check.TaThis();
    WaitText(QStringLiteral("проверка скидок"));
    SaveCashLogAdd(QStringLiteral("Проверка скидок"));
    if (FDesk.Pricing && !FDesk.Pricing->CheckDiscountAllowed(true, true, check.FDSC_CP_ID_USED, FDm.FibDB(), &R.Notices))
        return cashClose::stop(R, QStringLiteral("Проверка скидок не пройдена"));
    WaitText(QStringLiteral("проверка модификаторов"));
    SaveCashLogAdd(QStringLiteral("Проверка модификаторов"));
    if (!CashCloseModesUsable(FDesk, R))
        return false;
    WaitText(QStringLiteral("проверка обязательных рецептов"));
    if (in.ReceptShown) {
        // The order of the entries decides which message comes first: with a series given but
        // number and date missing, only the missing number is reported. Blanks alone count as
        // missing.
        const std::pair<bool, QString> recept[] = {
            {in.ReceptSeria.trimmed().isEmpty(), QStringLiteral("Не указана серия в обязательном рецепте")},
            {in.ReceptNumber.trimmed().isEmpty(), QStringLiteral("Не указан номер в обязательном рецепте")},
            {!in.ReceptDate.isValid(), QStringLiteral("Не указана дата в обязательном рецепте")}};
        for (const auto& [missing, text] : recept)
            if (missing)
                return cashClose::refuse(R, text, QStringLiteral(" "), -1, mtWarning, text);
    }
    // A request text and a used discount coupon exclude each other.
    if (!in.InfoPreq.isEmpty() && check.FDSC_CP_ID_USED != 0) {
        const QString t = QStringLiteral("Нельзя использовать купон на скидку для заявок");
        return cashClose::refuse(R, t, QStringLiteral(" "), -1, mtWarning, t);
    }
    if (check.CurrStorage == 0)
        return cashClose::refuse(R, QStringLiteral("Склад по-умолчанию не указан, сохранение чека будет невозможно"),
                           QStringLiteral("Ошибка сохранения"), 10, mtError, QStringLiteral("Склад по-умолчанию не указан"));

    WaitText(QStringLiteral("проверка атрибутов"));
    SaveCashLogAdd(QStringLiteral("Проверка атрибутов"));
    // Rows are walked by the current record and not by index, because the loop may delete some of
    // them.
    rows->First();
    while (!rows->Eof()) {
        const TField* goods = rows->FieldByName(QStringLiteral("ID_GOODS"));
        const TField* quantity = rows->FieldByName(QStringLiteral("QUANTITY"));
        // A null and a 0 count alike. A row lacking both goods and quantity is an empty line and
        // is removed; a row lacking just one of them refuses the close.
        const bool noGoods = goods->IsNull() || goods->AsLargeInt() == 0;
        const bool noQuantity = quantity->IsNull() || quantity->AsLargeInt() == 0;
        if (noGoods && noQuantity) {
            // Delete makes the following row current, so the loop continues without Next. With
            // rows A, blank, B, a Next here would skip B.
            rows->Delete();
            continue;
        }
        if (noGoods)
            return cashClose::refuse(
                R, QStringLiteral("Удалите из чека строки с неверными кодами товара! Возможно, пустые строки?"),
                QStringLiteral(" "), -1, mtError,
                QStringLiteral("Некоторые позиции в чеке имеют неверный код товара! Возможно, пустые строки?"));
        if (noQuantity)
            return cashClose::refuse(
                R, QStringLiteral("Удалите из чека строки с нулевыми количествами! Пустое количество или пустые строки"),
                QStringLiteral(" "), -1, mtError,
                QStringLiteral("Некоторые позиции в чеке имеют неверное количество! Пустое количество или пустые строки?"));
        // A row that needs a mark passes with either of the two mark fields filled.
        if (rows->FieldByName(QStringLiteral("NeedMark"))->AsBoolean() &&
            rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString().isEmpty() &&
            rows->FieldByName(QStringLiteral("MARKS_SGTIN"))->AsString().isEmpty()) {
            const QString t = QStringLiteral("Не на все позиции введены марки!");
            return cashClose::refuse(R, t, QStringLiteral(" "), -1, mtError, t);
        }
        rows->Next();
    }
    rows->First();
    // Tested after the walk, so a check that held nothing but blank rows is found empty too.
    if (rows->RecordCount() == 0)
        return cashClose::stop(R, QStringLiteral("Чек пуст!"));
    WaitText(QStringLiteral("проверка остатков"));
    TCashRowFill* fill = FDesk.Fill;
    // The log text is empty because this stop adds neither a notice nor a log line of its own.
    if (fill && !fill->CheckOstat())
        return cashClose::stop(R, QString());

    const Currency paid = in.Paid;
    // A received sum of 0 is accepted for the other pay types and skips the short payment step
    // below; a certificate needs the sum.
    if (paid == Currency() && in.PayType == TTypeClose::tcSert)
        return cashClose::refuse(R, QStringLiteral("Сумма \"получено\" не указана, операция остановлена"),
                                 QStringLiteral(" "), 5, mtError, QStringLiteral("Сумма \"получено\" не указано"));
    const TCashSums sums = CashSumsOf(rows);
    if (!sums.Error.isEmpty())
        R.Tell(sums.Error, QStringLiteral("Не могу рассчитать суммы!"), 10, mtError);
    // Kept in members because later steps use them: the coupon, the work after the store and the
    // host's CheckStored.
    FTotal = sums.Total;
    FDiscount = sums.Discount;
    // With a total of 500, a received sum of 300 enters here, while 0, 500 or more pass by.
    if (paid > Currency() && paid < FTotal) {
        if (FWait)
            FWait->HIDE();
        // The wait window is hidden for the duration of this step and shown again before the
        // answer is tested, so it is back on both outcomes.
        const bool divided = CashCloseShortPayment(FDesk, R, FShared, paid, FTotal);
        if (FWait)
            FWait->SHOW();
        if (!divided)
            return cashClose::stop(R, QString());
        // The divided rows go to the unsaved-check file before anything is printed.
        check.SaveCheckToTempFile();
    }
    WaitText(QStringLiteral("проверка дополнительных сообщений"));
    if (!CashCloseMessages(FDesk, FShared))
        return cashClose::stop(R, QString());
    WaitText(QStringLiteral("проверка заявок"));
    if (fill) {
        for (int i = 0; i < rows->RowCount(); ++i) {
            QString info, name;
            {
                // The scope puts the dataset on row i just for this block. The texts are copied
                // out, so CheckInfoPreq runs after the scope has ended.
                const TDataSet::TRowScope row(rows, i);
                info = rows->FieldByName(QStringLiteral("info_preq"))->AsString();
                name = rows->FieldByName(QStringLiteral("NAME"))->AsString();
            }
            if (!fill->CheckInfoPreq(info, name, true, &R.Notices))
                return cashClose::stop(R, QStringLiteral("Остановлено по проверкам заявок"));
        }
    }
    return true;
}

// The entry point of a close. It guards against a second call, opens the wait window, lets Run do
// the work, turns an exception into a notice, and then resets the running state whether Run
// succeeded or not.
TCashCloseResult TCashCloser::CloseCheck()
{
    TCashCloseResult r;
    // The store pumps events, so a second close could be requested while one is running; FClosing
    // turns it away. The result then stays as constructed, without a notice.
    if (FClosing || !FDesk.Host->CloseAllowed() || !Check().IsOpen())
        return r;
    FClosing = true;
    FDesk.Host->SetCloseRunning(true);
    TCashCheck& check = Check();
    // Coupon values left from an earlier close must not reach this sale's header.
    check.FDSC_CP_GUID_GENERATED.clear();
    check.FDSC_CP_T_ID_GENERATED = 0;
    FWait = FDesk.Host->OpenWait(QStringLiteral("Идет оформление чека"));
    try {
        Run(r);
    } catch (const std::exception& e) {
        // Once the check is printed an exception must not turn the outcome into Refused: its rows
        // still have to be stored.
        r.Kind = r.Kind == TCashCloseResult::PrintedNotStored ? r.Kind : TCashCloseResult::Refused;
        r.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека"), -1, mtError);
        r.Message = ExceptionMessage(e);
        SaveCashLogAdd(QStringLiteral("Ошибка при сохранении чека: ") + ExceptionMessage(e));
    }
    FWait.reset();
    FDesk.Host->SetCloseRunning(false);
    check.FDSC_CP_GUID_GENERATED.clear();
    check.FDSC_CP_T_ID_GENERATED = 0;
    // Cleared at the end and not with the others at the start, because Validate and MakeHeader
    // read the used coupon during the close.
    check.FDSC_CP_ID_USED = 0;
    FClosing = false;
    // The notices of the time of day: the discount in force and the alcohol sale hours. The close
    // has ended: a failure to read them (a lost connection) is only logged.
    try {
        const QString skidki = FDm.Discounts().TakeSkidkiChange();
        if (!skidki.isEmpty())
            r.Tell(skidki, QStringLiteral("!"), -1, mtInformation);
    } catch (const std::exception& e) {
        SaveCashLogAdd(QStringLiteral("Проверка скидок по времени: ") + ExceptionMessage(e));
    }
    // Called last, when FClosing is down and the notices of the close have been gathered.
    FDesk.Host->CloseEnded(&r.Notices);
    return r;
}

// The order is the point: validation and external checks, then the header file, the EGAIS cheque
// and the print, and only then the database. Up to the print a failure refuses the check; after
// it, the outcome stays PrintedNotStored until StorePrinted succeeds.
bool TCashCloser::Run(TCashCloseResult& R)
{
    TCashCheck& check = Check();
    SaveCashLogAdd(QStringLiteral("Старт"));
    TClientDataSet* rows = check.TaThis();
    // Posts a row still being edited, so that validation and totals see its values and its row
    // events have run.
    if (rows->State() == dsEdit || rows->State() == dsInsert)
        rows->Post();
    if (!Validate(R))
        return false;
    WaitText(QStringLiteral("проверка марок по разрешительному режиму"));
    SaveCashLogAdd(QStringLiteral("Проверка разрешительного режима"));
    if (!CashCheckGisMTMarks(*rows, check.CurrStorage, FWait.get(), false, &R.Notices))
        return cashClose::stop(R, QStringLiteral("Остановлено по проверке разрешительного режима"));
    // Has to precede MakeHeader, which would otherwise copy the answer of an earlier attempt into
    // the new header.
    CashEgaisClearAnswer(check.Inputs.Egais);
    if (!CashCloseAlcoholHours(FDesk, R, FShared))
        return false;
    TCashSaleHeader header = MakeHeader();
    // The coupon needs the reason worked out by MakeHeader, and the header needs the coupon's ids;
    // hence the ids are copied in a second step below.
    CashCloseIssueCoupon(FDesk, FTotal, header.Params.DOCREASON);
    header.Params.DSC_CP_T_ID_GENERATED = check.FDSC_CP_T_ID_GENERATED;
    header.Params.DSC_CP_GUID_GENERATED = check.FDSC_CP_GUID_GENERATED;
    WaitText(QStringLiteral("резервный журнал"));
    // Nothing is printed yet, so a journal that cannot be written still stops the close.
    if (!WriteJournal(R, 5))
        return cashClose::stop(R, QString());
    // Written before the print, so that a program ended between print and store leaves what
    // StoreInterrupted needs.
    header.Save(HeaderFileName());
    // With the register autonomous nothing is printed here, and StorePrinted is told to take all
    // rows instead of the printed groups.
    const bool autonomous = check.Inputs.KassaOff;
    // The EGAIS cheque of a check with alcohol goes before the print, with the register's numbers.
    TCashEgaisCheque egais;
    const bool withEgais = CashEgaisChequeNeeded(FDm, check);
    if (withEgais) {
        WaitText(QStringLiteral("ЕГАИС"));
        egais.ChequeTime = QDateTime::currentDateTime();
        TCashAnswer numbers;
        if (!GetCashSerialNumberAndSession(autonomous, numbers, &R.Notices))
            return cashClose::refuse(R, QStringLiteral("Не получены номер кассы и смены"),
                               QStringLiteral("Ошибка при работе с модулем ЕГАИС (номер сессии)"), 10, mtError,
                               QStringLiteral("Ошибка при работе с модулем ЕГАИС (номер сессии): "));
        egais.Kassa = numbers.SerialNumber;
        egais.Shift = numbers.Session;
        egais.Number = numbers.NumberDoc;
        if (!CashEgaisSendSale(check, egais, &R.Notices))
            return cashClose::stop(R, QStringLiteral("Чек ЕГАИС не сохранен"));
        // The answer is stored with the sale, also by a store after a restart.
        header.Params.EGAISSIGN = egais.Sign;
        header.Params.EGAISURL = egais.Url;
        header.Params.EGAISCHEQUEDATA = egais.ChequeData;
        header.Save(HeaderFileName());
    }
    if (!autonomous) {
        WaitText(QStringLiteral("печать чека"));
        SaveCashLogAdd(QStringLiteral("Печать чека"));
        // The printer given to the constructor wins over the registered one; having neither counts
        // as a failed print.
        ICashCheckPrinter* printer = FPrinter ? FPrinter : Registered<ICashCheckPrinter>();
        if (!printer || !printer->PrintCash(FDesk, &R.Notices)) {
            SaveCashLogAdd(QStringLiteral("Печать чека завершилась ошибкой"));
            // The sale has already been sent to EGAIS, so a failed print is answered with a return
            // for the same cheque.
            if (withEgais)
                CashEgaisSendReturn(check, egais, &R.Notices);
            return cashClose::stop(R, QStringLiteral("Печать чека завершилась ошибкой"));
        }
        SaveCashLogAdd(QStringLiteral("Печать чека завершена успешно."));
    }
    // From here on the check is printed: a stop leaves it open for the next "ЧЕК" to store.
    R.Kind = TCashCloseResult::PrintedNotStored;
    if (withEgais) {
        CashEgaisKeepAnswer(check.Inputs.Egais, egais);
        // The barcode is extra paper after the sale: an exception is caught here and becomes a
        // warning, so that storing still follows.
        if (!autonomous && !egais.Url.isEmpty()) {
            try {
                EgaisPrintBarcode(FDm, check, GetMainCashDevice());
            } catch (const std::exception& e) {
                R.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при печати QR-чека"), 10, mtWarning);
                SaveCashLogAdd(QStringLiteral("Ошибка:") + ExceptionMessage(e));
            }
        }
    }
    if (!autonomous)
        CashClosePrintCoupon(FDesk, R);
    WaitText(QStringLiteral("резервный журнал"));
    // The result is ignored on purpose of order: the print step is over, and a failed journal must
    // not keep the sale out of the database.
    WriteJournal(R, 4);
    WaitText(QStringLiteral("сохранение чека в базе данных"));
    SaveCashLogAdd(QStringLiteral("Сохранение в базе"));
    if (StorePrinted(R, header, autonomous))
        return true;
    SaveCashLogAdd(QStringLiteral("Не сохранено"));
    return false;
}

// Runs SaveCashGroups on the store thread while a local event loop keeps this thread's windows
// alive. To the caller it behaves like a plain call: it returns when the store has ended and
// throws what the store threw.
TCashStoreResult TCashCloser::StoreInBackground(const TCashPrintedGroups& Ready)
{
    TFbDatabase* opened = nullptr;
    try {
        opened = &StoreDB();
    } catch (const std::exception& e) {
        StoreFailed(e);
        throw;
    }
    TFbDatabase& db = *opened;
    // Taken after StoreDB, which may have replaced the cache along with the connection.
    TCashStoreCache* cache = FStoreCache.get();
    // The thread and its worker are made at the first store and reused until the destructor ends
    // them.
    if (!FStoreThread) {
        FStoreThread = std::make_unique<QThread>();
        FStoreThread->setObjectName(QStringLiteral("CashStore"));
        FStoreWorker = std::make_unique<QObject>();
        // Calls invoked on the worker run in the thread it belongs to; without the move the store
        // would run in this one.
        FStoreWorker->moveToThread(FStoreThread.get());
        FStoreThread->start();
    }
    std::exception_ptr failure;
    TCashStoreResult stored;
    QEventLoop loop;
    // The connection is the store thread's until the store ends: this thread only pumps its events.
    // A stop pressed twice lets the data module cut the store's attachment: the store rolls back.
    if (FWait) {
        FWait->SetCanStop(true);
        FWait->SetAttachmentID(FStoreAttachment);
    }
    // The lambda holds references to locals of this function. They stay alive because loop.exec
    // returns only after the lambda has posted its quit.
    QMetaObject::invokeMethod(FStoreWorker.get(), [&] {
        try {
            stored = SaveCashGroups(db, Ready.Groups, Ready.Options, cache);
        } catch (...) {
            // An exception must not escape into the thread's event loop, so it is carried over and
            // rethrown on the calling side.
            failure = std::current_exception();
        }
        // Queued, so a store that ends before loop.exec starts still ends the loop: the quit waits
        // in this thread's queue. A direct call that early would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    if (FWait) {
        // The store is over, so the stop button must no longer have an attachment to cut.
        FWait->SetAttachmentID(0);
        FWait->SetCanStop(false);
    }
    if (failure) {
        // A cut or broken connection is opened anew by the next store; the wait's stop cut it
        // on purpose.
        const bool stopped = FWait && FWait->Stopped();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            StoreFailed(e, stopped);
            throw;
        }
    }
    return stored;
}

// Stores the printed groups, or all rows with AllRows, and ends the check when nothing is left.
// Each false return leaves R.Kind at the PrintedNotStored set by Run, so the check stays open.
bool TCashCloser::StorePrinted(TCashCloseResult& R, const TCashSaleHeader& Header, bool AllRows)
{
    TCashCheck& check = Check();
    const TCashPrintState state = CashPrintStateOf(*FDesk.Session);
    TCashStoreOptions options;
    options.CheckGuid = CashCheckGuid(*FDesk.Session);
    options.EgaisRtl = FShared.GetEgaisRTL();
    options.RosnJournal = AppIniFile().GetCheckRosnJournal();
    options.CannotMinusOstat = FShared.GetCannotMinusOstat();
    TCashStoreResult stored;
    QSet<qint64> storedRows;
    try {
        int& nesting = FDesk.State->FInvoiceSaving;
        // Raises the saving counter for this block; the scoped value puts it back on every way
        // out, including exceptions and the early return.
        const TScopedValue<int> saving(nesting, nesting + 1);
        SaveCashLogAdd(QStringLiteral("Save:Старт"));
        WriteJournal(R, 3);
        const TCashPrintedGroups ready =
            PreparePrintedRows(check, Header, state, AllRows, FShared.GetRosnDivideByOsn(), options);
        // No group was ready to be stored, so the database is not touched.
        if (ready.Nothing)
            return false;
        storedRows = ready.Rows;
        stored = StoreInBackground(ready);
    } catch (const std::exception& e) {
        R.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека розницы!"), -1, mtError);
        R.Message = ExceptionMessage(e);
        SaveCashLogAdd(QStringLiteral("Save: Общая ошибка при сохранении чека розницы: ") + ExceptionMessage(e));
        return false;
    }
    // A store can produce several invoices; the check remembers the last.
    if (!stored.Invoices.isEmpty())
        check.FID_INVOICE = stored.Invoices.last();
    // The sale is already in the database, so balances that could not be updated give a warning
    // and do not fail the close.
    if (!FDm.Stock().SetGoodsBalances({}, stored.Invoices, true, nullptr))
        R.Tell(QStringLiteral("Не все остатки были изменены. Они изменятся позже."), QStringLiteral(" "), -1, mtWarning);
    QueueRefreshBalancesGoods();
    SaveCashLogAdd(QStringLiteral("Save:Завершено"));
    // With 5 rows in the check and 3 stored, the 3 are taken out and the close ends as not
    // finished, with 2 rows remaining.
    if (storedRows.size() < check.RowCount()) {
        // Groups the register did not print stay open for the next close, as a sale of their own.
        CashLeaveStoredRows(*FDesk.Session, check, storedRows, false);
        const QString t = QStringLiteral("Напечатанная часть чека сохранена, остальное осталось в чеке");
        R.Tell(t, QStringLiteral(" "), 10, mtWarning);
        R.Message = t;
        return false;
    }
    // Must run before NewCheck, which clears the prepayment, the markups and the invoice ids of
    // this check.
    CashCloseAfterStore(FDesk, R, Header, FTotal, FDiscount);
    SaveCashLogAdd(QStringLiteral("Финиш"));
    FDesk.Host->CheckStored(FTotal);
    R.Kind = Header.Divided ? TCashCloseResult::Divided : TCashCloseResult::Stored;
    NewCheck();
    return true;
}

// Removes the three traces of the finished check, namely the session's file, the print state and
// the header file, and then resets the fields in memory. The host is called last and so meets a
// check already reset.
void TCashCloser::NewCheck()
{
    FDesk.Session->Delete();
    ClearCashPrintState(*FDesk.Session);
    // A header left behind would describe a sale that is already stored, and StoreInterrupted
    // looks for this very file.
    TCashSaleHeader::Delete(HeaderFileName());
    TCashCheck& check = Check();
    CashEgaisClearAnswer(check.Inputs.Egais);
    check.ResetMarkups();
    check.ResetAdvOsnov();
    check.FCAshMessagesAutoChecked = false;
    check.FID_IN_INVOICE = 0;
    check.FID_INVOICE = 0;
    check.FCurrDivideCash = false;
    check.FID_Payment = 0;
    check.FSummary_Payment = Currency();
    check.FSummary_Payment_Balance = Currency();
    check.FIsPrepayment = false;
    FDesk.Host->NewCheck();
}

// Stores a check that an earlier session printed but did not store, from the header file, the
// print state and the restored rows. Returns true only if something was stored; database errors
// are thrown.
bool TCashCloser::StoreInterrupted()
{
    TCashSaleHeader header;
    if (!TCashSaleHeader::Load(HeaderFileName(), header))
        return false;
    TCashPrintState state = CashPrintStateOf(*FDesk.Session);
    // A header without printed groups means there is no printed part to store, so the files are
    // left alone.
    if (state.PrintedGroups().isEmpty())
        return false;
    SaveCashLogAdd(QStringLiteral("Сохранение напечатанного чека прошлой сессии"));
    // A check of its own, so the rows of the open cash window are not touched.
    TCashCheck rows;
    FDesk.Session->Restore(rows);
    TCashStoreOptions options;
    options.CheckGuid = state.CheckGuid;
    options.EgaisRtl = FShared.GetEgaisRTL();
    options.RosnJournal = AppIniFile().GetCheckRosnJournal();
    TCashPrintedStore r;
    try {
        r = StorePrintedRows(StoreDB(), rows, header, state, false, FShared.GetRosnDivideByOsn(), options,
                             FStoreCache.get());
    } catch (const std::exception& e) {
        // The failure comes before the clean-up below, so the header and the print state remain
        // for another attempt.
        StoreFailed(e);
        throw;
    }
    if (r.Nothing)
        return false;
    FDm.Stock().SetGoodsBalances({}, r.Stored.Invoices, true, nullptr);
    // Removes the stored rows from the restored check; what is left decides between deleting the
    // files and keeping the rest.
    DeleteCheckRows(rows, r.Rows);
    // Everything was stored, so the same three traces go as in NewCheck.
    if (rows.RowCount() == 0) {
        FDesk.Session->Delete();
        ClearCashPrintState(*FDesk.Session);
        TCashSaleHeader::Delete(HeaderFileName());
    } else {
        // The rest is offered by the next new check, with the kept card receipt.
        CashLeaveStoredRows(*FDesk.Session, rows, r.Rows, true);
    }
    SaveCashLogAdd(QStringLiteral("Save:Завершено"));
    return true;
}
