// The MDLP routines of the scripts (category "Ostrel"): each passes its parameters to the client's
// function of the same name, returns its result and writes its var parameters back.
#include "mdlp/MDLPUtilsUnit.h"

#include "gui/kmWaitUnit1.h"
#include "mdlp/MdlpRegistration_p.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"

namespace {

using namespace TMDLPUtils;

// A script's object of class T at I: nil (or a parameter left out) is nullptr, another class an error.
template <class T> T* objectOrNil(const TfsMethodParams& P, int I) { return fs::paramOptional<T>(P, I); }

// Serves the WF and WaitForm parameters. They come last, or before the timeout, in the
// declarations and default to nil, so a routine called without one gets nullptr here.
TMyWait* waitOf(const TfsMethodParams& P, int I) { return objectOrNil<TMyWait>(P, I); }

// For the two routines whose names end in 1, which put the answer in a stream of the script. The
// stream has no default in their declarations, so it is read with paramAs and not through
// objectOrNil.
QIODevice& streamOf(const TfsMethodParams& P, int I) { return *fs::paramAs<QIODevice>(P, I); }

// Script dates travel as floating-point numbers. An OPER_DT left out arrives as the declared
// default 0 and is converted like any other value, so the called function receives whatever
// dateTimeToQt makes of 0.
QDateTime dateOf(const TfsMethodParams& P, int I) { return fs::dateTimeToQt(fs::paramFloat(P, I)); }

// One row of the registration table. A row whose Decl is null declares no routine: it marks the
// place where the constructor registers the enumeration.
struct TDecl
{
    // The header as the script's parser reads it. Its parameter order fixes the P indexes used in
    // CallMethod, so a parameter added, removed or moved here has to be followed there. Text in
    // braces is a Pascal comment and takes no index.
    const char* Decl;
    // Help text in UTF-8, hence the fromUtf8 at registration; it is not read for the null row.
    const char* Description;
};

// In the order of registration; the enumeration goes in before MDLPLoadOutcomeJournal.
const TDecl Routines[] = {
    {"function MDLPExtractSSCC(Mark :string) :string",
     "Расшифровать марку МДЛП (медикаменты) и вернуть SSCC, если это он"},
    {"function MDLPExtractSGTIN(Mark :string) :string",
     "Расшифровать марку МДЛП (медикаменты) и вернуть SGTIN, если это он"},
    {"procedure MDLPLoadAndParseDocs", "Загрузка и обработка всех входящих и исходящих документов известного типа"},
    {"procedure MDLPOutcome416(ID :int64; IsInvoiceID :boolean; OnlyIsMarked :boolean; OnlyNew :boolean; "
     "OnlyGoodSGTIN :boolean; CheckOwner: Integer; var BadOwnerC: Integer;  OPER_DT :TDateTime = 0; WF :TMyWait = nil)",
     "Послать запрос на обратный акцепт поставщику (схема 416)"},
    {"procedure MDLPOutcome701In(ID :int64; IsInvoiceID :boolean; OnlyIsMarked :boolean; OnlyNew :boolean; "
     "OnlyGoodSGTIN :boolean; OPER_DT :TDATETIME =0; WF :TMyWait = nil)",
     "Послать подтверждение прямого акцепта поставщику (схема 701)"},
    {"procedure MDLPOutcome701Out(ID :int64; IsInvoiceID :boolean; OnlyIsMarked :boolean; OnlyNew :boolean; "
     "OnlyGoodSGTIN :boolean; CheckSGTINStatus :boolean; OPER_DT :TDATETIME=0; WF :TMyWait = nil)",
     "Послать подтверждение обратного акцепта (схема 701)"},
    {"procedure MDLPOutcome252(ID :int64; Reason :string; {IsInvoiceID :boolean;} OPER_DT :tdatetime = 0 ; "
     "WF :TMyWait = nil)",
     "Послать отказ от приема SGTIN от поставщика (схема 252)"},
    {"procedure MDLPOutcome431(ID :int64; IsInInvoice :boolean; IsInvoiceID :boolean; OnlyIsMarked :boolean; "
     "OnlyNew :boolean; OnlyGoodSGTIN :boolean; OPER_DT :tdatetime=0; WF :TMyWait = nil)",
     "Послать запрос на переброс внутри предприятия (схема 431)"},
    {"procedure MDLPOutcome415(ID :int64; IsInvoiceID :boolean; OnlyIsMarked :boolean; OnlyNew :boolean; "
     "OnlyGoodSGTIN :boolean; OPER_DT :tdatetime =0; WF :TMyWait = nil)",
     "Послать запрос прямой акцепт покупателю (схема 415)"},
    {"procedure MDLPOutcome417(ID :int64; IsInvoiceID :boolean; OnlyIsMarked :boolean; OnlyNew :boolean; "
     "OnlyGoodSGTIN :boolean; OPER_DT :tdatetime =0; WF :TMyWait = nil)",
     "Послать запрос возврат поставщику (схема 417)"},
    {"procedure MDLPOutcome416Auto(ID_ORG :int64; var Cnt :integer; var CntTotal :integer; var CntErr :integer; "
     "var CntMiss :integer; WF :tMyWait = nil)",
     "Послать автоматические запросы обратной схемы поставщикам (схема 416)"},
    {"procedure MDLPOutcome431Auto(ID_ORG :int64; var Cnt :integer; var CntTotal :integer; var CntErr :integer;  "
     "var CntMiss :integer;  IsInInvoices :boolean = true; WF :tMyWait = nil)",
     "Послать автоматические запросы перебросов (схема 431)"},
    {"procedure MDLPOutcome701OutAuto(ID_ORG :int64; LoadSGTINSBefore :boolean; var Cnt :integer; var CntTotal "
     ":integer; var CntErr :integer; var CntMiss :integer; WF :tMyWait = nil)",
     "Послать автоматические подтверждения (схема 701) запросов обратного акцепта (416)"},
    {"procedure MDLPOutcome701InAuto(ID_ORG :int64; var Cnt :integer; var CntTotal :integer; var CntErr :integer; "
     "var CntMiss :integer; WF :tMyWait = nil)",
     "Послать автоматические подтверждения (схема 701) запросов прямого акцепта (415)"},
    {"procedure MDLPOutcome702Auto(ID_ORG :int64; LAST_DT :tdatetime; var Cnt :integer; var CntTotal :integer; "
     "var CntErr :integer; WF :tMyWait = nil)",
     "Послать автоматические запросы (схема 702) поставщикам"},
    {"procedure MDLPOutcomeDocs", "Послать новые документы в МДЛП (все типы)"},
    {"procedure MDLPOutcome251(ID :int64; Reason :string; OPER_DT :tdatetime = 0; WF :TMyWait = nil)",
     "Послать новые документы в МДЛП (все типы)"},
    {"procedure MDLPUnpack912(ID_ORG :int64; SSCC :string; WithoutDB: Boolean; OPER_DT :tdatetime = 0; "
     "WF :TMyWait = nil)",
     "Полное расформирование SSCC (912)"},
    {"procedure MDLPLoadIncomeJournal", "Обновить журнал входящих документов МДЛП"},
    {nullptr, nullptr}, // TOutDocType
    {"procedure MDLPLoadOutcomeJournal(OutDocType :TOutDocType = odtAllExceptCash)",
     "Обновить журнал исходящих документов МДЛП"},
    {"procedure MDLPCheckRequestID", "?"},
    {"function MDLPGetDocument(ID_ORG :int64; const DocumentID :string; WaitForm :TMyWait = nil; "
     "Timeout :integer = 0) :string",
     "Получить документ из МДЛП"},
    {"procedure MDLPGetDocument1(ID_ORG :int64; const DocumentID :string; const ResultStream :TStream; "
     "WaitForm :TMyWait = nil; Timeout :integer = 0)",
     "Получить документ из МДЛП"},
    {"function MDLPGetTicket(ID_ORG :int64; const DocumentID :string; WaitForm :TMyWait = nil; Timeout :integer = 0; "
     "WaitFor404 :boolean = false) :string",
     "Получить тикет документа из МДЛП"},
    {"procedure MDLPGetTicket1(ID_ORG :int64; const DocumentID :string; const ResultStream :TStream; "
     "WaitForm :TMyWait = nil; Timeout :integer = 0; WaitFor404 :boolean = false)",
     "Получить тикет документа из МДЛП"},
    {"procedure MDLPCheckMarkStatusSecondary(var CheckedCNT,ChangedCNT: Integer)",
     "Проверить статусы марок во вторичных приходах"},
};

// Binds the declarations to the client's functions. The constructor registers them with a script,
// and the script then calls back with the routine's name and its parameters. A routine of the
// table needs two things that agree: a row in Routines and a branch in CallMethod. With the row
// alone it would parse in a script but end in RaiseScriptMethodNotFound when called.
class Tcallmethodclass : public TfsRTTIModule
{
public:
    // Everything is registered while the module is being built, so the script knows the routines
    // as soon as the object exists.
    explicit Tcallmethodclass(TfsScript* S) : TfsRTTIModule(S)
    {
        const QString category = QStringLiteral("Ostrel");
        // Kept out of the table because it has a handler of its own; the rows of the table share
        // CallMethod.
        S->AddMethod(QStringLiteral("function MDLPDecodeMarkMed(MARK :string; var GTIN01 :string; var SERIAL21 :string; "
                                    "var BATCH10 :string; var EXPDATE17 :string) :boolean"),
                     Method(&Tcallmethodclass::CallDecodeMarkMed), category,
                     QStringLiteral("Расшифровать марку МДЛП (медикаменты)"));
        // One handler object serves the whole table, so CallMethod has to tell the routines apart
        // by name.
        const TfsCallMethodEvent call = Method(&Tcallmethodclass::CallMethod);
        for (const TDecl& r : Routines) {
            // The order of the names matters: odtAllExceptCash gets ordinal 0 and odtCash 1, and
            // the MDLPLOADOUTCOMEJOURNAL branch tests for 1.
            if (!r.Decl)
                S->AddEnum(QStringLiteral("TOutDocType"), QStringLiteral("odtAllExceptCash,odtCash"));
            else
                S->AddMethod(QString::fromUtf8(r.Decl), call, category, QString::fromUtf8(r.Description));
        }
    }

private:
    // Reads only the mark, P[0]. The four var parameters are pure output: their incoming values
    // are ignored, and they are overwritten whether decoding succeeded or not, so a script has to
    // look at the boolean result before using them.
    QVariant CallDecodeMarkMed(QObject*, TfsClassVariable*, const QString&, TfsMethodParams& P)
    {
        QString gtin, serial, batch, expDate;
        const bool ok = DecodeMarkMed(fs::paramStr(P, 0), gtin, serial, batch, expDate);
        P[1] = gtin;
        P[2] = serial;
        P[3] = batch;
        P[4] = expDate;
        return ok;
    }

    // Finds the routine by comparing Name with literals in capitals. The comparison is exact, so a
    // new branch must spell its name in capitals too. P is indexed from 0 in the declared order.
    // Functions return their value, procedures an empty QVariant. Var parameters are copied to
    // locals, passed to the client's function and stored back into P after it returns; if it
    // throws, the script's variables keep their old values.
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        if (Name == u"MDLPEXTRACTSSCC")
            return ExtractSSCC(fs::paramStr(P, 0));
        if (Name == u"MDLPEXTRACTSGTIN")
            return ExtractSGTIN(fs::paramStr(P, 0));
        if (Name == u"MDLPLOADANDPARSEDOCS") {
            LoadAndParseDocs();
            return {};
        }
        if (Name == u"MDLPOUTCOME416") {
            // BadOwnerC is the seventh parameter, so index 6. The script's value goes in as the
            // starting value and the changed one comes back through P[6].
            int badOwner = fs::paramInt(P, 6);
            Outcome416(fs::paramInt64(P, 0), fs::paramBool(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3),
                       fs::paramBool(P, 4), fs::paramInt(P, 5), badOwner, dateOf(P, 7), waitOf(P, 8));
            P[6] = badOwner;
            return {};
        }
        if (Name == u"MDLPOUTCOME701IN") {
            Outcome701In(fs::paramInt64(P, 0), fs::paramBool(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3),
                         fs::paramBool(P, 4), dateOf(P, 5), waitOf(P, 6));
            return {};
        }
        // CheckSGTINStatus at index 5 moves the date and the wait form one place further than in
        // MDLPOUTCOME701IN: 6 and 7 instead of 5 and 6.
        if (Name == u"MDLPOUTCOME701OUT") {
            Outcome701Out(fs::paramInt64(P, 0), fs::paramBool(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3),
                          fs::paramBool(P, 4), fs::paramBool(P, 5), dateOf(P, 6), waitOf(P, 7));
            return {};
        }
        // Five flags as in MDLPOUTCOME701OUT, but with other meanings: index 1 is IsInInvoice and
        // IsInvoiceID follows at 2. They are handed over in the declared order.
        if (Name == u"MDLPOUTCOME431") {
            Outcome431(fs::paramInt64(P, 0), fs::paramBool(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3),
                       fs::paramBool(P, 4), fs::paramBool(P, 5), dateOf(P, 6), waitOf(P, 7));
            return {};
        }
        if (Name == u"MDLPOUTCOME415" || Name == u"MDLPOUTCOME417") {
            // Both routines declare the same parameters, so one call serves them through a
            // function pointer. This holds only while the two functions have the same signature
            // and neither is overloaded.
            const auto send = Name == u"MDLPOUTCOME415" ? &Outcome415 : &Outcome417;
            send(fs::paramInt64(P, 0), fs::paramBool(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4),
                 dateOf(P, 5), waitOf(P, 6));
            return {};
        }
        if (Name == u"MDLPUNPACK912") {
            Unpack912(fs::paramInt64(P, 0), fs::paramStr(P, 1), fs::paramBool(P, 2), dateOf(P, 3), waitOf(P, 4));
            return {};
        }
        if (Name == u"MDLPOUTCOME416AUTO" || Name == u"MDLPOUTCOME431AUTO" || Name == u"MDLPOUTCOME701INAUTO" ||
            Name == u"MDLPOUTCOME701OUTAUTO") {
            // Counters from the var parameters; CntMiss stays as the script gave it.
            const bool loadFirst = Name == u"MDLPOUTCOME701OUTAUTO";
            // Index of Cnt; CntTotal and CntErr follow it. In MDLPOUTCOME701OUTAUTO the flag
            // LoadSGTINSBefore stands at 1, so the counters are at 2, 3 and 4, CntMiss at 5 and
            // the wait form at 6. In the other three the counters are at 1, 2 and 3 and CntMiss at
            // 4. The wait form is then at 5, or at 6 in MDLPOUTCOME431AUTO, where IsInInvoices
            // takes 5.
            const int first = loadFirst ? 2 : 1;
            // The counters start from the script's own values, not from zero, so what a script put
            // in its variables reaches the called function.
            int cnt = fs::paramInt(P, first), total = fs::paramInt(P, first + 1), err = fs::paramInt(P, first + 2);
            const qint64 org = fs::paramInt64(P, 0);
            if (Name == u"MDLPOUTCOME416AUTO")
                Outcome416Auto(org, cnt, total, err, waitOf(P, 5));
            else if (Name == u"MDLPOUTCOME431AUTO")
                Outcome431Auto(org, cnt, total, err, fs::paramBool(P, 5), waitOf(P, 6));
            else if (Name == u"MDLPOUTCOME701INAUTO")
                Outcome701InAuto(org, cnt, total, err, waitOf(P, 5));
            else
                Outcome701OutAuto(org, fs::paramBool(P, 1), cnt, total, err, waitOf(P, 6));
            // Must use the same base index as the reading above, or the results would land in
            // neighbouring parameters.
            P[first] = cnt;
            P[first + 1] = total;
            P[first + 2] = err;
            return {};
        }
        // Not part of the group above: LAST_DT stands at 1, and there is no CntMiss, so the
        // counters take 2 to 4 and the wait form follows directly at 5.
        if (Name == u"MDLPOUTCOME702AUTO") {
            int cnt = fs::paramInt(P, 2), total = fs::paramInt(P, 3), err = fs::paramInt(P, 4);
            Outcome702Auto(fs::paramInt64(P, 0), dateOf(P, 1), cnt, total, err, waitOf(P, 5));
            P[2] = cnt;
            P[3] = total;
            P[4] = err;
            return {};
        }
        if (Name == u"MDLPOUTCOMEDOCS") {
            OutcomeDocs();
            return {};
        }
        // IsInvoiceID is commented out with braces in the declaration, so a script passes four
        // parameters at most and the date is at index 2, not 3.
        if (Name == u"MDLPOUTCOME252") {
            Outcome252(fs::paramInt64(P, 0), fs::paramStr(P, 1), dateOf(P, 2), waitOf(P, 3));
            return {};
        }
        if (Name == u"MDLPOUTCOME251") {
            Outcome251(fs::paramInt64(P, 0), fs::paramStr(P, 1), dateOf(P, 2), waitOf(P, 3));
            return {};
        }
        if (Name == u"MDLPLOADINCOMEJOURNAL") {
            LoadIncomeJournal();
            return {};
        }
        if (Name == u"MDLPLOADOUTCOMEJOURNAL") {
            // The enumeration arrives as its ordinal. 1 selects odtCash; any other number, the
            // default 0 included, selects odtAllExceptCash.
            LoadOutcomeJournal(fs::paramInt(P, 0) == 1 ? TOutDocType::odtCash : TOutDocType::odtAllExceptCash);
            return {};
        }
        if (Name == u"MDLPCHECKREQUESTID") {
            CheckRequestID();
            return {};
        }
        // Returns the document as the function's result. A timeout left out is passed on as the
        // declared 0.
        if (Name == u"MDLPGETDOCUMENT")
            return GetDocument(fs::paramInt64(P, 0), fs::paramStr(P, 1), waitOf(P, 2), fs::paramInt(P, 3));
        // The stream argument picks the other overload of GetDocument and takes index 2, which
        // moves the wait form to 3 and the timeout to 4.
        if (Name == u"MDLPGETDOCUMENT1") {
            GetDocument(fs::paramInt64(P, 0), fs::paramStr(P, 1), streamOf(P, 2), waitOf(P, 3), fs::paramInt(P, 4));
            return {};
        }
        if (Name == u"MDLPGETTICKET")
            return GetTicket(fs::paramInt64(P, 0), fs::paramStr(P, 1), waitOf(P, 2), fs::paramInt(P, 3),
                             fs::paramBool(P, 4));
        // As with the document, the stream at index 2 shifts the rest by one, so WaitFor404 is
        // read at 5 here and at 4 in MDLPGETTICKET.
        if (Name == u"MDLPGETTICKET1") {
            GetTicket(fs::paramInt64(P, 0), fs::paramStr(P, 1), streamOf(P, 2), waitOf(P, 3), fs::paramInt(P, 4),
                      fs::paramBool(P, 5));
            return {};
        }
        if (Name == u"MDLPCHECKMARKSTATUSSECONDARY") {
            // Both parameters are declared var in one group, "var CheckedCNT,ChangedCNT", so each
            // is read and written back.
            int checked = fs::paramInt(P, 0), changed = fs::paramInt(P, 1);
            CheckMarkStatusSecondary(checked, changed);
            P[0] = checked;
            P[1] = changed;
            return {};
        }
        // Reached only when no branch above knows the name. Nothing is returned after it, so this
        // call has to end in an exception.
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }
};

} // namespace

// Hands over a factory, not a module: an object is created for the script the factory is called
// with. It is a bare new, so the module belongs to whoever called the factory.
void RegisterMDLPUtilsFSUnit()
{
    fsRegisterRTTIModule("Tcallmethodclass", [](TfsScript* S) -> TfsRTTIModule* { return new Tcallmethodclass(S); });
}
