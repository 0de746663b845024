/*
 * Prints a check on the cash register group by group, a group being the rows of one basis and tax
 * type; a card payment is taken before the register prints and confirmed after it. Both the
 * payment and the print are written to a state file before they start, so a later run can ask the
 * cashier about a step left in doubt and skip what is done. ResolveInterruptedPrint settles the
 * same state outside a run, and CashLeaveStoredRows removes printed groups from it. The kept
 * terminal receipt lives in the desk's state and in the file; save() copies the first into the
 * second.
 */
#include "cash/CashPrint.h"

#include "cash/CashCheck.h"
#include "cash/CashCloseStore.h"
#include "cash/CashCloseResult.h"
#include "cash/CashDesk.h"
#include "cash/CashDevice.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPrintCardDialog.h"
#include "cash/CashPrintDoubtDialog.h"
#include "cash/CashSession.h"
#include "cash/CashHooks.h"
#include "cash/CashTotals.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

const QString NoBasis = QStringLiteral("Не настроено основание накладной для данного типа оплаты и данного модификатора");
const QString CashScriptError = QStringLiteral("Ошибка исполнения скрипта работы с кассой");

// A step that ends the printing; its message is shown and logged already.
struct TPrintStop
{
};

// TPrintStop does not derive from std::exception, so the handlers that report errors let it
// through and the cashier sees no second notice.
[[noreturn]] void stop()
{
    throw TPrintStop();
}

void warn(QList<TCashNotice>* Notices, const QString& Text, int Sec)
{
    CashTell(Notices, Text, QStringLiteral(" "), Sec, mtWarning);
    SaveCashLogAdd(Text);
}

// Runs Step; its exception becomes a notice under Header and a log line Log + the text, and stops.
template <typename F>
void guarded(QList<TCashNotice>* Notices, const QString& Header, const QString& Log, F&& Step)
{
    try {
        Step();
    } catch (const TPrintStop&) {
        // The step that threw this has reported it already, so it goes on to Run unchanged.
        throw;
    } catch (const std::exception& e) {
        const QString text = ExceptionMessage(e);
        CashTell(Notices, text, Header, 10, mtError);
        SaveCashLogAdd(Log + text);
        stop();
    }
}

// What the cashier says of a device step cut short by a crash (TCashDeviceDoubtForm's result).
int askDoubt(ICashCloseHost& Host, TCashDeviceDoubtForm::TKind Kind, Currency Summary, const QDateTime& Time)
{
    // Both the question and the answer go to the log, because the cashier's word then decides
    // whether money is taken or a check is printed again.
    SaveCashLogAdd(Kind == TCashDeviceDoubtForm::Print ? QStringLiteral("Печать чека не получила ответа кассы")
                                                       : QStringLiteral("Оплата картой не получила ответа терминала"));
    const int answer = Host.AskDoubt(int(Kind), Summary, Time);
    SaveCashLogAdd(QStringLiteral("Ответ кассира: ") + (answer == TCashDeviceDoubtForm::mrHappened      ? QStringLiteral("прошло")
                                                       : answer == TCashDeviceDoubtForm::mrNotHappened ? QStringLiteral("не прошло")
                                                                                                       : QStringLiteral("позже")));
    return answer;
}

// The card payment of a printed group confirmed (RTLCC_Commit, RTLCC_CommitReturn for a return).
void commitCard(bool Return, QList<TCashNotice>* Notices)
{
    // Needs no state of a run, so ResolveInterruptedPrint can call it too. A missing entry is
    // reported here and ends in TPrintStop; an error of the script itself goes to the caller.
    TMyFastScript* card = GetRtlCreditCardScript();
    const QString entry = Return ? QStringLiteral("RTLCC_CommitReturn") : QStringLiteral("RTLCC_Commit");
    if (!card->FindLocal(entry)) {
        warn(Notices, QStringLiteral("Не найдена процедура ") + entry + QStringLiteral(" в драйвере платежных карт"), 10);
        stop();
    }
    card->Evaluate(entry);
}

// The kept receipt of a payment whose terminal receipt is not known.
QString receiptUnknown(Currency Sum)
{
    // The text is not empty on purpose: an empty receipt string means that no payment is kept. A
    // sum of 150.5 is written as 150.50.
    return QStringLiteral("Оплата картой на сумму %1 проведена, чек терминала не получен")
        .arg(QString::number(Sum.toDouble(), 'f', 2));
}

// The code and name of a basis; empty for a basis not found. Read as they stand at each print, on
// the module's statement kept prepared.
std::pair<QString, QString> reasonTexts(TDM& Dm, qint64 ID)
{
    // A basis without a row gives a short list, and a null column gives an invalid or null value;
    // both end as empty strings.
    const QVariantList v = Dm.QueryValues(QStringLiteral("select code, name from doc_reasons where id = :ID"), {ID});
    const auto text = [&v](int i) { return v.size() > i && v[i].isValid() && !v[i].isNull() ? v[i].toString() : QString(); };
    return {text(0), text(1)};
}

// The printing of one check: the desk, its pay choice and what the groups share. Its notices go
// into N (shown at once when N is nullptr).
class TCashPrintRun
{
public:
    // Desk.State, Desk.Check and Desk.Session must be set, as they are dereferenced here.
    // Desk.Modes may be null, and the methods test it before use.
    TCashPrintRun(TCashDesk& Desk, TCashCheckPrinter& Printer, QList<TCashNotice>* Notices)
        : D(Desk), F(*Desk.State), C(*Desk.Check), P(Printer), N(Notices), Rows(Desk.Check->TaThis()), Modes(Desk.Modes),
          StateFile(CashPrintStateFileName(*Desk.Session))
    {
    }
    // The filter sits on the check's own rows, so it must be gone however the run ends; otherwise
    // the window would go on with one group only.
    ~TCashPrintRun() { unfilter(); }

    bool Run();

private:
    void group(const TCashPrintGroup& Group, bool Several);
    void filter(const TCashPrintGroup& Group);
    void unfilter();
    void deviceGroups();
    Currency notNullFieldSum();
    void cardPayment(Currency& Total);
    void cardVariables(TMyFastScript& S, Currency Total);
    void registerCheck(Currency Total, TCashGroupState& State);
    void cardCommit();
    void common(TMyFastScript& S, Currency Total);
    void save();
    // The receipt kept, in one line with the rest of the state; Done: it needs no more printing.
    void keepReceipt(const QString& Text, Currency Sum, bool Done);
    void setAnswer(const TCashAnswer& A);
    void reasons(TMyFastScript& S);
    void done(TCashGroupState& G);
    // The total of the rows the filter leaves and their discount sum.
    Currency sums(const QString& OnlyGroup);

    // The references and pointers below belong to the desk or the caller, who must keep them alive
    // for the whole run.
    TCashDesk& D;
    TCashDeskState& F;
    TCashCheck& C;
    TCashCheckPrinter& P;
    QList<TCashNotice>* N;
    TClientDataSet* Rows;
    TCashModes* Modes = nullptr;
    QString StateFile;
    // The copy of the state file in memory; a change counts after a crash only once save() has
    // written it.
    TCashPrintState State;
    // Whether the pay choice of the check asks for the terminal. A group of a divided check can
    // still be excluded, see cardHere in group().
    bool CardWanted = false;
    // The basis of the group being printed. It starts as ReasonOfPay and is replaced by the
    // group's own basis when that one is set.
    qint64 Basis = 0;
    qint64 ReasonOfPay = 0;
    int TaxType = 0;
    // When set, the check is printed in one pass, without a filter and with the basis of the pay
    // type and the default tax type.
    bool DisabledFixOsn = false;
    // Set by sums() and read by common(), so sums() has to run before the script variables are
    // set.
    Currency Discount;
    // Becomes true when a group is finished. A stop in a later group leaves it true, while an
    // exception that reaches Run resets it.
    bool Result = false;
    // Code and name of each basis read in this printing.
    QHash<qint64, std::pair<QString, QString>> ReasonTexts;
};

// The desk's state is the source for the kept receipt and the file follows it. An emptied or
// replaced receipt therefore loses its done mark here, without the caller having to clear it.
void TCashPrintRun::save()
{
    // What was done with a kept receipt belongs to that receipt only.
    if (State.KeptChequeString != F.FLastCreditCardChequeString ||
        State.KeptChequeSummary != F.FLastCreditCardChequeSummary || F.FLastCreditCardChequeString.isEmpty())
        State.KeptChequeDone = false;
    State.KeptChequeString = F.FLastCreditCardChequeString;
    State.KeptChequeSummary = F.FLastCreditCardChequeSummary;
    State.Save(StateFile);
}

void TCashPrintRun::keepReceipt(const QString& Text, Currency Sum, bool Done)
{
    // Both copies are set before save(), which compares them: with only the desk's copy changed it
    // would take the receipt for a new one and drop Done.
    F.FLastCreditCardChequeString = Text;
    F.FLastCreditCardChequeSummary = Sum;
    State.KeptChequeString = Text;
    State.KeptChequeSummary = Sum;
    State.KeptChequeDone = Done;
    save();
}

void TCashPrintRun::setAnswer(const TCashAnswer& A)
{
    // Replaces the whole answer at once, so numbers of two checks cannot mix. Run passes an empty
    // answer to clear what the previous check left.
    F.CashSerialNumber = A.SerialNumber;
    F.CashSession = A.Session;
    F.CashNumberDoc = A.NumberDoc;
    F.CAshSErialNumberFN = A.SerialNumberFN;
    F.CashRegNumberFN = A.RegNumberFN;
    F.CashNumberDocFN = A.NumberDocFN;
    F.CashSignDocFN = A.SignDocFN;
}

// The basis of the pay type and the group's basis, with their codes and names.
void TCashPrintRun::reasons(TMyFastScript& S)
{
    // Sets two families of variables: the plain names carry the basis of the pay type, those
    // ending in _FILTERED the basis of the group. With ReasonOfPay 5 and Basis 7, ID_DOC_REASONS
    // is "5" and ID_DOC_REASONS_FILTERED is "7". When both are the same the second pass finds the
    // texts in the cache.
    for (const char* suffix : {"", "_FILTERED"}) {
        const qint64 id = *suffix ? Basis : ReasonOfPay;
        const QString tail = QString::fromLatin1(suffix);
        auto known = ReasonTexts.constFind(id);
        if (known == ReasonTexts.constEnd())
            known = ReasonTexts.insert(id, reasonTexts(*D.Dm, id));
        S.SetVariable(QStringLiteral("ID_DOC_REASONS") + tail, QStringLiteral("string"), QString::number(id));
        S.SetVariable(QStringLiteral("CODE_DOC_REASONS") + tail, QStringLiteral("string"), known->first);
        S.SetVariable(QStringLiteral("NAME_DOC_REASONS") + tail, QStringLiteral("string"), known->second);
    }
}

// The group is printed and paid: the kept payment is spent.
void TCashPrintRun::done(TCashGroupState& G)
{
    // Looked up before Put, because the test below needs the state as it was last written, not the
    // one set here.
    const TCashGroupState* known = State.Find(G.Basis, G.TaxType, G.Rows);
    // A print without a card is written committed at once: nothing new to write then.
    const bool written = known && known->State == TCashGroupPrint::Committed && F.FLastCreditCardChequeString.isEmpty()
                         && F.FLastCreditCardChequeSummary == Currency();
    G.State = TCashGroupPrint::Committed;
    State.Put(G);
    // The receipt is emptied in the same save that marks the group committed. Were it left, the
    // next group or check would be offered a payment that is already used.
    F.FLastCreditCardChequeString.clear();
    F.FLastCreditCardChequeSummary = Currency();
    if (!written)
        save();
    // The rows are whole again before the next group sets its own filter.
    Result = true;
    unfilter();
}

void TCashPrintRun::filter(const TCashPrintGroup& Group)
{
    // The handler outlives this call, so it holds the group by value. A null basis and a basis of
    // 0 are told apart, while a null tax type and 0 both match a group with tax type 0.
    Rows->OnFilterRecord = [Group](TDataSet* D, bool& Accept) {
        const TField* reason = D->FieldByName(QStringLiteral("ID_DOC_REASONS"));
        const TField* tax = D->FieldByName(QStringLiteral("TAXTYPE"));
        const bool basisOk = Group.BasisNull ? reason->IsNull() : !reason->IsNull() && reason->AsLargeInt() == Group.Basis;
        const bool taxOk = Group.TaxType == 0 ? tax->IsNull() || tax->AsInteger() == 0
                                              : !tax->IsNull() && tax->AsInteger() == Group.TaxType;
        Accept = basisOk && taxOk;
    };
    // Switched on after the handler is in place, so the rows are judged by this group's rule.
    Rows->SetFiltered(true);
}

void TCashPrintRun::unfilter()
{
    // Can be called repeatedly: done(), the end of Run and the destructor all do so, and a dataset
    // without a filter is left alone.
    if (Rows->Filtered() || Rows->OnFilterRecord) {
        Rows->SetFiltered(false);
        Rows->OnFilterRecord = nullptr;
    }
}

void TCashPrintRun::deviceGroups()
{
    // Sums the visible rows for the device groups of the workstation's settings, so it must follow
    // filter(). One setting may hold several rules split by semicolons, commas or spaces: "1;2, 3"
    // adds the sums of 1, 2 and 3 into one entry. The list is built anew for each printed group.
    TAppIniFile& ini = AppIniFile();
    const int count = ini.CashDeviceGroupCount();
    P.SummGroup = QList<SummGr>(count);
    for (int i = 0; i < count; ++i) {
        const QStringList rules =
            ini.GetCashCheckDeviceGroup(i).split(QRegularExpression(QStringLiteral("[;, ]+")), Qt::SkipEmptyParts);
        for (const QString& rule : rules) {
            Currency discount;
            const TCashSums s = CashSumsOf(Rows, rule);
            P.SummGroup[i].Summ += s.Total;
            P.SummGroup[i].SummNac += s.Discount;
        }
    }
}

Currency TCashPrintRun::notNullFieldSum()
{
    // Adds up price by quantity over QUANTITY_DNMR for the goods that IsNotNullFieldCard accepts.
    // A price of 100.00 with quantity 3 and divisor 10 gives 30.00; a divisor of 0 or less counts
    // as 1.
    double sum = 0;
    for (int row = 0; row < Rows->RowCount(); ++row) {
        TDataSet::TRowScope scope(Rows, row);
        if (!scope.Valid() || !D.Dm->Goods().IsNotNullFieldCard(Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt()))
            continue;
        const qint64 dnmr = Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger();
        sum += Rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble()
             * double(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt()) / double(dnmr > 0 ? dnmr : 1);
    }
    // Rounded once, after adding: two rows of 10.00 / 3 give 6.6667 and so 6.67, where rounding
    // row by row would give 6.66.
    return Currency::fromDouble(std::round(sum * 100) / 100);
}

Currency TCashPrintRun::sums(const QString& OnlyGroup)
{
    // An empty OnlyGroup means no limit to one device group. An error is shown but does not stop
    // the run; what follows depends on the total returned, and group() refuses one of zero or
    // less.
    const TCashSums s = CashSumsOf(Rows, OnlyGroup);
    if (!s.Error.isEmpty())
        CashTell(N, s.Error, QStringLiteral("Не могу рассчитать суммы!"), 10, mtError);
    Discount = s.Discount;
    return s.Total;
}

void TCashPrintRun::common(TMyFastScript& S, Currency Total)
{
    // The variables shared by the card script and the register script. Total and Discount belong
    // to the current group, while the paid sum and the percents are those of the whole check.
    const TCashCheck& c = C;
    const auto set = [&S](const char* Name, const char* Type, const QVariant& Value) {
        S.SetVariable(QString::fromLatin1(Name), QString::fromLatin1(Type), Value);
    };
    set("Summary", "currency", Total.toDouble());
    set("PaySummary", "currency", c.Inputs.Paid.toDouble());
    set("Discount", "double", c.ActiveNakladNacenka);
    set("DiscountWithSummary", "double", c.ActiveNakladNacenkaWithSummary);
    set("DiscountIsLiveNeed", "double", c.ActiveNakladNacenkaIsLiveneed);
    set("DiscountMG", "double", c.ActiveNakladNacenkaMG);
    set("DiscountIsLiveNeedMG", "double", c.ActiveNakladNacenkaMGIsLiveneed);
    set("DiscountSummary", "double", Discount.toDouble());
    set("ClientName", "string", C.Inputs.ClientName);
    // Ids go whole: a 32-bit integer would cut them.
    set("ClientID", "int64", Modes ? Modes->ClientId : 0);
    set("ADDINFO", "string", C.Inputs.AddInfo);
    set("INFOPREQ", "string", C.Inputs.InfoPreq);
}

void TCashPrintRun::cardVariables(TMyFastScript& S, Currency Total)
{
    QString userName;
    qint64 userID = 0;
    CashCurrentUser(userName, userID);
    // The terminal script gets the register's device object as well, so the register must be
    // available; cardPayment checks this first.
    S.SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), GetMainCashDevice());
    common(S, Total);
    const auto set = [&S](const char* Name, const char* Type, const QVariant& Value) {
        S.SetVariable(QString::fromLatin1(Name), QString::fromLatin1(Type), Value);
    };
    set("EMAIL", "string", C.Inputs.EMail);
    reasons(S);
    set("TAXTYPE", "integer", TaxType);
    set("USER_NAME", "string", userName);
    set("USER_ID", "int64", userID);
    set("NUMBER_DOC", "integer", 0);
    set("Dataset", "TDataset", QVariant::fromValue<QObject*>(Rows));
    set("STORAGE_ID", "int64", C.CurrStorage);
}

// Total is passed by reference: it is worked out again here, and the register later prints the sum
// the terminal was asked for.
void TCashPrintRun::cardPayment(Currency& Total)
{
    SaveCashLogAdd(QStringLiteral("Запуск скрипта терминала оплаты"));
    SaveCashLogAdd(QStringLiteral("Проверка подключенной кассы"));
    // The register is checked before the terminal runs. Without this order money could be taken
    // for a check that cannot be printed.
    guarded(N, CashScriptError, CashScriptError + QStringLiteral(": "), [] { GetMainCashDevice(); });
    TCashAnswer numbers;
    if (!GetCashSerialNumberAndSession(C.Inputs.KassaOff, numbers, N))
        stop();
    setAnswer(numbers);
    int choice = TConfirmCreditCardChequeStringForm::mrPayAgain;
    // A payment cut short by a crash: only the cashier knows whether the money was taken.
    bool paidByWord = false;
    // The mark is written before the terminal script runs and removed when it returns, so finding
    // it set means that the script's end was not recorded.
    if (State.CardPaying) {
        const int answer = askDoubt(*D.Host, TCashDeviceDoubtForm::Card, State.CardSummary, QDateTime());
        // The mark stays in the file, so the same question comes back at the next close.
        if (answer == TCashDeviceDoubtForm::mrLater) {
            SaveCashLogAdd(QStringLiteral("Остановлено пользователем"));
            CashTell(N, QStringLiteral("Операция остановлена пользователем"), QStringLiteral(" "), -1, mtWarning);
            stop();
        }
        if (answer == TCashDeviceDoubtForm::mrHappened) {
            // Kept as any payment not yet printed, in one step with the answer; there is no
            // terminal receipt to print.
            State.CardPaying = false;
            keepReceipt(receiptUnknown(State.CardSummary), State.CardSummary, true);
            paidByWord = true;
        } else {
            // Not taken: what was kept before stands, and the payment is asked for again below.
            State.CardPaying = false;
            save();
        }
    }
    // Read after the question above, since a confirmed payment has just filled the kept receipt.
    const bool kept = !F.FLastCreditCardChequeString.isEmpty();
    // The tolerance absorbs floating-point error only. A kept payment of 500.00 against a total of
    // 520.00 counts as changed, and the cashier is then asked even if the receipt was printed or
    // the payment confirmed.
    const bool changed = kept && std::abs((F.FLastCreditCardChequeSummary - Total).toDouble()) > 0.00001;
    // The receipt was printed (or skipped) before the sale stopped: the sale goes on with it.
    const bool settled = kept && State.KeptChequeDone && State.KeptChequeString == F.FLastCreditCardChequeString;
    if ((paidByWord || settled) && !changed) {
        SaveCashLogAdd(paidByWord ? QStringLiteral("Оплата картой подтверждена кассиром")
                                  : QStringLiteral("Банковский чек уже распечатан"));
        // The money is taken and the receipt needs no more work, so neither the receipt nor the
        // payment branch below runs.
        choice = TConfirmCreditCardChequeStringForm::mrSkipAndGo;
    } else if (kept) {
        SaveCashLogAdd(QStringLiteral("Найден не задействованный банковский чек"));
        choice = D.Host->AskKeptReceipt(F.FLastCreditCardChequeString, changed);
        SaveCashLogAdd(QStringLiteral("Результат запроса действий пользователя: ") + QString::number(choice));
        // The choices used below are 101 print the receipt and go on, 102 go on without printing,
        // 103 pay again, 104 print and stop. Another value, such as a closed dialog, stops the
        // sale with the payment still kept.
        if (choice < 101 || choice > 104) {
            SaveCashLogAdd(QStringLiteral("Остановлено пользователем"));
            CashTell(N, QStringLiteral("Операция остановлена пользователем"), QStringLiteral(" "), -1, mtWarning);
            stop();
        }
    }
    TMyFastScript* card = GetRtlCreditCardScript();
    // Also refreshes Discount, which the next line passes to the script.
    Total = sums(QString());
    cardVariables(*card, Total);
    if (kept && (choice == 101 || choice == 104)) {
        if (!card->FindLocal(QStringLiteral("RTLCC_PrintCheque"))) {
            SaveCashLogAdd(QStringLiteral("Ошибка: Не найдена процедура RTLCC_PrintCheque в модуле работы с терминалом оплаты"));
            CashTell(N, QStringLiteral("Не найдена процедура RTLCC_PrintCheque в модуле работы с терминалом оплаты"),
                     QStringLiteral(" "), 10, mtError);
            stop();
        }
        SaveCashLogAdd(QStringLiteral("Выполнение RTLCC_PrintCheque"));
        card->SetVariable(QStringLiteral("ChequeString"), QStringLiteral("string"), F.FLastCreditCardChequeString);
        // The argument tells the two choices apart for the script: 101 passes false, 104 passes
        // true.
        card->Evaluate(QStringLiteral("RTLCC_PrintCheque(") + (choice == 101 ? QStringLiteral("false") : QStringLiteral("true")) + u')');
        // The payment stays kept until the register prints the check it paid for: only its
        // receipt is done.
        keepReceipt(F.FLastCreditCardChequeString, F.FLastCreditCardChequeSummary, true);
        // The receipt is marked done but the payment stays kept, so the next close with the same
        // total goes straight to the register.
        if (choice == 104)
            stop();
    } else if (kept && choice == 102 && !settled) {
        // Skipping counts as done too, so the cashier is not asked about this receipt again if the
        // register fails next.
        keepReceipt(F.FLastCreditCardChequeString, F.FLastCreditCardChequeSummary, true);
    } else if (!kept || choice == 103) {
        const QString entry = F.IsVozvrat ? QStringLiteral("RTLCC_ExecuteReturn") : QStringLiteral("RTLCC_Execute");
        if (!card->FindLocal(entry)) {
            warn(N, QStringLiteral("В скрипте для работы с картой не найдена процедура ") + entry, 10);
            stop();
        }
        SaveCashLogAdd(QStringLiteral("Выполнение ") + entry);
        // Emptied before the run, so that ReadCardAnswer does not take the answer of an earlier
        // payment for this one.
        ClearCardAnswer(*card);
        // Paying until the terminal answers: a crash now leaves the payment in doubt.
        State.CardPaying = true;
        State.CardSummary = Total;
        save();
        try {
            card->Evaluate(entry);
        } catch (...) {
            // The terminal said no: nothing was taken.
            State.CardPaying = false;
            save();
            // Goes to guarded() in group(), which shows the text and stops before the register is
            // reached.
            throw;
        }
        TCardAnswer answer;
        // The script has returned, so the money counts as taken even if its answer cannot be read.
        // The error is therefore held back until the payment is safely kept, and then shown as a
        // warning; the sale goes on.
        QString unread;
        try {
            answer = ReadCardAnswer(*card);
        } catch (const std::exception& e) {
            unread = ExceptionMessage(e);
        }
        // The payment's end and its receipt go to the file in one step: a crash between them would
        // leave a payment neither in doubt nor kept, and the next close would take the money again.
        State.CardPaying = false;
        if (!unread.isEmpty() || !answer.TwoSteps) {
            if (unread.isEmpty())
                SaveCashLogAdd(QStringLiteral("Передаем основному модулю ChequeString"));
            // An empty receipt is replaced by a text with the sum, because an empty string would
            // make the payment look as if there were none. The last argument is false since this
            // receipt is not marked as dealt with yet.
            keepReceipt(answer.ChequeString.isEmpty() ? receiptUnknown(Total) : answer.ChequeString, Total, false);
        } else {
            save();
        }
        if (unread.isEmpty()) {
            // The card's details join the check's own text before registerCheck runs, and common()
            // passes that text on as ADDINFO. The host is told because its inputs changed from
            // here.
            C.Inputs.AddInfo = AddCardInfo(C.Inputs.AddInfo, answer);
            D.Host->InputsChanged();
        } else {
            CashTell(N, unread, QStringLiteral("Ошибка при взятии переменных из скрипта"), 10, mtWarning);
            SaveCashLogAdd(QStringLiteral("Ошибка при взятии переменных из скрипта: ") + unread);
        }
    }
    SaveCashLogAdd(QStringLiteral("Скрипт терминала оплаты завершен"));
}

void TCashPrintRun::registerCheck(Currency Total, TCashGroupState& G)
{
    // Tested before the state is touched, so a missing script leaves no print in doubt.
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        warn(N, QStringLiteral("Не указан скрипт для работы с кассой"), 10);
        stop();
    }
    guarded(N, CashScriptError, CashScriptError + QStringLiteral(": "), [&] {
        TMyFastScript* s = GetMainCashScript();
        if (!s->FindLocal(QStringLiteral("CASH_Execute"))) {
            warn(N, CashMissingEntryMessage(QStringLiteral("CASH_Execute")), 10);
            stop();
        }
        QString userName;
        qint64 userID = 0;
        CashCurrentUser(userName, userID);
        // All variables are set before the print is marked as started; an error up to that point
        // leaves the state as it was.
        common(*s, Total);
        const auto set = [s](const char* Name, const char* Type, const QVariant& Value) {
            s->SetVariable(QString::fromLatin1(Name), QString::fromLatin1(Type), Value);
        };
        set("EMAIL", "string", C.Inputs.EMail.trimmed());
        reasons(*s);
        // The tax type of the group: a value left by another caller must not reach this check.
        set("TAXTYPE", "integer", TaxType);
        set("DOC_TYPE_CLOSE", "integer", Modes ? int(Modes->GetTypeClose(Basis)) : 0);
        set("SummaNotNullField", "double", notNullFieldSum().toDouble());
        set("USER_NAME", "string", userName);
        set("USER_ID", "int64", userID);
        set("IsReturn", "boolean", F.IsVozvrat);
        set("IsCorrection", "boolean", false);
        set("NUMBER_DOC", "integer", 0);
        set("Dataset", "TDataset", QVariant::fromValue<QObject*>(Rows));
        set("STORAGE_ID", "int64", C.CurrStorage);
        set("CurrentSection", "integer", Modes ? int(Modes->GetSection()) : 1);
        const TCashCheckInputs& in = C.Inputs;
        const std::pair<const char*, TTypeClose> payTypes[] = {{"VarActionNal", TTypeClose::tcNal},
                                                               {"VarActionBN", TTypeClose::tcBeznal},
                                                               {"VarActionKredit", TTypeClose::tcKredit},
                                                               {"VarActionSert", TTypeClose::tcSert}};
        // False is written as well as true, so a flag left from the previous check does not stay
        // on beside the new one.
        for (const auto& [name, type] : payTypes)
            set(name, "boolean", in.PayType == type);
        const std::pair<const char*, TClientMode> modes[] = {
            {"VarActionDiskont", TClientMode::cmDiskont}, {"VarActionDiskont1", TClientMode::cmDiskont1},
            {"VarActionPension", TClientMode::cmPension}, {"VarActionVIP", TClientMode::cmVIP},
            {"VarActionInsurance", TClientMode::cmInsurance}, {"VarActionPreq", TClientMode::cmPreq}};
        for (const auto& [name, mode] : modes)
            set(name, "boolean", in.Mode == mode);
        set("VarIsPrePayment", "boolean", C.FIsPrepayment);
        // Printing until the register answers: a crash now leaves the print in doubt.
        G.State = TCashGroupPrint::Printing;
        G.Time = QDateTime::currentDateTime();
        // The sum and the time are kept for the question to the cashier, who must recognise this
        // check after a restart.
        G.Summary = Total;
        State.Put(G);
        save();
        TCashAnswer answer;
        try {
            answer = EvaluateCashAnswer(*s, QStringLiteral("CASH_Execute"));
        } catch (...) {
            // The register said no: nothing is on paper.
            State.Remove(G.Basis, G.TaxType, G.Rows);
            save();
            throw;
        }
        setAnswer(answer);
        // Without a card payment there is nothing left to confirm.
        G.State = G.Card ? TCashGroupPrint::Printed : TCashGroupPrint::Committed;
        G.Answer = answer;
        G.Time = QDateTime::currentDateTime();
        State.Put(G);
        save();
    });
}

void TCashPrintRun::cardCommit()
{
    const QString header = QStringLiteral("Ошибка подтверждения оплаты по платежной карте");
    // A failure stops the run with the group left as Printed, so the next close comes back to this
    // step alone.
    guarded(N, header, header + QStringLiteral(": "), [this] { commitCard(F.IsVozvrat, N); });
}

void TCashPrintRun::group(const TCashPrintGroup& Group, bool Several)
{
    // Settles basis and tax type, then the sums, then earlier state, and only after that pays,
    // prints and confirms. The later steps read the fields and the filter set by the earlier ones,
    // so this order matters.
    ReasonOfPay = Modes ? Modes->GetOsnov() : 0;
    Basis = ReasonOfPay;
    const auto noBasis = [this] {
        CashTell(N, NoBasis, QStringLiteral("Ошибка"), 5, mtError);
        SaveCashLogAdd(QStringLiteral("Ошибка: ") + NoBasis + QStringLiteral(". Операция невозможна."));
        stop();
    };
    if (Basis == 0)
        noBasis();
    TaxType = AppIniFile().GetCashTaxTypeDefault();
    if (!DisabledFixOsn) {
        // A single group holds the rows of the whole check, so no filter is needed and only its
        // basis is taken over.
        if (!Several) {
            if (!Group.BasisNull && Group.Basis != Basis) {
                Basis = Group.Basis;
                if (Basis == 0)
                    noBasis();
            }
        } else {
            // Must come before deviceGroups(), sums() and the fingerprint, which all work on the
            // rows left visible.
            filter(Group);
            if (!Group.BasisNull)
                Basis = Group.Basis;
        }
        // Tax type 0 means that the rows name none, and the workstation's default stays.
        if (Group.TaxType != 0)
            TaxType = Group.TaxType;
    }
    deviceGroups();
    // The part of a divided check moved to another pay type is not paid through the terminal.
    bool cardHere = CardWanted;
    // Looks for another pay type that owns this basis. With basis 5 for the chosen pay type and 8
    // for another one, the group with basis 8 is printed without the terminal and the group with
    // basis 5 goes through it.
    if (cardHere && Modes && C.FCurrDivideCash && Basis != ReasonOfPay)
        for (TTypeClose t : AllPayTypes)
            if (t != Modes->PayType && Modes->GetOsnov(t) == Basis)
                cardHere = false;
    Currency total = sums(QString());
    if (total <= 0) {
        const QString empty = QStringLiteral("Попытка сохранить пустой чек с нулевой суммой. Операция невозможна.");
        CashTell(N, empty, QStringLiteral(" "), 5, mtWarning);
        SaveCashLogAdd(QStringLiteral("Ошибка: ") + empty);
        stop();
    }
    TCashGroupState g;
    g.Basis = Basis;
    g.TaxType = TaxType;
    // Part of the key beside basis and tax type: it ties the saved state to these rows, so that an
    // earlier print is not taken for that of a different set.
    g.Rows = CashRowsFingerprint(Rows);
    if (const TCashGroupState* earlier = State.Find(g.Basis, g.TaxType, g.Rows)) {
        // A copy, because the state list is changed below while g is still in use.
        g = *earlier;
        if (g.State == TCashGroupPrint::Printing) {
            const int answer = askDoubt(*D.Host, TCashDeviceDoubtForm::Print, g.Summary, g.Time);
            if (answer == TCashDeviceDoubtForm::mrLater) {
                SaveCashLogAdd(QStringLiteral("Остановлено пользователем"));
                CashTell(N, QStringLiteral("Операция остановлена пользователем"), QStringLiteral(" "), -1, mtWarning);
                stop();
            }
            // After the answer that it did not happen, g stays Printing and the code below pays
            // and prints again; a payment kept from the first try is picked up by cardPayment.
            if (answer == TCashDeviceDoubtForm::mrHappened) {
                // On paper by the cashier's word: stored without the register's answer, which is lost.
                g.State = TCashGroupPrint::Printed;
                State.Put(g);
                save();
            }
        }
        if (g.State != TCashGroupPrint::Printing) {
            // Printed before: the register's answer stands, the card only awaits its commit.
            SaveCashLogAdd(QStringLiteral("Чек уже напечатан"));
            setAnswer(g.Answer);
            // Committed groups skip this. A group printed without a card, and confirmed by the
            // cashier's word, has no payment to commit and goes straight to done().
            if (g.State == TCashGroupPrint::Printed && (cardHere || g.Card))
                cardCommit();
            done(g);
            return;
        }
    }
    // Set before registerCheck, which uses it to choose between Printed and Committed.
    g.Card = cardHere;
    if (cardHere) {
        const QString header = QStringLiteral("Ошибка исполнения скрипта работы с картой");
        guarded(N, header, QStringLiteral("Ошибка скрипта работы с кассой: "), [&] { cardPayment(total); });
    }
    registerCheck(total, g);
    if (cardHere)
        cardCommit();
    done(g);
}

bool TCashPrintRun::Run()
{
    if (C.Inputs.KassaOff)
        return false;
    if (!C.IsOpen())
        return false;
    // Counts printing runs, and is taken back at the end; the early returns above come before it
    // so that it stays balanced.
    ++F.FCashPrinting;
    std::unique_ptr<IWaitWindow> wait;
    // A wait window that is already open is used as it is, so a second one does not cover it.
    if (WaitWindows().isEmpty())
        wait = CreateWaitWindow(QStringLiteral("Идет печать чека"), false);
    try {
        State = TCashPrintState::Load(StateFile);
        // A payment kept before the program stopped is offered as one kept in this run.
        if (F.FLastCreditCardChequeString.isEmpty() && !State.KeptChequeString.isEmpty()) {
            F.FLastCreditCardChequeString = State.KeptChequeString;
            F.FLastCreditCardChequeSummary = State.KeptChequeSummary;
        }
        // Made once per sale and kept over restarts, so a repeated print carries the same GUID. It
        // reaches the file with the next save().
        if (State.CheckGuid.isEmpty())
            State.CheckGuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const TTypeClose payType = C.Inputs.PayType;
        CardWanted = CardPaymentWanted(payType == TTypeClose::tcKredit, payType == TTypeClose::tcBeznal,
                                       CashCardsAutonomous(C.Inputs));
        // The desk still holds the numbers of the previous check; they must not pass for an answer
        // to this one.
        setAnswer(TCashAnswer());
        TMyDBIniFile shared(nullptr, *D.Dm->Ini());
        DisabledFixOsn = GetIsDisabledFixOsn(shared, C.Inputs);
        const QList<TCashPrintGroup> groups = CashPrintGroups(C, false);
        // Without the split by basis one pass covers the whole check, whatever the number of
        // groups.
        const int passes = DisabledFixOsn ? 1 : int(groups.size());
        try {
            for (int i = 0; i < passes; ++i) {
                const int delay = AppIniFile().GetCashPrintDelay();
                // The setting is in seconds: 3 waits 3000 milliseconds. The wait comes between
                // groups, not before the first.
                if (i > 0 && delay > 0)
                    DelayProcessMessages(quint32(delay) * 1000);
                group(groups[i], groups.size() > 1);
            }
        } catch (const TPrintStop&) {
        }
        D.Host->FocusGrid();
    } catch (const std::exception& e) {
        CashTell(N, ExceptionMessage(e), QStringLiteral("Ошибка при печати чека"), -1, mtError);
        SaveCashLogAdd(QStringLiteral("Ошибка при печати чека: ") + ExceptionMessage(e));
        Result = false;
    }
    unfilter();
    --F.FCashPrinting;
    return Result;
}

} // namespace

bool TCashCheckPrinter::PrintCash(TCashDesk& Desk, QList<TCashNotice>* Notices)
{
    TCashPrintRun run(Desk, *this, Notices);
    return run.Run();
}

// ---- The desk's state --------------------------------------------------------------------------------

QString CashPrintStateFileName(const TCashSession& Session)
{
    // Derived from the session's file name, so each session file has a print state of its own.
    return TCashPrintState::FileNameFor(Session.FileName());
}

TCashPrintState CashPrintStateOf(const TCashSession& Session)
{
    return TCashPrintState::Load(CashPrintStateFileName(Session));
}

QString CashCheckGuid(const TCashSession& Session)
{
    const QString file = CashPrintStateFileName(Session);
    // Made and written at the first request, so the print that follows loads the same GUID and
    // does not make another.
    TCashPrintState s = TCashPrintState::Load(file);
    if (s.CheckGuid.isEmpty()) {
        s.CheckGuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        s.Save(file);
    }
    return s.CheckGuid;
}

void ClearCashPrintState(const TCashSession& Session)
{
    TCashPrintState::Delete(CashPrintStateFileName(Session));
}

// Called when part of the check is stored. The rows to drop are written to the state file first,
// then removed from the check and its session file, and the note is cleared last; a crash in
// between is finished by ResolveInterruptedPrint.
void CashLeaveStoredRows(const TCashSession& Session, TCashCheck& Check, const QSet<qint64>& Rows, bool WriteSession)
{
    const QString file = CashPrintStateFileName(Session);
    TCashPrintState state = TCashPrintState::Load(file);
    // The printed groups go with the stored rows. If their entries stayed, rows sold later with
    // the same key could be taken for printed.
    for (const TCashGroupState& g : state.PrintedGroups())
        state.Remove(g.Basis, g.TaxType, g.Rows);
    // The rest is a sale of its own: a GUID of its own when it prints.
    state.CheckGuid.clear();
    state.StoredRows = Rows.values();
    // A set has no fixed order; sorting makes the written list the same for the same rows.
    std::sort(state.StoredRows.begin(), state.StoredRows.end());
    state.Save(file);
    DeleteCheckRows(Check, Rows);
    if (WriteSession)
        Session.Save(Check.TaThis());
    state.StoredRows.clear();
    state.Save(file);
}

void ResolveInterruptedPrint(TCashDesk& Desk)
{
    // Writes cut short leave their new files beside the old ones.
    Desk.Session->RemoveTemporaryFiles();
    const QString file = CashPrintStateFileName(*Desk.Session);
    TCashPrintState state = TCashPrintState::Load(file);
    // The state alone proves nothing without its sale, so it is deleted before a question about a
    // check that no longer exists could be asked.
    if (!state.IsEmpty() && !QFile::exists(Desk.Session->FileName())) {
        // The sale was stored and its rows gone when the program stopped: nothing is left to settle.
        ClearCashPrintState(*Desk.Session);
        return;
    }
    if (!state.StoredRows.isEmpty()) {
        // A sale stored in part whose stored rows had not left the file yet.
        TCashCheck rows;
        // Works on a check of its own, read from the session file, and not on the desk's check.
        Desk.Session->Restore(rows);
        const QList<qint64> stored = state.StoredRows;
        DeleteCheckRows(rows, QSet<qint64>(stored.begin(), stored.end()));
        // The session file is written before the note is cleared. In the other order a crash
        // between the two would bring stored rows back into the sale.
        Desk.Session->Save(rows.TaThis());
        state.StoredRows.clear();
        state.Save(file);
    }
    // A card payment in doubt is asked when the sale goes on: it needs the check to print.
    const QList<TCashGroupState> groups = state.Groups;
    for (TCashGroupState g : groups) {
        if (g.State == TCashGroupPrint::Printing) {
            const int answer = askDoubt(*Desk.Host, TCashDeviceDoubtForm::Print, g.Summary, g.Time);
            // The group stays in doubt and the question is asked again when its print is next
            // tried.
            if (answer == TCashDeviceDoubtForm::mrLater)
                continue;
            if (answer == TCashDeviceDoubtForm::mrNotHappened) {
                // Printed again by the next close, with the payment kept for it.
                state.Remove(g.Basis, g.TaxType, g.Rows);
                state.Save(file);
                continue;
            }
            // Written before the commit, so if the terminal then fails the group is still known as
            // printed and the cashier is not asked twice.
            g.State = TCashGroupPrint::Printed;
            state.Put(g);
            state.Save(file);
        }
        // Also takes groups that were already Printed when the program stopped, where only the
        // confirmation is missing.
        if (g.State == TCashGroupPrint::Printed && g.Card) {
            const QString header = QStringLiteral("Ошибка подтверждения оплаты по платежной карте");
            try {
                commitCard(Desk.State->IsVozvrat, nullptr);
            } catch (const TPrintStop&) {
                // The reason has been shown by commitCard. The group stays Printed and the next
                // close tries the confirmation again.
                continue;
            } catch (const std::exception& e) {
                CreateHint(ExceptionMessage(e), header, 10, mtError);
                SaveCashLogAdd(header + QStringLiteral(": ") + ExceptionMessage(e));
                continue;
            }
            g.State = TCashGroupPrint::Committed;
            state.Put(g);
            // The payment is spent on this group.
            state.KeptChequeString.clear();
            state.KeptChequeSummary = Currency();
            state.Save(file);
        }
    }
}

QList<TCashPrintGroup> CashPrintGroups(TCashCheck& Check, bool SingleGroup)
{
    // The returned dataset belongs to this function and is freed on return, so its values are
    // copied into the list.
    std::unique_ptr<TClientDataSet> groups = GetOsnovGroups(Check, true, SingleGroup);
    QList<TCashPrintGroup> list;
    for (groups->First(); !groups->Eof(); groups->Next()) {
        const TField* reason = groups->FieldByName(QStringLiteral("id_doc_reasons"));
        const TField* tax = groups->FieldByName(QStringLiteral("taxtype"));
        // A null basis is stored as 0 with BasisNull set, which filter() needs to tell it from a
        // real 0; a null tax type simply becomes 0.
        list.append({reason->IsNull() ? 0 : reason->AsLargeInt(), reason->IsNull(), tax->IsNull() ? 0 : tax->AsInteger()});
    }
    // Gives the groups the same printing order at each try: no basis first, then by basis, then by
    // tax type. As basis and tax type, (7, 0), (null, 1), (5, 2), (5, 1) become (null, 1), (5, 1),
    // (5, 2), (7, 0).
    std::stable_sort(list.begin(), list.end(), [](const TCashPrintGroup& a, const TCashPrintGroup& b) {
        if (a.BasisNull != b.BasisNull)
            return a.BasisNull;
        if (a.Basis != b.Basis)
            return a.Basis < b.Basis;
        return a.TaxType < b.TaxType;
    });
    return list;
}
