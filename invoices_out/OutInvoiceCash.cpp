#include "invoices_out/OutInvoiceCash.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "core/ScopedValue.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_out/OutInvoiceCashScripts.h"
#include "platform/dataset/DataSet.h"
#include "scripting/FastScriptUnit.h"
#include "services/NoticeHook.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

namespace outInvoiceCash {
namespace {

// Client modes after "Default", in their order, and the pay kinds' suffixes.
const char* const modeNames[] = {"Diskont", "Diskont1", "Pension", "VIP", "Insurance", "Preq"};
const char* const kindSuffixes[] = {"", "BN", "BN1", "Sert"};

struct TCashPair
{
    QString Mode, Suffix;
};

// The 28 pairs in the order of the pay kinds: the kind's own key first ("Default" for cash),
// then the six modes with the kind's suffix.
QList<TCashPair> pairsOf(int Kind)
{
    const QString suffix = QString::fromLatin1(kindSuffixes[Kind]);
    QList<TCashPair> pairs{{Kind == 0 ? QStringLiteral("Default") : suffix, QString()}};
    for (const char* mode : modeNames)
        pairs.append({QString::fromLatin1(mode), suffix});
    return pairs;
}

QString textOf(const QVariant& V)
{
    return V.isValid() && !V.isNull() ? V.toString() : QString();
}

const char* const headerColumns = "cash_serial_num,cash_session,cash_number_doc,cash_serial_number_fn,"
                                "cash_reg_number_fn,cash_number_doc_fn,cash_sign_doc_fn";

void scriptError(const QString& Message)
{
    ShowNotice(Message, QStringLiteral("Ошибка исполнения скрипта работы с кассой"), 10, nkError);
}

} // namespace
} // namespace outInvoiceCash

int CashTypeClose(qint64 Basis, TMyDBIniFile& Shared)
{
    for (int kind = 0; kind < 4; ++kind)
        for (const outInvoiceCash::TCashPair& p : outInvoiceCash::pairsOf(kind))
            if (Shared.GetDocReasonFor(p.Mode, p.Suffix) == Basis)
                return kind;
    return 0;
}

qint16 CashSection(qint64 Basis, double ActiveInvoicePercent, TMyDBIniFile& Shared, TAppIniFile& Local)
{
    const int fallback = Local.GetOtdelFor(QStringLiteral("Default"), QString());
    int section = -1;
    for (int kind = 0; kind < 4 && section < 0; ++kind)
        for (const outInvoiceCash::TCashPair& p : outInvoiceCash::pairsOf(kind))
            if (Shared.GetDocReasonFor(p.Mode, p.Suffix) == Basis) {
                const int own = Local.GetOtdelFor(p.Mode, p.Suffix);
                section = own == 0 ? fallback : own;
                break;
            }
    if (section < 0) {
        section = fallback;
        const int sk = Local.GetOtdelFor(QStringLiteral("defaultSk"), QString());
        if (ActiveInvoicePercent != 0
            && std::abs(Shared.GetDocReasonPercent(QStringLiteral("DefaultSk"), QString())) == std::abs(ActiveInvoicePercent)
            && sk >= 1)
            section = sk;
    }
    return qint16(section == 0 ? 1 : section);
}

TOutInvoiceCash::TOutInvoiceCash(TFbDatabase* DB, QObject* Parent) : QObject(Parent), FDB(DB) {}

TOutInvoiceCash::~TOutInvoiceCash() = default;

TMyFastScript* TOutInvoiceCash::MainCashScript()
{
    if (ICashDeviceScripts* kept = Registered<ICashDeviceScripts>())
        return kept->MainCashScript();
    const QString name = AppIniFile().GetCashScriptName().trimmed();
    if (name.isEmpty())
        return nullptr;
    if (!FScript || FScriptName != name) {
        FScript.reset();
        auto script = std::make_unique<TMyFastScript>();
        script->LoadFromFile(name);
        FScript = std::move(script);
        FScriptName = name;
    }
    return FScript.get();
}

TCashNumbers TOutInvoiceCash::StoredNumbers(qint64 InvoiceID)
{
    const QVariantList v = FIBQueryValues(
        QStringLiteral("select %1 from out_invoices where id = :id").arg(QString::fromLatin1(outInvoiceCash::headerColumns)), {InvoiceID}, FDB);
    return {outInvoiceCash::textOf(v.value(0)), outInvoiceCash::textOf(v.value(1)), outInvoiceCash::textOf(v.value(2)), outInvoiceCash::textOf(v.value(3)),
            outInvoiceCash::textOf(v.value(4)), outInvoiceCash::textOf(v.value(5)), outInvoiceCash::textOf(v.value(6))};
}

void TOutInvoiceCash::storeNumbers(qint64 InvoiceID, const TCashNumbers& N)
{
    const auto value = [](const QString& S) { return S.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(S); };
    TFbTransaction tr(FDB);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update out_invoices set cash_serial_num = :a, cash_session = :b, cash_number_doc = :c, "
                            "cash_serial_number_fn = :d, cash_reg_number_fn = :e, cash_number_doc_fn = :f, "
                            "cash_sign_doc_fn = :g where id = :id"));
    const QVariantList values{value(N.SerialNumber), value(N.Session),    value(N.NumberDoc), value(N.SerialNumberFN),
                              value(N.RegNumberFN),  value(N.NumberDocFN), value(N.SignDocFN), InvoiceID};
    for (int i = 0; i < values.size(); ++i)
        q.setParam(i, values[i]);
    q.execute();
    scope.commit();
}

void TOutInvoiceCash::setVariables(TMyFastScript& S, const TCashReceipt& R, bool IsCorrection, const TCashNumbers& Stored)
{
    TMyDBIniFile shared(nullptr, FDB);
    TAppIniFile& local = AppIniFile();
    const auto reasonText = [this, &R](const char* Column) {
        return outInvoiceCash::textOf(FIBQueryValue(QStringLiteral("select %1 from doc_reasons where id = :ID").arg(QString::fromLatin1(Column)),
                                  {R.Basis}, FDB));
    };
    const QString code = reasonText("code"), name = reasonText("name");
    const auto basisIs = [&](const char* Mode) {
        return shared.GetDocReasonFor(QString::fromLatin1(Mode), QString()) == R.Basis;
    };
    ICashDeviceScripts* kept = Registered<ICashDeviceScripts>();
    S.SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), kept ? kept->MainCashDevice() : QVariant());
    S.SetVariable(QStringLiteral("IsInvoice"), QStringLiteral("boolean"), true);
    S.SetVariable(QStringLiteral("Summary"), QStringLiteral("currency"), R.Summary.toDouble());
    S.SetVariable(QStringLiteral("Discount"), QStringLiteral("double"), R.Percent);
    S.SetVariable(QStringLiteral("DiscountSummary"), QStringLiteral("double"), (R.Summary1 - R.Summary).toDouble());
    S.SetVariable(QStringLiteral("ClientName"), QStringLiteral("string"), R.ClientName);
    // Ids go whole: a 32-bit integer would cut them.
    S.SetVariable(QStringLiteral("ClientID"), QStringLiteral("Int64"), R.ClientID);
    S.SetVariable(QStringLiteral("ADDINFO"), QStringLiteral("string"), R.AddInfo);
    S.SetVariable(QStringLiteral("EMAIL"), QStringLiteral("string"), R.Email.trimmed());
    for (const QString& suffix : {QString(), QStringLiteral("_FILTERED")}) {
        S.SetVariable(QStringLiteral("ID_DOC_REASONS") + suffix, QStringLiteral("string"), QString::number(R.Basis));
        S.SetVariable(QStringLiteral("CODE_DOC_REASONS") + suffix, QStringLiteral("string"), code);
        S.SetVariable(QStringLiteral("NAME_DOC_REASONS") + suffix, QStringLiteral("string"), name);
    }
    S.SetVariable(QStringLiteral("TAXTYPE"), QStringLiteral("integer"), local.GetCashTaxTypeDefault());
    S.SetVariable(QStringLiteral("USER_NAME"), QStringLiteral("string"), R.UserName);
    S.SetVariable(QStringLiteral("USER_ID"), QStringLiteral("Int64"), R.UserID);
    S.SetVariable(QStringLiteral("NUMBER_DOC"), QStringLiteral("integer"), 0);
    S.SetVariable(QStringLiteral("Dataset"), QStringLiteral("TDataset"), QVariant::fromValue(static_cast<QObject*>(R.Rows)));
    S.SetVariable(QStringLiteral("DOC_TYPE_CLOSE"), QStringLiteral("integer"), CashTypeClose(R.Basis, shared));
    S.SetVariable(QStringLiteral("IsReturn"), QStringLiteral("boolean"), false);
    S.SetVariable(QStringLiteral("IsCorrection"), QStringLiteral("boolean"), IsCorrection);
    const TCashNumbers n = IsCorrection ? Stored : TCashNumbers{};
    S.SetVariable(QStringLiteral("CORRECTION_SERIAL_NUMBER"), QStringLiteral("string"), n.SerialNumber);
    S.SetVariable(QStringLiteral("CORRECTION_NUMBER_DOC"), QStringLiteral("string"), n.NumberDoc);
    S.SetVariable(QStringLiteral("CORRECTION_DATE_DOC"), QStringLiteral("tdatetime"),
                  IsCorrection ? QDateTime(R.DateDoc, QTime(0, 0)) : DoubleToDateTime(0));
    S.SetVariable(QStringLiteral("CORRECTION_SERIAL_NUMBER_FN"), QStringLiteral("string"), n.SerialNumberFN);
    S.SetVariable(QStringLiteral("CORRECTION_REG_NUMBER_FN"), QStringLiteral("string"), n.RegNumberFN);
    S.SetVariable(QStringLiteral("CORRECTION_NUMBER_DOC_FN"), QStringLiteral("string"), n.NumberDocFN);
    S.SetVariable(QStringLiteral("CORRECTION_SIGN_DOC_FN"), QStringLiteral("string"), n.SignDocFN);
    S.SetVariable(QStringLiteral("CurrentSection"), QStringLiteral("integer"), int(CashSection(R.Basis, R.Percent, shared, local)));
    S.SetVariable(QStringLiteral("VarActionNal"), QStringLiteral("boolean"), basisIs("Default"));
    S.SetVariable(QStringLiteral("VarActionBN"), QStringLiteral("boolean"), basisIs("BN"));
    S.SetVariable(QStringLiteral("VarActionKredit"), QStringLiteral("boolean"), basisIs("BN1"));
    S.SetVariable(QStringLiteral("VarActionSert"), QStringLiteral("boolean"), basisIs("Sert"));
    for (const char* v : {"VarActionDiskont", "VarActionDiskont1", "VarActionPension", "VarActionVIP",
                          "VarActionInsurance", "VarActionPreq"})
        S.SetVariable(QString::fromLatin1(v), QStringLiteral("boolean"), false);
}

bool TOutInvoiceCash::PrintCash(const TCashReceipt& R, bool WithDialog, bool IsCorrection, TCashNumbers& Numbers)
{
    if (WithDialog && AskConfirm(QStringLiteral("Распечатать кассовый чек?")) != 1)
        return false;
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет печать чека"), false);
    TCashNumbers stored;
    if (R.InvoiceID != 0) {
        try {
            stored = StoredNumbers(R.InvoiceID);
        } catch (const std::exception& e) {
            ShowNotice(QStringLiteral("Ошибка: ") + ExceptionMessage(e), QStringLiteral("Не могу считать номера кассы в таблице"),
                       -1, nkError);
            return false;
        }
    }
    const bool hasNumbers = !stored.SerialNumber.isEmpty() || !stored.NumberDoc.isEmpty();
    if (IsCorrection && (stored.SerialNumber.isEmpty() || stored.NumberDoc.isEmpty())) {
        ShowNotice(QStringLiteral("Ошибка: в накладной не указаны серийный номер кассы, либо номер документа в кассовом "
                                  "аппарате\r\nПечать чека коррекции невозможна"),
                   QStringLiteral(" "), -1, nkError);
        return false;
    }
    // A second plain receipt would sell the goods twice: a correction serves.
    if (!IsCorrection && hasNumbers) {
        ShowNotice(QStringLiteral("Ошибка: по накладной уже пробит кассовый чек (касса ") + stored.SerialNumber
                       + QStringLiteral(", документ ") + stored.NumberDoc
                       + QStringLiteral(")\r\nПовторная печать чека невозможна, используйте чек коррекции"),
                   QStringLiteral(" "), -1, nkError);
        return false;
    }
    if (R.Summary <= Currency()) {
        wait.reset();
        ShowNotice(QStringLiteral("Попытка сохранить пустой чек с нулевой суммой. Операция невозможна."), QStringLiteral(" "),
                   10, nkError);
        return false;
    }
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        ShowNotice(QStringLiteral("Не указан скрипт для работы с кассой"), QStringLiteral(" "), 10, nkError);
        return false;
    }
    try {
        TMyFastScript* script = MainCashScript();
        setVariables(*script, R, IsCorrection, stored);
        if (!script->IsCompiled()) {
            if (!script->Compile())
                script->RaiseErrorStr();
            script->Execute();
        }
        if (!script->FindLocal(QStringLiteral("CASH_Execute"))) {
            ShowNotice(QStringLiteral("Функция пробития чека CASH_Execute не прописана в скрипте, работающем с кассой"),
                       QStringLiteral(" "), 10, nkError);
            return false;
        }
        ClearCashResults(*script);
        script->Evaluate(QStringLiteral("CASH_Execute"));
        if (!IsCorrection) {
            const TCashNumbers answers = ReadCashResults(*script);
            // The receipt is printed: its numbers go to the invoice now, not with a later save.
            if (R.InvoiceID != 0)
                storeNumbers(R.InvoiceID, answers);
            Numbers = answers;
        }
    } catch (const std::exception& e) {
        outInvoiceCash::scriptError(ExceptionMessage(e));
        if (FScript && !FScript->IsCompiled())
            FScript.reset();
        return false;
    }
    return true;
}

bool CashAfterPrint(TFbDatabase* DB, const TCashAfterPrint& P)
{
    const QString name = TMyDBIniFile(nullptr, DB).GetScriptInvoiceAfterPrintCash().trimmed();
    if (name.isEmpty())
        return false;
    try {
        TMyFastScript script;
        script.LoadFromFile(name);
        ArrAdvInfoTypes fields;
        LoadAdvInfoTypes(QStringLiteral("out_invoices_adv_names"), true, fields, DB);
        const auto set = [&script](const QString& Name, const char* Type, const QVariant& Value) {
            script.SetVariable(Name, QString::fromLatin1(Type), Value);
        };
        bool ok = false;
        const int number = P.NumberDoc.trimmed().toInt(&ok);
        set(QStringLiteral("VARDATE_DOC"), "tdatetime", QDateTime(P.DateDoc, QTime(0, 0)));
        set(QStringLiteral("VARTIME_DOC"), "tdatetime", DoubleToDateTime(TimeToDouble(P.TimeDoc)));
        set(QStringLiteral("VARNUMBER_DOC"), "integer", ok ? number : 0);
        set(QStringLiteral("VARID_STORAGE"), "int64", P.Storage);
        set(QStringLiteral("VARID"), "int64", P.ID);
        set(QStringLiteral("VARForm"), "TForm", QVariant::fromValue<QObject*>(P.Form));
        set(QStringLiteral("VARSender"), "TObject", QVariant::fromValue<QObject*>(nullptr));
        for (const TAdvInfoTypes& f : std::as_const(fields))
            set(QStringLiteral("VARAdvInfo_") + QString::number(f.ID), "variant",
                P.ControlBar ? GetAdvInfoValue(P.ControlBar, f.ID) : QVariant());
        set(QStringLiteral("VARNeedChangeParams"), "boolean", false);
        if (!script.Compile())
            script.RaiseErrorStr();
        script.Execute();
        if (!script.ErrorMsg.isEmpty())
            throw Exception(script.ErrorMsg);
        if (!script.GetVariable(QStringLiteral("VARNeedChangeParams")).toBool())
            return false;
        if (P.ControlBar)
            for (const TAdvInfoTypes& f : std::as_const(fields))
                SetAdvInfoValue(P.ControlBar, f.ID, script.GetVariable(QStringLiteral("VARAdvInfo_") + QString::number(f.ID)));
        return true;
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта после печати чека из накладной"), -1,
                   nkError);
    }
    return false;
}

TReceiptOrder FindReceiptOrder(TFbDatabase* DB, qint64 InvoiceID)
{
    TReceiptOrder order;
    if (InvoiceID == 0)
        return order;
    const QVariantList v = FIBQueryValues(
        QStringLiteral("select first 1 a.id, a.date_doc, a.number_doc from in_payments a "
                       "join in_payment_joins b on a.id = b.id_in_payments "
                       "join out_invoices_rows c on b.id_out_invoices_rows = c.id "
                       "where c.id_out_invoices = :id order by a.id"),
        {InvoiceID}, DB);
    if (v.isEmpty() || v.value(0).isNull())
        return order;
    order.ID = v.value(0).toLongLong();
    order.DateDoc = v.value(1).toDate();
    order.NumberDoc = outInvoiceCash::textOf(v.value(2));
    return order;
}

qint64 WriteReceiptOrder(TFbDatabase* DB, qint64 ExistingID, const TReceiptOrderData& D)
{
    const auto idOrNull = [](qint64 Id) { return Id == 0 ? QVariant::fromValue(nullptr) : QVariant(Id); };
    const auto textOrNull = [](const QString& S) { return S.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(S); };
    TFbTransaction tr(DB);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    const QString columns = QStringLiteral("id_storage = :id_storage, id_orgs = :id_orgs, nm_storage = :nm_storage, "
                                           "nm_org = :nm_org, number_doc = :number_doc, date_doc = :date_doc, "
                                           "summary = :summary, nds = :nds, doc_reason_ext = :doc_reason_ext");
    if (ExistingID == 0)
        q.setSQL(QStringLiteral("insert into in_payments (id_storage, id_orgs, nm_storage, nm_org, number_doc, date_doc, "
                                "summary, nds, doc_reason_ext) values (:id_storage, :id_orgs, :nm_storage, :nm_org, "
                                ":number_doc, :date_doc, :summary, :nds, :doc_reason_ext) returning id"));
    else
        q.setSQL(QStringLiteral("update in_payments set ") + columns + QStringLiteral(" where id = :id"));
    q.setParam(QStringLiteral("id_storage"), idOrNull(D.Storage));
    q.setParam(QStringLiteral("id_orgs"), idOrNull(D.Org));
    q.setParam(QStringLiteral("nm_storage"), D.Storage == 0 ? textOrNull(D.StorageName) : QVariant::fromValue(nullptr));
    q.setParam(QStringLiteral("nm_org"), D.Org == 0 ? textOrNull(D.OrgName) : QVariant::fromValue(nullptr));
    q.setParam(QStringLiteral("number_doc"), textOrNull(D.NumberDoc));
    q.setParam(QStringLiteral("date_doc"), D.DateDoc);
    q.setParam(QStringLiteral("summary"), D.Summary.toDouble());
    q.setParam(QStringLiteral("nds"), D.Nds.toDouble());
    q.setParam(QStringLiteral("doc_reason_ext"), D.DocReasonExt);
    if (ExistingID != 0)
        q.setParam(QStringLiteral("id"), ExistingID);
    q.execute();
    const qint64 id = ExistingID != 0 ? ExistingID : q.value(0).toLongLong();
    q.close();

    // The links: one per stored row of the invoice, each its share of the total, the rounding
    // left on the last so that the links add up to the order.
    FibExecSQLTr(QStringLiteral("delete from in_payment_joins where id_in_payments = :id"), {id}, &tr);
    if (D.InvoiceID != 0) {
        struct TRowShare
        {
            qint64 ID;
            Currency Share;
        };
        QList<TRowShare> shares;
        TFbQuery rows(&tr);
        rows.setSQL(QStringLiteral("select id, quantity, quantity_dnmr, price from out_invoices_rows "
                                   "where id_out_invoices = :id order by id"));
        rows.setParam(0, D.InvoiceID);
        for (rows.execute(); !rows.eof(); rows.next()) {
            const qint64 dnmr = rows.value(2).toLongLong() == 0 ? 1 : rows.value(2).toLongLong();
            shares.append({rows.value(0).toLongLong(),
                          Currency::fromDouble(rows.value(3).toDouble() * rows.value(1).toDouble() / double(dnmr))
                              .roundedTo(100, Currency::Rounding::TiesAwayFromZero)});
        }
        rows.close();
        Currency rest = D.Summary;
        TFbQuery link(&tr);
        link.setSQL(QStringLiteral("insert into in_payment_joins (id_in_payments, id_out_invoices_rows, summary) "
                                   "values (:p, :r, :s)"));
        for (int i = 0; i < shares.size(); ++i) {
            const Currency share = i == shares.size() - 1 ? rest : shares[i].Share;
            rest = rest - share;
            link.setParam(0, id);
            link.setParam(1, shares[i].ID);
            link.setParam(2, share.toDouble());
            link.execute();
        }
    }
    scope.commit();
    return id;
}

QString ReceiptOrderReason(const QString& NumberDoc, const QString& NumberFact, const QDate& DateDoc)
{
    const QString date = DateToStr(DateDoc);
    return QStringLiteral("Накладная N ") + NumberDoc + QStringLiteral(" от ") + date + u'\r'
           + QStringLiteral("Счет-фактура N ") + NumberFact + QStringLiteral(" от ") + date;
}
